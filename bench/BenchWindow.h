#pragma once
// What the programs that drive the window share: connecting it to the demo
// controller, waiting, with its events running, for what it started, and
// opening its pages.

#include "shell/MainWindow.h"
#include "shell/Navigation.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QSize>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <cstdlib>

namespace kavel::bench {

// Runs the window's events until its session has nothing on its way.
inline bool WaitIdle(MainWindow& form, int timeoutMs = 600000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!form.Session().Idle() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return form.Session().Idle();
}

// Types the port's name and connects, as an installer would.
inline bool ConnectTo(MainWindow& form, const QString& port) {
    form.findChild<QComboBox*>(QStringLiteral("cbPort"))->setCurrentText(port);
    form.findChild<QPushButton*>(QStringLiteral("bConnectDev"))->click();
    return WaitIdle(form) && form.Session().IsConnected();
}

// Picks "demo" and connects.
inline bool ConnectDemo(MainWindow& form) {
    return ConnectTo(form, QStringLiteral("demo"));
}

// Shows the window (at size, when given) connected to the demo controller;
// says so on stderr when the controller did not answer.
inline bool ShowConnected(MainWindow& form, QSize size = {}) {
    if (size.isValid())
        form.resize(size);
    form.show();
    if (ConnectDemo(form))
        return true;
    std::fprintf(stderr, "the demo controller did not answer\n");
    return false;
}

// The window size a picture program is given as argv[first] and argv[first + 1]
// (width, height); 1024x600, a small laptop's screen, when left out.
inline QSize ShotSize(int argc, char** argv, int first) {
    return {argc > first ? std::atoi(argv[first]) : 1024,
            argc > first + 1 ? std::atoi(argv[first + 1]) : 600};
}

// Opens a page through the tree, as a click on its node does.
inline void ShowPage(MainWindow& form, const QString& page) {
    auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const auto node = static_cast<std::size_t>((*it)->data(0, Qt::UserRole).toInt());
        if (NavigationNodes()[node].page == page) {
            tree->setCurrentItem(*it);
            break;
        }
    }
    QCoreApplication::processEvents();
}

} // namespace kavel::bench
