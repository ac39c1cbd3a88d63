#include "Simulator.h"

#include "SimHandlers.h"

#include "link/CommandCodes.h"

namespace kavel {

namespace {

// A code no command uses, for a reply that carries the wrong one.
std::uint8_t WrongCode(std::uint8_t command) {
    return static_cast<std::uint8_t>(command ^ 0x80);
}

} // namespace

EchoField DefaultEchoField(std::uint8_t command) {
    switch (command) {
    case cmd::kProbe:
    case cmd::kReadSection:
    case cmd::kWriteSection:
    case cmd::kReadVoicePart:
    case cmd::kWriteVoicePart:
        return EchoField::Number;
    default:
        return EchoField::Code;
    }
}

bool HasStatusByte(std::uint8_t command) {
    switch (command) {
    case cmd::kCreateFileSystem:
    case cmd::kOpenFile:
    case cmd::kCloseFile:
    case cmd::kReadFileBlock:
    case cmd::kWriteFileBlock:
    case cmd::kFileSystemInfo:
    case cmd::kOpenDirectory:
    case cmd::kReadDirectoryEntry:
    case cmd::kDeleteFile:
    case cmd::kFileInfo:
        return true;
    default:
        return false;
    }
}

Simulator::Simulator() {
    RegisterAllHandlers(*this);
}

void Simulator::Register(std::uint8_t command, SimHandler handler) {
    handlers_[command] = std::move(handler);
}

bool Simulator::FaultsApply(const Frame& request) const {
    return !failures_.only || failures_.only(request);
}

void Simulator::Receive(const Frame& request) {
    ++received_[request.command];
    ++total_;
    if (failures_.stopAfterFrames >= 0 && total_ > failures_.stopAfterFrames)
        return;
    if (failures_.noReplyTo.count(request.command) && FaultsApply(request))
        return;
    // A real controller ignores codes it does not know; so does this one.
    const auto it = handlers_.find(request.command);
    if (it == handlers_.end())
        return;
    current_ = &request;
    it->second(*this, request);
    current_ = nullptr;
}

std::optional<Frame> Simulator::TakeOutgoing() {
    if (outbox_.empty())
        return std::nullopt;
    Frame frame = std::move(outbox_.front());
    outbox_.pop_front();
    return frame;
}

void Simulator::Reply(std::uint8_t command, const QByteArray& payload) {
    Frame frame{0, command, payload};
    if (current_ && current_->command == command && FaultsApply(*current_)) {
        if (failures_.shortReplyTo.count(command) && !frame.payload.isEmpty())
            frame.payload.chop(1);
        const auto echo = failures_.wrongEcho.find(command);
        if (echo != failures_.wrongEcho.end() && echo->second == EchoField::Code)
            frame.command = WrongCode(command);
    }
    outbox_.push_back(std::move(frame));
}

std::uint8_t Simulator::Echo(const Frame& request, EchoField field, std::uint8_t value) const {
    const auto it = failures_.wrongEcho.find(request.command);
    if (it == failures_.wrongEcho.end() || it->second != field || !FaultsApply(request))
        return value;
    return static_cast<std::uint8_t>(value + 1);
}

std::uint8_t Simulator::ForcedStatus(const Frame& request) const {
    const auto it = failures_.status.find(request.command);
    if (it == failures_.status.end() || !FaultsApply(request))
        return 0;
    return it->second;
}

void Simulator::Ignore(const Frame& request) {
    ++ignored_[request.command];
    ++ignoredTotal_;
}

void Simulator::SendUnasked(std::uint8_t command, const QByteArray& payload) {
    outbox_.push_back(Frame{0, command, payload});
}

int Simulator::ReceivedCount(std::uint8_t command) const {
    const auto it = received_.find(command);
    return it == received_.end() ? 0 : it->second;
}

int Simulator::IgnoredCount(std::uint8_t command) const {
    const auto it = ignored_.find(command);
    return it == ignored_.end() ? 0 : it->second;
}

void Simulator::ResetCounters() {
    received_.clear();
    ignored_.clear();
    total_ = 0;
    ignoredTotal_ = 0;
}

} // namespace kavel
