#pragma once
// The navigation tree: the only way to change the page, since the page
// controls show no tabs. Each node names the page it shows by the page's
// objectName, so the tree does not depend on the order the pages were added in.

#include <QString>

#include <vector>

class QStackedWidget;
class QTreeWidget;
class QWidget;

namespace kavel {

struct NavNode {
    QString text;
    int parent = -1; // node number of the group, -1 for a top-level node
    QString page;    // objectName of the page shown: a main page or a sub-page
};

// All nodes in display order, parents before their children.
const std::vector<NavNode>& NavigationNodes();

// Fills the tree (read-only, groups expanded); each item carries its node
// number in Qt::UserRole.
void BuildNavigationTree(QTreeWidget* tree);

// The node number of the tree's current item, or -1.
int CurrentNavNode(const QTreeWidget* tree);

// The page of that name: a page of pages itself or of a page control (a
// QStackedWidget) anywhere below it; nullptr when there is none (yet).
QWidget* FindNavPage(QStackedWidget* pages, const QString& name);

// Shows the node's page: the main page that holds it first, then the page
// inside its page control. Does nothing while the page does not exist.
void ShowNavNode(QStackedWidget* pages, int node);

} // namespace kavel
