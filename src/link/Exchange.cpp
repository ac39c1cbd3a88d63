#include "Exchange.h"

#include <QThread>

namespace kavel {

void SleepPauser::Pause(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

Pauser& SystemPauser() {
    static SleepPauser pauser;
    return pauser;
}

ExchangeResult Exchange::Request(Host& host, std::uint8_t command, const QByteArray& payload,
                                 int pollLimit) {
    if (!Send(command, payload))
        return ExchangeEnd::PortLost;
    return AwaitReply(host, command, pollLimit);
}

ExchangeResult Exchange::AwaitReply(Host& host, std::uint8_t command, int pollLimit) {
    for (int poll = 1; pollLimit == kNoPollLimit || poll <= pollLimit; ++poll) {
        if (PortGone())
            return ExchangeEnd::PortLost;
        std::optional<Frame> frame = ReceiveOnce(kPollWaitMs);
        // Replies are matched by code alone; a frame of another code is not
        // this reply, and goes to whoever handles such frames.
        if (frame && frame->command == command)
            return std::move(*frame);
        if (frame && otherFrames_)
            otherFrames_(*frame);
        pauser_->Pause(kPollPauseMs);
        host.ProcessEvents();
        if (host.CancelRequested())
            return ExchangeEnd::Cancelled;
    }
    return ExchangeEnd::TimedOut;
}

bool Exchange::Send(std::uint8_t command, const QByteArray& payload) {
    return !PortGone() && port_->Send(Frame{0, command, payload});
}

void ReportExchangeFailure(Host& host, ExchangeEnd end, const QString& message) {
    if (end == ExchangeEnd::Cancelled)
        return;
    host.ShowMessage(end == ExchangeEnd::PortLost ? QString::fromUtf8(kMsgPortLost) : message);
}

bool Exchange::PortGone() const {
    return !port_ || !port_->IsOpen() || port_->Lost();
}

std::optional<Frame> Exchange::ReceiveOnce(int waitMs) {
    if (!port_ || !port_->IsOpen())
        return std::nullopt;
    return port_->Receive(waitMs);
}

} // namespace kavel
