/*
 * Runs a DeviceSession on a QThread of its own and presents it to the window's thread. Calls from
 * the window queue lambdas onto worker_, which lives on thread_. The session reports back through
 * ThreadHost, which queues each report onto the SessionThread object, so every signal is emitted
 * on the window's thread. busy_, tickPending_ and pollChangesPending_ are set on the window's
 * thread before work is posted, and cleared there by queued lambdas after it ends. Shared is the
 * state both threads touch: the cancel flag and the answer to an open question. Begin must come
 * before Post, and Finish closes each operation on the window's thread.
 */
#include "SessionThread.h"

#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace kavel {

// What both threads touch: the cancel flag, read between polls, and the
// answer to an open question, awaited on the session's thread.
struct SessionThread::Shared {
    // Atomic so CancelRequested can read it without the lock; Cancel still sets it under the
    // mutex, so a waiter in AskYesNo cannot miss the wakeup between checking its predicate and
    // going to sleep.
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable answered;
    // Empty until Answer fills it; AskYesNo empties it before each question, so a late answer to
    // an earlier question is not taken for the new one.
    std::optional<bool> answer;
};

// The host of every call on the session's thread: what it is told goes to
// the window's thread as signals; a question waits for the window's answer
// or a cancel, never for the window's thread itself.
class SessionThread::ThreadHost final : public Host {
public:
    // Keeps references only: the SessionThread owns both this host and Shared, so both outlive it.
    ThreadHost(SessionThread& front, Shared& shared) : front_(front), shared_(shared) {}

    void AddLogLine(const QString& text) override {
        Emit([text](SessionThread& f) { emit f.LogLine(text); });
    }
    void ShowMessage(const QString& text) override {
        // Only the first text since the last TakeFirstMessage is kept; Post takes it after the
        // work as the reason passed to Finish.
        if (firstMessage_.isEmpty())
            firstMessage_ = text;
        Emit([text](SessionThread& f) { emit f.Message(text); });
    }
    void Warn(const QString& text) override {
        Emit([text](SessionThread& f) { emit f.Warning(text); });
    }
    void Progress(int done, int total) override {
        Emit([done, total](SessionThread& f) { emit f.Progress(done, total); });
    }
    void Resending(int send, int sends) override {
        Emit([send, sends](SessionThread& f) { emit f.Resending(send, sends); });
    }
    void Restarting(int attempt, int attempts) override {
        Host::Restarting(attempt, attempts); // the log line
        Emit([attempt, attempts](SessionThread& f) { emit f.Restarting(attempt, attempts); });
    }
    // Blocks the session's thread, never the window's. A cancel wins over an answer that arrived
    // too, and the result is false unless a real "yes" came with no cancel.
    bool AskYesNo(const QString& question) override {
        {
            std::lock_guard lock(shared_.mutex);
            shared_.answer.reset();
        }
        Emit([question](SessionThread& f) { emit f.Question(question); });
        // The lock is taken after the question is queued; if the window answers before the wait
        // begins, the predicate already holds and the wait returns at once.
        std::unique_lock lock(shared_.mutex);
        shared_.answered.wait(lock, [this] { return shared_.answer || shared_.cancel; });
        return !shared_.cancel && shared_.answer.value_or(false);
    }
    // The poll does not run while an operation does; the pauses still
    // balance, for the operations that open an inner one.
    void PauseStatusPoll() override { ++front_.session_->Flags().statusPollPauses; }
    void ResumeStatusPoll() override {
        int& pauses = front_.session_->Flags().statusPollPauses;
        // The count never drops below zero, so an unmatched resume is ignored.
        if (pauses > 0)
            --pauses;
    }
    bool CancelRequested() override { return shared_.cancel; }

    // Called on the session's thread; f runs later on the front end's thread, where it may touch
    // the front's fields and emit its signals. Anything f needs must be captured by value when
    // Emit is called.
    template <typename F> void Emit(F f) {
        SessionThread* front = &front_;
        QMetaObject::invokeMethod(
            front, [front, f = std::move(f)] { f(*front); }, Qt::QueuedConnection);
    }

    // The first message since the last call: why an operation failed.
    QString TakeFirstMessage() { return std::exchange(firstMessage_, QString()); }

private:
    SessionThread& front_;
    Shared& shared_;
    QString firstMessage_; // touched on the session's thread only
};

namespace {

QString OnDevice(const QString& serial) {
    // An empty serial gives an empty suffix, so the line carries no device part.
    return serial.isEmpty() ? QString() : QStringLiteral(" (устройство %1)").arg(serial);
}

} // namespace

QString OperationStartLine(const QString& title, const QString& serial) {
    return QStringLiteral("%1: начато%2").arg(title, OnDevice(serial));
}

QString OperationEndLine(const QString& title, const QString& serial, Outcome end,
                         const QString& why) {
    // A message of several lines is named by its first.
    const QString reason = why.section(QLatin1Char('\n'), 0, 0).trimmed();
    // Done and Cancelled have lines of their own and ignore why; Failed and Refused share the "not
    // done" line, with the reason appended after a colon when it isn't blank. For example, why
    // "timeout\nretry" appends ": timeout".
    switch (end) {
    case Outcome::Done:
        return QStringLiteral("%1: выполнено%2").arg(title, OnDevice(serial));
    case Outcome::Cancelled:
        return QStringLiteral("%1: отменено%2").arg(title, OnDevice(serial));
    case Outcome::Failed:
    case Outcome::Refused:
        break;
    }
    const QString failed = QStringLiteral("%1: не выполнено%2").arg(title, OnDevice(serial));
    return reason.isEmpty() ? failed : QStringLiteral("%1: %2").arg(failed, reason);
}

SessionThread::SessionThread(PortFactory makePort, Pauser& pauser, QObject* parent)
    : QObject(parent), worker_(new QObject), shared_(std::make_shared<Shared>()),
      host_(std::make_unique<ThreadHost>(*this, *shared_)) {
    thread_.setObjectName(QStringLiteral("DeviceSession"));
    // worker_ was made without a parent so that it can be moved; work queued to it runs on thread_
    // in the order it was posted.
    worker_->moveToThread(&thread_);
    thread_.start();
    // The port and the link are made on the thread that uses them.
    QMetaObject::invokeMethod(
        worker_,
        [this, makePort = std::move(makePort), &pauser]() mutable {
            // Queued before any other call to worker_, so session_ exists before any posted work,
            // tick or poll change runs.
            session_ = std::make_unique<DeviceSession>(std::move(makePort), pauser);
            ThreadHost& host = *host_;
            // The handlers run on the session's thread; each copies its record into an Emit, so
            // StatusReceived and KeyRead fire on the window's thread. The third handler is left
            // empty.
            session_->SetMonitorHandlers(
                {[&host](const StatusRecord& status) {
                     host.Emit([status](SessionThread& f) { emit f.StatusReceived(status); });
                 },
                 [&host](const QByteArray& key) {
                     host.Emit([key](SessionThread& f) { emit f.KeyRead(key); });
                 },
                 {}});
            Connection& link = session_->Link();
            // Direct, so State() is read on the thread that emits StateChanged; only the copy
            // crosses threads, and link_ changes on the window's thread just before StateChanged
            // is emitted.
            QObject::connect(
                &link, &Connection::StateChanged, worker_,
                [&link, &host] {
                    host.Emit([state = link.State()](SessionThread& f) {
                        f.link_ = state;
                        emit f.StateChanged();
                    });
                },
                Qt::DirectConnection);
        },
        Qt::QueuedConnection);
}

SessionThread::~SessionThread() {
    Shutdown();
}

// Safe to call twice because of down_. A BlockingQueuedConnection to worker_ would deadlock if it
// were called from thread_, so it must be called from another thread.
void SessionThread::Shutdown() {
    if (down_)
        return;
    down_ = true;
    // Cancel comes first, so a running operation or an open question ends and the blocking reset
    // below does not wait forever.
    Cancel();
    // Waits for the running operation, which the cancel ends at its next
    // poll; the link closes its port as it goes.
    QMetaObject::invokeMethod(
        worker_, [this] { session_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    // Deleted only after the thread has stopped, so no queued lambda can still run on it.
    delete worker_;
    worker_ = nullptr;
}

void SessionThread::Refuse(const char* message) {
    emit Message(QString::fromUtf8(message));
}

bool SessionThread::Begin(const QString& title, bool logStart) {
    if (down_)
        return false;
    if (busy_) {
        Refuse(kMsgOperationRunning);
        return false;
    }
    busy_ = true;
    title_ = title;
    // Taken now because a disconnect forgets the serial before Finish runs.
    beganOn_ = link_.connected ? link_.serial : QString();
    // Cleared per operation: a cancel left over from the previous operation would otherwise end
    // this one at its first poll.
    shared_->cancel = false;
    if (logStart)
        emit LogLine(OperationStartLine(title, beganOn_));
    emit BusyChanged(true);
    emit StateChanged();
    return true;
}

void SessionThread::Post(std::function<Outcome(DeviceSession&, Host&)> work, Done done) {
    QMetaObject::invokeMethod(
        worker_,
        [this, work = std::move(work), done = std::move(done)] {
            // Drops any message left by a tick or an earlier operation, so why holds only this
            // work's first message.
            host_->TakeFirstMessage();
            const Outcome end = work(*session_, *host_);
            // Finish runs on the front end's thread with the outcome and the message taken right
            // after the work.
            QMetaObject::invokeMethod(
                this,
                [this, end, why = host_->TakeFirstMessage(), done] { Finish(end, why, done); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void SessionThread::Finish(Outcome end, const QString& why, const Done& done) {
    // The serial it began on (a disconnect forgets it), else the one it
    // found (a connect).
    const QString serial =
        !beganOn_.isEmpty() ? beganOn_ : (link_.connected ? link_.serial : QString());
    emit LogLine(OperationEndLine(title_, serial, end, why));
    busy_ = false;
    title_.clear();
    emit BusyChanged(false);
    emit StateChanged();
    // After a shutdown the front end may be going away: nothing more is said.
    if (done && !down_)
        done(end);
}

bool SessionThread::Connect(const QString& portName, Done done) {
    // The session logs "Подключение к порту ..." as the connect starts.
    if (!Begin(QStringLiteral("Подключение к порту %1").arg(portName), false))
        return false;
    Post(
        [portName](DeviceSession& session, Host& host) {
            // A connect reports only success or failure; any reason comes from the first message
            // shown.
            return session.Connect(portName, host) ? Outcome::Done : Outcome::Failed;
        },
        std::move(done));
    return true;
}

bool SessionThread::Disconnect(Done done) {
    if (!Begin(QStringLiteral("Отключение от устройства")))
        return false;
    Post(
        [](DeviceSession& session, Host& host) {
            session.Disconnect(host);
            return Outcome::Done;
        },
        std::move(done));
    return true;
}

bool SessionThread::Start(const QString& title, DeviceStep step, Done done) {
    if (down_)
        return false;
    // Checked only when idle, so while busy the refusal that Begin gives about the running
    // operation takes precedence over "not connected".
    if (!busy_ && !link_.connected) {
        Refuse(kMsgNotConnected);
        return false;
    }
    if (!Begin(title))
        return false;
    Post([step = std::move(step)](DeviceSession& session,
                                  Host& host) { return session.Run(host, step); },
         std::move(done));
    return true;
}

void SessionThread::Cancel() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->cancel = true;
    }
    // Wakes AskYesNo, whose predicate also looks at cancel.
    shared_->answered.notify_all();
}

void SessionThread::Answer(bool yes) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->answer = yes;
    }
    shared_->answered.notify_all();
}

void SessionThread::Tick() {
    if (down_ || busy_ || tickPending_ || !link_.connected)
        return;
    tickPending_ = true;
    // tickPending_ keeps ticks from piling up on worker_; the Emit clears it on this thread only
    // after the session's Tick has returned.
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            session_->Tick(*host_);
            host_->Emit([](SessionThread& f) { f.tickPending_ = false; });
        },
        Qt::QueuedConnection);
}

void SessionThread::SetKeyWait(bool on) {
    ChangePollState([on](MonitorFlags& flags) { flags.keyWait = on; });
}

void SessionThread::PauseStatusPoll() {
    ChangePollState([](MonitorFlags& flags) { ++flags.statusPollPauses; });
}

void SessionThread::ResumeStatusPoll() {
    ChangePollState([](MonitorFlags& flags) {
        if (flags.statusPollPauses > 0)
            --flags.statusPollPauses;
    });
}

void SessionThread::ChangePollState(std::function<void(MonitorFlags&)> change) {
    if (down_)
        return;
    // Idle stays false until the matching Emit lowers this again on this thread.
    ++pollChangesPending_;
    QMetaObject::invokeMethod(
        worker_,
        [this, change = std::move(change)] {
            // The Flags copy sent back is taken right after this change, so PollStateChanged
            // reports the state change by change, in order.
            change(session_->Flags());
            host_->Emit([state = session_->Flags()](SessionThread& f) {
                f.pollState_ = state;
                --f.pollChangesPending_;
                emit f.PollStateChanged(state);
            });
        },
        Qt::QueuedConnection);
}

} // namespace kavel
