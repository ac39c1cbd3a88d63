/*
 * Builds the navigation list once, shows it as a tree, and maps a chosen node to its page among
 * nested stacked widgets. MakeNodes appends nodes so that each node's index is its number and
 * every parent comes before its children. NavigationNodes caches that list for the rest of the
 * run. BuildNavigationTree relies on that order to find each parent's item already made, and it
 * stores the index in Qt::UserRole so CurrentNavNode can read it back. ShowNavNode finds the page
 * by objectName through FindNavPage and turns every stacked widget on the way down to it.
 */
#include "Navigation.h"

#include "image/SettingsFields.h"
#include "pages/PageKit.h"

#include <QStackedWidget>
#include <QTreeWidget>
#include <QVariant>

#include <algorithm>

namespace kavel {

namespace {

std::vector<NavNode> MakeNodes() {
    std::vector<NavNode> nodes;
    // Returns the index of the node just pushed, which is the number its children pass as parent:
    // the first add gives 0, so tsGSMCommon becomes node 1 and each link page carries parent 1.
    auto add = [&nodes](const QString& text, int parent, const QString& page) {
        nodes.push_back({text, parent, page});
        return int(nodes.size()) - 1;
    };

    // A settings page's node is titled as the catalogue titles the page.
    auto page = [&add](const char* name, int parent) {
        const QString page = QString::fromLatin1(name);
        return add(PageTitleOf(page), parent, page);
    };

    add(QStringLiteral("Подключение к устройству"), -1, QStringLiteral("tsDevCon"));
    const int gsmNode = page("tsGSMCommon", -1);
    // Link pages are numbered 1 through kConnectionCount, all children of the GSM node.
    for (int n = 1; n <= kConnectionCount; ++n)
        add(LinkPageTitle(n), gsmNode, LinkPageName(n));
    page("tsClock", -1);
    page("tsPower", -1);
    const int modesNode = page("tsModes", -1);
    page("tsTouch", modesNode);
    page("tsKeeloq", modesNode);
    // A group node shows the first page of its group.
    const int inputsNode = add(QStringLiteral("Входы"), -1, InputPageName(1));
    for (int n = 1; n <= kInputCount; ++n)
        add(InputPageTitle(n), inputsNode, InputPageName(n));
    // Switches are numbered from 0, unlike inputs, so the group opens on switch page 0.
    const int outputsNode = add(QStringLiteral("Выходы"), -1, SwitchPageName(0));
    for (int m = 0; m < kSwitchCount; ++m)
        add(SwitchCaption(m, QStringLiteral(" ")), outputsNode, SwitchPageName(m));
    add(kVoicePageTitle, -1, kVoicePage);
    return nodes;
}

} // namespace

const std::vector<NavNode>& NavigationNodes() {
    // Built on the first call; a function-local static is initialised once, even when calls race.
    static const std::vector<NavNode> nodes = MakeNodes();
    return nodes;
}

void BuildNavigationTree(QTreeWidget* tree) {
    tree->clear();
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    std::vector<QTreeWidgetItem*> items;
    const auto& nodes = NavigationNodes();
    for (int i = 0; i < int(nodes.size()); ++i) {
        const NavNode& node = nodes[std::size_t(i)];
        // The parent's index is always lower, so items already holds the parent's item; a list
        // with a parent after its child would index past the end of items.
        auto* item = node.parent < 0 ? new QTreeWidgetItem(tree)
                                     : new QTreeWidgetItem(items[std::size_t(node.parent)]);
        item->setText(0, node.text);
        // A narrowed tree still names the page in full.
        item->setToolTip(0, node.text);
        // The node number, not the item, is what CurrentNavNode returns and ShowNavNode takes.
        item->setData(0, Qt::UserRole, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        items.push_back(item);
    }
    tree->expandAll();
}

int CurrentNavNode(const QTreeWidget* tree) {
    const QTreeWidgetItem* item = tree->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

QWidget* FindNavPage(QStackedWidget* pages, const QString& name) {
    // Only the pages of page controls count, not the controls themselves,
    // whose names are no pages'.
    QList<QStackedWidget*> controls = pages->findChildren<QStackedWidget*>();
    // pages is searched before the controls below it, and the first widget with a matching name
    // wins, so a name used twice resolves to the first one found in this order.
    controls.prepend(pages);
    for (QStackedWidget* control : controls)
        for (int i = 0; i < control->count(); ++i)
            if (control->widget(i)->objectName() == name)
                return control->widget(i);
    return nullptr;
}

void ShowNavNode(QStackedWidget* pages, int node) {
    const auto& nodes = NavigationNodes();
    if (node < 0 || node >= int(nodes.size()))
        return;
    QWidget* page = FindNavPage(pages, nodes[std::size_t(node)].page);
    if (!page)
        return;
    // Every page control between pages and the page turns to the page's branch,
    // the outermost first.
    std::vector<std::pair<QStackedWidget*, QWidget*>> steps;
    // Walks up from the page to pages and records a (control, child) pair wherever the parent is a
    // stacked widget; other containers in between are passed over. FindNavPage only returns
    // widgets below pages, so the walk ends at pages.
    for (QWidget* w = page; w != pages; w = w->parentWidget())
        if (auto* control = qobject_cast<QStackedWidget*>(w->parentWidget()))
            steps.emplace_back(control, w);
    // The outermost control comes last in the walk, so the order is reversed to turn it first.
    std::reverse(steps.begin(), steps.end());
    for (const auto& [control, child] : steps)
        control->setCurrentWidget(child);
}

} // namespace kavel
