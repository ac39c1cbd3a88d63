#pragma once
// The device session on a thread of its own, for the window: the port, the
// exchange and every wait for the controller live on that thread, so the
// window paints, resizes and answers its Cancel whatever the controller does.
// Calls are made from the window's thread and return at once; what the
// session has to say comes back as queued signals, and each operation's
// outcome as the callback given when it was started.
//
//   SessionThread session(MakeFramePort, SystemPauser());
//   connect(&session, &SessionThread::Message, ...);    // show it
//   connect(&session, &SessionThread::Question, [&](const QString& q) {
//       session.Answer(AskTheUser(q));
//   });
//   session.Start(title, [](Exchange& ex, Host& host) { ...; return true; },
//                 [](Outcome end) { ... });

#include "DeviceSession.h"

#include "link/Connection.h"
#include "monitor/Monitor.h"
#include "monitor/Status.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace kavel {

class SessionThread : public QObject {
    Q_OBJECT
public:
    SessionThread(PortFactory makePort, Pauser& pauser, QObject* parent = nullptr);
    // Cancels what runs, waits for it to end and closes the port.
    ~SessionThread() override;

    // The link as the session's thread last reported it.
    const LinkState& Link() const { return link_; }
    bool IsConnected() const { return link_.connected; }
    // Something started (connect and disconnect included) has not ended yet.
    bool OperationInProgress() const { return busy_; }
    // Nothing started is on its way: no operation, no status tick, no
    // change of the poll's state.
    bool Idle() const { return !busy_ && !tickPending_ && pollChangesPending_ == 0; }
    // The running operation's title ("Подключение к порту ...", ...).
    QString Running() const { return title_; }

    using Done = std::function<void(Outcome end)>;
    // Each returns false, having said why through Message, when it cannot
    // start now (another operation runs; not connected for Start).
    bool Connect(const QString& portName, Done done = {});
    bool Disconnect(Done done = {});
    bool Start(const QString& title, DeviceStep step, Done done = {});

    // Ends the running operation at its next poll; an open question is
    // answered "no".
    void Cancel();
    // The user's answer to the last Question.
    void Answer(bool yes);

    // One tick of the status poll: only while connected, with no operation
    // running and no earlier tick still on its way.
    void Tick();
    // The status poll's state is the session's own. The window asks for a
    // change here (the add-key dialog waits for a key and pauses the status
    // requests); it is made on the session's thread in the order asked,
    // before any later tick, and told back through PollStateChanged.
    void SetKeyWait(bool on);
    void PauseStatusPoll();
    void ResumeStatusPoll();
    // The poll's state as the session last told it.
    const MonitorFlags& PollState() const { return pollState_; }

    // Ends the thread: cancels, waits, closes the port. Later calls refuse.
    void Shutdown();

signals:
    // The link state or the running operation changed.
    void StateChanged();
    void BusyChanged(bool busy);
    void LogLine(const QString& text);
    void Message(const QString& text);
    void Warning(const QString& text);
    void Question(const QString& question);
    void Progress(int done, int total);
    // The running operation sent a request again: send `send` of `sends`.
    void Resending(int send, int sends);
    // The running sequence starts again from its first request (Host::Restarting).
    void Restarting(int attempt, int attempts);
    // What the monitor decoded while the poll or an operation listened.
    void StatusReceived(const kavel::StatusRecord& status);
    void KeyRead(const QByteArray& keyPayload);
    void PollStateChanged(const kavel::MonitorFlags& state);

private:
    struct Shared;
    class ThreadHost;

    // logStart: the start goes into the log (a connect logs its own).
    bool Begin(const QString& title, bool logStart = true);
    // Runs work on the session's thread, then done on this one.
    void Post(std::function<Outcome(DeviceSession&, Host&)> work, Done done);
    // why: the first message the operation showed (its failure), if any.
    void Finish(Outcome end, const QString& why, const Done& done);
    void Refuse(const char* message);
    void ChangePollState(std::function<void(MonitorFlags&)> change);

    QThread thread_;
    QObject* worker_ = nullptr; // lives on thread_: work is posted to it
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<DeviceSession> session_; // made, used and dropped on thread_
    std::unique_ptr<ThreadHost> host_;
    LinkState link_;
    bool busy_ = false;
    bool tickPending_ = false;
    int pollChangesPending_ = 0;
    MonitorFlags pollState_;
    bool down_ = false;
    QString title_;
    // The controller's serial when the running operation began.
    QString beganOn_;
};

// The log lines that tell how an operation went, all in one form: its title,
// what became of it and the controller's serial when known.
//   "Вычитать проект из устройства: начато (устройство 4660)"
//   "Вычитать проект из устройства: не выполнено (устройство 4660): Связь ..."
QString OperationStartLine(const QString& title, const QString& serial);
QString OperationEndLine(const QString& title, const QString& serial, Outcome end,
                         const QString& why);

} // namespace kavel
