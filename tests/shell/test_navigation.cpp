// The navigation tree: its nodes and the page each one shows.

#include "MainWindowHarness.h"

#include "image/SettingsFields.h"
#include "shell/Navigation.h"
#include "shell/pages/PageKit.h"

#include <gtest/gtest.h>

#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace kavel {
namespace {

// One expected tree row: its text, whether it has a parent, its main page index and, when sub
// names a control, that control's index.
struct NodeCase {
    QString text;
    bool child;
    int mainPage;
    const char* sub; // sub-page control, nullptr for none
    int subPage;
};

// Rows in tree display order, 36 in all: 8 top-level groups and 28 children. Connection children
// use sub-pages 1 to 10 because page 0 belongs to their group. Input and output children start at
// 0, sharing it with their group. The two relays follow the four outputs at 4 and 5. Main page 7
// is never listed.
std::vector<NodeCase> ExpectedNodes() {
    std::vector<NodeCase> v;
    v.push_back({QStringLiteral("Подключение к устройству"), false, 0, nullptr, 0});
    v.push_back({QStringLiteral("Параметры GSM соединения"), false, 1, "pcGSMPageControl", 0});
    for (int n = 1; n <= 10; ++n)
        v.push_back({QStringLiteral("Соединение %1").arg(n), true, 1, "pcGSMPageControl", n});
    v.push_back({QStringLiteral("Часы и тестовые сообщения"), false, 2, nullptr, 0});
    v.push_back({QStringLiteral("Питание, индикация"), false, 3, nullptr, 0});
    v.push_back({QStringLiteral("Режимы работы"), false, 4, "PageControl3", 0});
    v.push_back({QStringLiteral("Параметры Touch ключа"), true, 4, "PageControl3", 1});
    v.push_back({QStringLiteral("Параметры KEELOQ"), true, 4, "PageControl3", 2});
    v.push_back({QStringLiteral("Входы"), false, 5, "tPageControlInp", 0});
    for (int n = 1; n <= 10; ++n)
        v.push_back({QStringLiteral("Вход %1").arg(n), true, 5, "tPageControlInp", n - 1});
    v.push_back({QStringLiteral("Выходы"), false, 6, "tsOutp4", 0});
    for (int n = 1; n <= 4; ++n)
        v.push_back({QStringLiteral("Выход %1").arg(n), true, 6, "tsOutp4", n - 1});
    v.push_back({QStringLiteral("Реле 1"), true, 6, "tsOutp4", 4});
    v.push_back({QStringLiteral("Реле 2"), true, 6, "tsOutp4", 5});
    v.push_back({QStringLiteral("Голосовые сообщения"), false, 8, nullptr, 0});
    return v;
}

// QTreeWidgetItemIterator walks depth first with each parent before its children, the same order
// ExpectedNodes uses.
std::vector<QTreeWidgetItem*> ItemsInDisplayOrder(QTreeWidget* tree) {
    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        items.push_back(*it);
    return items;
}

TEST_F(MainWindowTest, TreeHoldsTheNodesInOrderReadOnlyAndExpanded) {
    auto* tree = Find<QTreeWidget>("TreeView1");
    const auto expected = ExpectedNodes();
    const auto items = ItemsInDisplayOrder(tree);
    // Both sizes are asserted so the index loop cannot run past either list.
    ASSERT_EQ(items.size(), 36u);
    ASSERT_EQ(expected.size(), 36u);
    EXPECT_EQ(tree->topLevelItemCount(), 8);
    // Read-only is checked at the view level here and on each item below.
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->text(0), expected[i].text);
        EXPECT_EQ(items[i]->parent() != nullptr, expected[i].child);
        EXPECT_FALSE(items[i]->flags() & Qt::ItemIsEditable);
        // Only rows that have children are checked for being expanded.
        if (items[i]->childCount() > 0) {
            EXPECT_TRUE(items[i]->isExpanded());
        }
    }
}

TEST_F(MainWindowTest, EveryNodeShowsItsMainPageThenItsSubPage) {
    auto* tree = Find<QTreeWidget>("TreeView1");
    auto* pages = Find<QStackedWidget>("pcMainPageControl");
    // There are nine main pages, counting index 7 even though no node shows it.
    ASSERT_EQ(pages->count(), 9);
    const auto expected = ExpectedNodes();
    const auto items = ItemsInDisplayOrder(tree);
    ASSERT_EQ(items.size(), expected.size());

    // Walk the tree backwards too, so a sub-page left over from the previous
    // node cannot make a wrong row look right.
    std::vector<std::size_t> order;
    // Indices 0 to 35 and then 35 back to 0, 72 selections in all.
    for (std::size_t i = 0; i < items.size(); ++i)
        order.push_back(i);
    for (std::size_t i = items.size(); i-- > 0;)
        order.push_back(i);
    for (std::size_t i : order) {
        SCOPED_TRACE(expected[i].text.toStdString());
        // Selecting the item alone must switch the pages.
        tree->setCurrentItem(items[i]);
        EXPECT_EQ(pages->currentIndex(), expected[i].mainPage);
        EXPECT_NE(pages->currentIndex(), 7); // the service page is never shown
        if (expected[i].sub) {
            // The sub-control is looked up inside the shown page, so a control with the same name
            // on another page cannot make the check pass.
            auto* sub = pages->currentWidget()->findChild<QWidget*>(expected[i].sub);
            ASSERT_NE(sub, nullptr);
            // The index is read through the property system, so any control that exposes
            // currentIndex can be checked.
            EXPECT_EQ(sub->property("currentIndex").toInt(), expected[i].subPage);
        }
    }
}

TEST_F(MainWindowTest, GroupNodeAndItsFirstChildShowTheSamePage) {
    auto* tree = Find<QTreeWidget>("TreeView1");
    auto* pages = Find<QStackedWidget>("pcMainPageControl");
    // Selects the one row with exactly this text anywhere in the tree. It returns the shown main
    // page and the index of the first listed sub-control on that page, or -1 if the page has none.
    auto shown = [&](const QString& text) {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1);
        tree->setCurrentItem(found.value(0));
        QWidget* page = pages->currentWidget();
        for (const char* name : {"pcGSMPageControl", "PageControl3", "tPageControlInp", "tsOutp4"})
            if (auto* sub = page->findChild<QWidget*>(name))
                return std::pair(page, sub->property("currentIndex").toInt());
        return std::pair(page, -1);
    };
    // Go elsewhere in between, so the second selection has to set the page itself.
    const auto inputs = shown(QStringLiteral("Входы"));
    // Moving to another input first means the check of input 1 cannot pass on leftover state.
    shown(QStringLiteral("Вход 7"));
    EXPECT_EQ(shown(QStringLiteral("Вход 1")), inputs);
    const auto outputs = shown(QStringLiteral("Выходы"));
    shown(QStringLiteral("Реле 1"));
    EXPECT_EQ(shown(QStringLiteral("Выход 1")), outputs);
    const auto relay2 = shown(QStringLiteral("Реле 2"));
    // Relay 2 lies on TabSheet8 at sub-page 5, after the four outputs and relay 1.
    EXPECT_EQ(relay2.first->objectName(), QStringLiteral("TabSheet8"));
    EXPECT_EQ(relay2.second, 5);
    shown(QStringLiteral("Подключение к устройству"));
    // Page 0 has no sub-control, so its name is checked directly.
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsDevCon"));
}

TEST_F(MainWindowTest, PagesFollowTheTableAndTheServicePageIsDisabled) {
    auto* pages = Find<QStackedWidget>("pcMainPageControl");
    // Expected object names by stack index.
    const char* names[] = {"tsDevCon",  "TabSheet2", "tsClock",   "tsPower",    "TabSheet6",
                           "TabSheet7", "TabSheet8", "TabSheet1", "tsVoiceMess"};
    ASSERT_EQ(pages->count(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(pages->widget(i)->objectName(), QString::fromLatin1(names[i])) << i;
    // Index 7 is disabled, matching that no node leads to it.
    EXPECT_FALSE(pages->widget(7)->isEnabled());
}

// The page a stack of page controls shows: the main page, or the page its own
// page control shows.
QString ShownPage(QStackedWidget& pages) {
    QWidget* w = pages.currentWidget();
    while (w) {
        // Only direct children count. A holder's control is added through the holder's layout,
        // which makes it a direct child, so each level is followed down until a page has no
        // control of its own.
        auto* control = w->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
        if (!control)
            return w->objectName();
        w = control->currentWidget();
    }
    // Reached only when some stack has no current page, as in an empty one.
    return QString();
}

// The window's pages, added in the reverse order and each page control's pages
// reversed too: every node still shows the page it names.
TEST(NavigationTest, NodesShowTheirPagesWhateverOrderThePagesWereAddedIn) {
    QStackedWidget pages;
    ShowNavNode(&pages, 1); // no pages yet: nothing to show, nothing breaks
    EXPECT_EQ(pages.currentIndex(), -1);

    // Inserting at 0 puts each new page in front, so every stack ends up in reverse order of
    // adding.
    auto addPage = [](QStackedWidget* control, const QString& name) {
        auto* page = new QWidget;
        page->setObjectName(name);
        control->insertWidget(0, page);
    };
    // Builds a page that holds its own page control through a layout, with the control's pages
    // added in reverse.
    auto addHolder = [&](const QString& name, const QString& controlName,
                         const QStringList& inside) {
        auto* holder = new QWidget;
        holder->setObjectName(name);
        auto* control = new QStackedWidget;
        control->setObjectName(controlName);
        (new QVBoxLayout(holder))->addWidget(control);
        for (const QString& page : inside)
            addPage(control, page);
        pages.insertWidget(0, holder);
    };
    // Names from a pattern for 1 up to count, for example tsInp1 to tsInp10.
    auto numbered = [](const QString& pattern, int count) {
        QStringList names;
        for (int n = 1; n <= count; ++n)
            names << pattern.arg(n);
        return names;
    };
    addPage(&pages, QStringLiteral("tsDevCon"));
    addHolder(QStringLiteral("TabSheet2"), QStringLiteral("pcGSMPageControl"),
              QStringList{QStringLiteral("tsGSMCommon")} +
                  numbered(QStringLiteral("tsLink%1"), 10));
    addPage(&pages, QStringLiteral("tsClock"));
    addPage(&pages, QStringLiteral("tsPower"));
    addHolder(QStringLiteral("TabSheet6"), QStringLiteral("PageControl3"),
              {QStringLiteral("tsModes"), QStringLiteral("tsTouch"), QStringLiteral("tsKeeloq")});
    addHolder(QStringLiteral("TabSheet7"), QStringLiteral("tPageControlInp"),
              numbered(QStringLiteral("tsInp%1"), 10));
    QStringList switches;
    for (int m = 0; m < kSwitchCount; ++m)
        switches << SwitchPageName(m);
    addHolder(QStringLiteral("TabSheet8"), QStringLiteral("tsOutp4"), switches);
    addPage(&pages, QStringLiteral("tsVoiceMess"));
    // The last page added is now first, which confirms the reversal.
    ASSERT_EQ(pages.widget(0)->objectName(), QStringLiteral("tsVoiceMess"));

    const auto& nodes = NavigationNodes();
    const int count = int(nodes.size());
    for (int step = 0; step < 2 * count; ++step) {
        // Walks the nodes forward and then backward. With a count of 36, steps 0 to 35 give nodes
        // 0 to 35, and steps 36 to 71 give 71 minus step, that is nodes 35 down to 0.
        const int node = step < count ? step : 2 * count - 1 - step;
        SCOPED_TRACE(nodes[std::size_t(node)].text.toStdString());
        ShowNavNode(&pages, node);
        EXPECT_EQ(ShownPage(pages), nodes[std::size_t(node)].page);
    }
    // count is one past the last index. The backward walk ended on node 0, so node 0's page is
    // still shown.
    ShowNavNode(&pages, count); // past the last node: the page stays
    EXPECT_EQ(ShownPage(pages), nodes.front().page);
}

} // namespace
} // namespace kavel
