#pragma once
// What the programs that drive the window share: connecting it to the demo
// controller and waiting, with its events running, for what it started.

#include "shell/MainForm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>

namespace kavel::bench {

// Runs the window's events until its session has nothing on its way.
inline bool WaitIdle(TMainForm& form, int timeoutMs = 600000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!form.Session().Idle() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return form.Session().Idle();
}

// Picks "demo" and connects, as an installer would.
inline bool ConnectDemo(TMainForm& form) {
    form.findChild<QComboBox*>(QStringLiteral("cbPort"))->setCurrentText(QStringLiteral("demo"));
    form.findChild<QPushButton*>(QStringLiteral("bConnectDev"))->click();
    return WaitIdle(form) && form.Session().IsConnected();
}

} // namespace kavel::bench
