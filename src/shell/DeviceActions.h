#pragma once
// Device operations as the window and its dialogs start them: on the
// session's thread, one at a time, each with what it would overwrite of the
// edited project and, for a dialog's operation, a gauge of its own. The
// window shows the busy state from the session's signals and asks here what
// to keep off meanwhile; a dialog is given this object, never the window.

#include "session/SessionThread.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kavel {

class GuiHost;

class DeviceActions : public QObject {
    Q_OBJECT
public:
    // What an operation would overwrite of the edited project when it ends:
    // those editors are off while it runs, so no edit made meanwhile is
    // silently dropped.
    enum class Overwrites { Nothing, Project, Fobs };
    using Gauge = std::function<void(int done, int total)>;

    DeviceActions(SessionThread& session, GuiHost& host, QObject* parent = nullptr);

    // Starts an operation; done runs on this thread with how it ended. False
    // when it could not start (the session said why).
    bool Start(const QString& title, DeviceStep step, SessionThread::Done done,
               Overwrites overwrites = Overwrites::Nothing, Gauge gauge = {});
    // Before a dialog that leads to a device operation: connected and no
    // operation running, or says why not.
    bool DeviceFree();
    // "Отмена": the running operation ends at its next poll, with a log line.
    void Cancel();

    // What the running operation would overwrite (Nothing when none runs).
    Overwrites Overwriting() const { return overwrites_; }
    // The running operation's progress, to its own gauge when it has one.
    void ShowProgress(int done, int total) const;
    // The running operation has ended.
    void Ended();

Q_SIGNALS:
    // A cancel was asked for the running operation.
    void Cancelling();

private:
    SessionThread& session_;
    GuiHost& host_;
    Overwrites overwrites_ = Overwrites::Nothing;
    Gauge gauge_;
};

} // namespace kavel
