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

std::optional<Frame> Exchange::Request(Host& host, std::uint8_t command, const QByteArray& payload,
                                       int pollLimit) {
    Send(command, payload);
    return AwaitReply(host, command, pollLimit);
}

std::optional<Frame> Exchange::AwaitReply(Host& host, std::uint8_t command, int pollLimit) {
    for (int poll = 1; pollLimit == kNoPollLimit || poll <= pollLimit; ++poll) {
        std::optional<Frame> frame = ReceiveOnce(kPollWaitMs);
        // A frame with another code is overwritten by the next poll, as the
        // controller protocol matches replies by code alone.
        if (frame && frame->command == command)
            return frame;
        pauser_->Pause(kPollPauseMs);
        host.ProcessEvents();
    }
    return std::nullopt;
}

void Exchange::Send(std::uint8_t command, const QByteArray& payload) {
    if (port_ && port_->IsOpen())
        port_->Send(Frame{0, command, payload});
}

std::optional<Frame> Exchange::ReceiveOnce(int waitMs) {
    if (!port_ || !port_->IsOpen())
        return std::nullopt;
    return port_->Receive(waitMs);
}

} // namespace kavel
