#pragma once
// The four frame calls everything else relies on: open a port by name, close
// it, send one frame, receive one frame within a wait bound. Implemented by the
// serial port, by the in-process demo controller, and by test fakes.

#include "Frame.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace kavel {

// The line's speed, and the time a byte takes on it (8N1: ten bit times).
inline constexpr int kBaudRate = 9600;
inline constexpr std::chrono::nanoseconds kByteTime{10'000'000'000LL / kBaudRate};

class FramePort {
public:
    virtual ~FramePort() = default;

    virtual bool Open(const QString& portName, int baudRate) = 0;
    // Why the last Open failed, naming the port, for the user; empty when the
    // port cannot tell.
    virtual QString OpenFailure() const { return {}; }
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
    // Sends one frame and returns at once; false when the port did not take it.
    virtual bool Send(const Frame& frame) = 0;
    // Sends a lone delimiter: it ends whatever the other side is collecting
    // (a frame whose own delimiter was damaged on the line), and is otherwise
    // ignored as an empty collection. Sent before a request goes again.
    virtual bool SendDelimiter() { return IsOpen(); }
    // True once the port failed under its open handle (a pulled USB cable):
    // nothing will come from it again, so waiting is pointless.
    virtual bool Lost() const { return false; }
    // Damaged frames dropped since the port was opened: a reply that was on
    // its way and will not come.
    virtual int DropCount() const { return 0; }
    // Gives up the bytes received since the last delimiter (counted as a
    // drop). Called after a long silence, when they can only be the rest of
    // a frame whose delimiter was damaged: left alone, they would be glued to
    // the next frame and spoil it.
    virtual void DropUnfinished() {}
    // The oldest frame received, waiting at most waitMs for one to complete;
    // returns as soon as a whole frame is in.
    virtual std::optional<Frame> Receive(int waitMs) = 0;
};

// A port that passes every call on to the port it owns; a wrapper that counts
// or records overrides what it watches and leaves the rest passed on.
class ForwardingFramePort : public FramePort {
public:
    explicit ForwardingFramePort(std::unique_ptr<FramePort> port) : port_(std::move(port)) {}

    bool Open(const QString& portName, int baudRate) override {
        return port_->Open(portName, baudRate);
    }
    QString OpenFailure() const override { return port_->OpenFailure(); }
    bool Close() override { return port_->Close(); }
    bool IsOpen() const override { return port_->IsOpen(); }
    bool Send(const Frame& frame) override { return port_->Send(frame); }
    bool SendDelimiter() override { return port_->SendDelimiter(); }
    bool Lost() const override { return port_->Lost(); }
    int DropCount() const override { return port_->DropCount(); }
    void DropUnfinished() override { port_->DropUnfinished(); }
    std::optional<Frame> Receive(int waitMs) override { return port_->Receive(waitMs); }

private:
    std::unique_ptr<FramePort> port_;
};

} // namespace kavel
