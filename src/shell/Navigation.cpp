#include "Navigation.h"

#include <QStackedWidget>
#include <QTreeWidget>
#include <QVariant>

namespace kavel {

namespace {

std::vector<NavNode> MakeNodes() {
    std::vector<NavNode> nodes;
    auto add = [&nodes](const QString& text, int parent, int mainPage, const QString& sub = {},
                        int subPage = -1) {
        nodes.push_back({text, parent, mainPage, sub, subPage});
        return int(nodes.size()) - 1;
    };
    const QString gsm = QStringLiteral("pcGSMPageControl");
    const QString modes = QStringLiteral("PageControl3");
    const QString inputs = QStringLiteral("tPageControlInp");
    const QString outputs = QStringLiteral("tsOutp4");

    add(QStringLiteral("Подключение к устройству"), -1, 0);
    const int gsmNode = add(QStringLiteral("Параметры GSM соединения"), -1, 1, gsm, 0);
    for (int n = 1; n <= 10; ++n)
        add(QStringLiteral("Соединение %1").arg(n), gsmNode, 1, gsm, n);
    add(QStringLiteral("Часы и тестовые сообщения"), -1, 2);
    add(QStringLiteral("Питание, индикация"), -1, 3);
    const int modesNode = add(QStringLiteral("Режимы работы"), -1, 4, modes, 0);
    add(QStringLiteral("Параметры Touch ключа"), modesNode, 4, modes, 1);
    add(QStringLiteral("Параметры KEELOQ"), modesNode, 4, modes, 2);
    const int inputsNode = add(QStringLiteral("Входы"), -1, 5, inputs, 0);
    for (int n = 1; n <= 10; ++n)
        add(QStringLiteral("Вход %1").arg(n), inputsNode, 5, inputs, n - 1);
    const int outputsNode = add(QStringLiteral("Выходы"), -1, 6, outputs, 0);
    for (int n = 1; n <= 4; ++n)
        add(QStringLiteral("Выход %1").arg(n), outputsNode, 6, outputs, n - 1);
    add(QStringLiteral("Реле 1"), outputsNode, 6, outputs, 4);
    add(QStringLiteral("Реле 2"), outputsNode, 6, outputs, 5);
    add(QStringLiteral("Голосовые сообщения"), -1, 8);
    return nodes;
}

} // namespace

const std::vector<NavNode>& NavigationNodes() {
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
        auto* item = node.parent < 0 ? new QTreeWidgetItem(tree)
                                     : new QTreeWidgetItem(items[std::size_t(node.parent)]);
        item->setText(0, node.text);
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

void ShowNavNode(QStackedWidget* pages, int node) {
    const auto& nodes = NavigationNodes();
    if (node < 0 || node >= int(nodes.size()))
        return;
    const NavNode& n = nodes[std::size_t(node)];
    pages->setCurrentIndex(n.mainPage);
    if (n.subControl.isEmpty())
        return;
    if (QWidget* page = pages->widget(n.mainPage))
        if (QWidget* sub = page->findChild<QWidget*>(n.subControl))
            sub->setProperty("currentIndex", n.subPage);
}

} // namespace kavel
