#pragma once
// The navigation tree: the only way to change the page, since the page
// controls show no tabs. Each node names the main page it shows and, for the
// grouped pages, the sub-page control (by objectName) and its page.

#include <QString>

#include <vector>

class QStackedWidget;
class QTreeWidget;

namespace kavel {

struct NavNode {
    QString text;
    int parent = -1;    // node number of the group, -1 for a top-level node
    int mainPage = 0;   // page of pcMainPageControl
    QString subControl; // objectName of the sub-page control, empty for none
    int subPage = -1;
};

inline constexpr int kNavNodeCount = 36;
// The disabled file-system service page; no node shows it.
inline constexpr int kServicePage = 7;

// All nodes in display order, parents before their children.
const std::vector<NavNode>& NavigationNodes();

// Fills the tree (read-only, groups expanded); each item carries its node
// number in Qt::UserRole.
void BuildNavigationTree(QTreeWidget* tree);

// The node number of the tree's current item, or -1.
int CurrentNavNode(const QTreeWidget* tree);

// Shows the node's main page, then its sub-page, looked up by name below the
// main page. The sub-page control may be any widget with a currentIndex
// property (stacked widget or tab widget).
void ShowNavNode(QStackedWidget* pages, int node);

} // namespace kavel
