#include "DeviceSession.h"

namespace kavel {

namespace {

// Counts the messages an operation shows: one that showed its failure has
// failed, whatever its step returns, so no success message can follow it.
class CountingHost final : public ForwardingHost {
public:
    using ForwardingHost::ForwardingHost;
    void ShowMessage(const QString& text) override {
        ++shown;
        ForwardingHost::ShowMessage(text);
    }
    int shown = 0;
};

} // namespace

// The monitor's frames need a host for their log lines: the one of the call
// that is receiving them.
class DeviceSession::MonitorScope {
public:
    MonitorScope(DeviceSession& session, Host& host)
        : session_(session), previous_(session.current_) {
        session.current_ = &host;
    }
    ~MonitorScope() { session_.current_ = previous_; }
    MonitorScope(const MonitorScope&) = delete;
    MonitorScope& operator=(const MonitorScope&) = delete;

private:
    DeviceSession& session_;
    Host* previous_;
};

DeviceSession::DeviceSession(PortFactory makePort, Pauser& pauser)
    : link_(std::move(makePort), pauser), monitor_(flags_, {[this](const StatusRecord& status) {
                                                                if (handlers_.status)
                                                                    handlers_.status(status);
                                                            },
                                                            [this](const QByteArray& key) {
                                                                if (handlers_.keyRead)
                                                                    handlers_.keyRead(key);
                                                            },
                                                            [this](int slot) {
                                                                if (handlers_.fobLearned)
                                                                    handlers_.fobLearned(slot);
                                                            }}) {
    // Frames of other codes that come while an operation waits are the
    // monitor's (a key read, DTMF digits), never dropped.
    link_.GetExchange().SetOtherFrameSink([this](const Frame& frame) {
        if (current_)
            monitor_.Dispatch(frame, *current_);
    });
}

DeviceSession::~DeviceSession() = default;

void DeviceSession::SetMonitorHandlers(Monitor::Handlers handlers) {
    handlers_ = std::move(handlers);
}

bool DeviceSession::Connect(const QString& portName, Host& host) {
    if (link_.IsConnected())
        return true;
    MonitorScope scope(*this, host);
    host.AddLogLine(QStringLiteral("Подключение к порту %1").arg(portName));
    return link_.Connect(portName, host);
}

void DeviceSession::Disconnect(Host& host) {
    link_.Disconnect(host);
}

Outcome DeviceSession::Run(Host& host, const DeviceStep& step) {
    CountingHost counting(host);
    MonitorScope scope(*this, counting);
    bool ok = false;
    {
        DeviceOperation operation(link_, counting);
        if (!operation)
            return Outcome::Refused;
        ok = step(operation.GetExchange(), counting);
    }
    if (ok && counting.shown == 0)
        return Outcome::Done;
    return counting.shown == 0 && host.CancelRequested() ? Outcome::Cancelled : Outcome::Failed;
}

void DeviceSession::Tick(Host& host) {
    if (!link_.IsConnected() || link_.OperationInProgress())
        return;
    MonitorScope scope(*this, host);
    const bool sent = monitor_.Tick(link_.GetExchange(), host);
    // A cable pulled while nothing else runs: the labels say so at once.
    if (link_.DropLostPort()) {
        host.Warn(QString::fromUtf8(kMsgPortLost));
        return;
    }
    // A port that stops taking requests but is still there: said once, the
    // poll goes on trying.
    if (!sent && !statusUnsent_)
        host.Warn(QString::fromUtf8(kMsgStatusNotSent));
    statusUnsent_ = !sent;
}

} // namespace kavel
