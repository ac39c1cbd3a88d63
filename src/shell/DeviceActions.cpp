/*
 * Holds the window's table of device operations and runs them on the session one at a time.
 * ConnectTriggers ties each operation's named buttons and actions to Run and remembers them for
 * SetTriggersEnabled. Run checks DeviceFree, lets the operation's prepare do its work, and then
 * Start records what the operation overwrites and its gauge. ShowProgress feeds that gauge, and
 * Ended clears both. Cancel only asks the session to stop, after emitting a signal and writing a
 * log line.
 */
#include "DeviceActions.h"

#include "GuiHost.h"
#include "link/Connection.h"

#include <QAbstractButton>
#include <QAction>

namespace kavel {

DeviceActions::DeviceActions(SessionThread& session, GuiHost& host, QObject* parent)
    : QObject(parent), session_(session), host_(host) {}

void DeviceActions::Add(Operation operation) {
    operations_.push_back(std::move(operation));
}

void DeviceActions::ConnectTriggers(QObject* root) {
    for (std::size_t i = 0; i < operations_.size(); ++i) {
        for (const QString& name : std::as_const(operations_[i].triggers)) {
            // By index: the table may still grow, which moves its entries.
            auto run = [this, i] { Run(operations_[i]); };
            // Buttons are looked up before actions. A name that matches neither aborts through
            // qFatal, so every trigger name must exist under root when this runs.
            if (auto* button = root->findChild<QAbstractButton*>(name)) {
                connect(button, &QAbstractButton::clicked, this, run);
                triggers_ << button;
            } else if (auto* action = root->findChild<QAction*>(name)) {
                connect(action, &QAction::triggered, this, run);
                triggers_ << action;
            } else {
                qFatal("device operation %s: no trigger named %s",
                       qUtf8Printable(operations_[i].id), qUtf8Printable(name));
            }
        }
    }
}

// The first operation with that id runs; an unknown id aborts through qFatal.
bool DeviceActions::Run(const QString& id) {
    for (const Operation& operation : operations_)
        if (operation.id == id)
            return Run(operation);
    qFatal("no device operation %s", qUtf8Printable(id));
}

bool DeviceActions::Run(const Operation& operation) {
    if (!DeviceFree())
        return false;
    // An empty result means prepare chose not to start; in that case neither Start nor notStarted
    // runs.
    std::optional<Prepared> run = operation.prepare();
    if (!run)
        return false;
    if (Start(operation.title, std::move(run->step), std::move(run->done), operation.overwrites,
              std::move(run->gauge)))
        return true;
    // notStarted lets the preparation undo what it set up after Start returned false.
    if (run->notStarted)
        run->notStarted();
    return false;
}

void DeviceActions::SetTriggersEnabled(bool enabled) {
    for (QObject* trigger : std::as_const(triggers_)) {
        if (auto* button = qobject_cast<QAbstractButton*>(trigger))
            button->setEnabled(enabled);
        else if (auto* action = qobject_cast<QAction*>(trigger))
            action->setEnabled(enabled);
    }
}

bool DeviceActions::Start(const QString& title, DeviceStep step, SessionThread::Done done,
                          Overwrites overwrites, Gauge gauge) {
    // A refusal while another runs leaves that one's settings alone.
    if (session_.OperationInProgress())
        return session_.Start(title, std::move(step), std::move(done));
    // These are set before the session starts. If the start is refused, Ended puts them back to
    // Nothing and no gauge.
    overwrites_ = overwrites;
    gauge_ = std::move(gauge);
    if (session_.Start(title, std::move(step), std::move(done)))
        return true;
    Ended();
    return false;
}

bool DeviceActions::DeviceFree() {
    if (session_.OperationInProgress()) {
        host_.ShowMessage(QString::fromUtf8(kMsgOperationRunning));
        return false;
    }
    if (!session_.IsConnected()) {
        host_.ShowMessage(NotConnectedMessage());
        return false;
    }
    return true;
}

void DeviceActions::Cancel() {
    if (!session_.OperationInProgress())
        return;
    // Cancelling is emitted before the log line and before the session is told to cancel.
    emit Cancelling();
    host_.AddLogLine(QStringLiteral("Отмена операции: %1").arg(session_.Running()));
    session_.Cancel();
}

void DeviceActions::ShowProgress(int done, int total) const {
    // When the running operation has no gauge of its own, its progress goes nowhere from here.
    if (gauge_)
        gauge_(done, total);
}

void DeviceActions::Ended() {
    overwrites_ = Overwrites::Nothing;
    gauge_ = {};
}

} // namespace kavel
