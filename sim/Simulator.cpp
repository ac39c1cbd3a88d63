#include "Simulator.h"

#include "SimHandlers.h"

namespace kavel {

Simulator::Simulator() {
    RegisterAllHandlers(*this);
}

void Simulator::Register(std::uint8_t command, SimHandler handler) {
    handlers_[command] = std::move(handler);
}

void Simulator::Receive(const Frame& request) {
    ++received_[request.command];
    ++total_;
    if (failures_.stopAfterFrames >= 0 && total_ > failures_.stopAfterFrames)
        return;
    if (failures_.noReplyTo.count(request.command))
        return;
    // A real controller ignores codes it does not know; so does this one.
    const auto it = handlers_.find(request.command);
    if (it != handlers_.end())
        it->second(*this, request);
}

std::optional<Frame> Simulator::TakeOutgoing() {
    if (outbox_.empty())
        return std::nullopt;
    Frame frame = std::move(outbox_.front());
    outbox_.pop_front();
    return frame;
}

void Simulator::Reply(std::uint8_t command, const QByteArray& payload) {
    outbox_.push_back(Frame{0, command, payload});
}

void Simulator::SendUnasked(std::uint8_t command, const QByteArray& payload) {
    outbox_.push_back(Frame{0, command, payload});
}

int Simulator::ReceivedCount(std::uint8_t command) const {
    const auto it = received_.find(command);
    return it == received_.end() ? 0 : it->second;
}

void Simulator::ResetCounters() {
    received_.clear();
    total_ = 0;
}

} // namespace kavel
