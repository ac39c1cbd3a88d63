#pragma once
// Device operations as the window and its dialogs start them: on the
// session's thread, one at a time, each with what it would overwrite of the
// edited project and, for a dialog's operation, a gauge of its own. The
// window shows the busy state from the session's signals and asks here what
// to keep off meanwhile; a dialog is given this object, never the window.
//
// The window's own operations stand in one table (see
// MainWindowOperations.cpp): each names its busy text, the buttons and menu
// items that start it, what it overwrites, and how it is prepared on this
// thread (questions, what the step is given) and what its end does.

#include "session/SessionThread.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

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

    // One run of an operation as its preparation made it: the step for the
    // session's thread, what to do with its end on this one, its own gauge,
    // and what to put back when it could not start.
    struct Prepared {
        DeviceStep step = {};
        SessionThread::Done done = {};
        Gauge gauge = {};
        std::function<void()> notStarted = {};
    };
    // One operation of the table.
    struct Operation {
        // Names it for Run: "write", "read-clock".
        QString id;
        // The busy text: the status bar and the log name the running operation so.
        QString title;
        // The objectNames of the buttons and menu items that start it.
        QStringList triggers;
        Overwrites overwrites = Overwrites::Nothing;
        // Asks what must be asked and takes what the step sends, once the
        // device is free; nothing when the operation should not start.
        std::function<std::optional<Prepared>()> prepare;
    };

    DeviceActions(SessionThread& session, GuiHost& host, QObject* parent = nullptr);

    // The table: operations added once, their triggers connected once the
    // widgets that carry them stand.
    void Add(Operation operation);
    void ConnectTriggers(QObject* root);
    const std::vector<Operation>& Operations() const { return operations_; }
    // Runs the operation of that id as its triggers do: the device must be
    // free, then it is prepared and started. False when it did not start.
    bool Run(const QString& id);
    // Every connected trigger is off while an operation runs.
    void SetTriggersEnabled(bool enabled);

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
    bool Run(const Operation& operation);

    SessionThread& session_;
    GuiHost& host_;
    Overwrites overwrites_ = Overwrites::Nothing;
    Gauge gauge_;
    std::vector<Operation> operations_;
    QList<QObject*> triggers_;
};

} // namespace kavel
