#pragma once
// The request/reply pattern every device operation follows: send one frame,
// then poll for the frame that carries the same command code, pausing and
// letting the front end process its events between polls. Limits count polls,
// not milliseconds, and the pause is injected, so tests run without waiting.

#include "Frame.h"
#include "FramePort.h"
#include "Host.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>

namespace kavel {

// The pause between polls. The program sleeps; tests record and return.
class Pauser {
public:
    virtual ~Pauser() = default;
    virtual void Pause(int ms) = 0;
};

class SleepPauser final : public Pauser {
public:
    void Pause(int ms) override;
};

// The process-wide sleeping pauser, the default wherever none is injected.
Pauser& SystemPauser();

// Wait bound of each poll and the pause after it.
inline constexpr int kPollWaitMs = 100;
inline constexpr int kPollPauseMs = 10;
// Firmware page transfers poll until their reply comes.
inline constexpr int kNoPollLimit = 0;

// How an exchange ended.
enum class ExchangeEnd {
    Replied,   // the frame with the request's code arrived
    TimedOut,  // the poll limit ran out
    PortLost,  // the port failed, closed or would not take the request
    Cancelled, // the host asked to stop between polls
};

// Shown when an operation ends because the port is gone.
inline constexpr char kMsgPortLost[] = "Связь с устройством потеряна: порт недоступен";

// Shows why an exchange failed: nothing for a cancel (the user asked for it),
// kMsgPortLost for a lost port, the operation's own message otherwise.
void ReportExchangeFailure(Host& host, ExchangeEnd end, const QString& message);

// The reply of an exchange, or why there is none. Reads like an optional frame.
class ExchangeResult {
public:
    ExchangeResult(ExchangeEnd end) : end_(end) {} // NOLINT: an end without a frame
    ExchangeResult(Frame frame) : end_(ExchangeEnd::Replied), frame_(std::move(frame)) {} // NOLINT

    ExchangeEnd End() const { return end_; }
    bool has_value() const { return end_ == ExchangeEnd::Replied; }
    explicit operator bool() const { return has_value(); }
    const Frame& operator*() const { return frame_; }
    const Frame* operator->() const { return &frame_; }

private:
    ExchangeEnd end_;
    Frame frame_;
};

class Exchange {
public:
    explicit Exchange(Pauser& pauser = SystemPauser()) : pauser_(&pauser) {}

    // The port the exchange talks through; nullptr while no port is open, when
    // sends go nowhere and receives find nothing.
    void SetPort(FramePort* port) { port_ = port; }
    FramePort* Port() const { return port_; }
    Pauser& GetPauser() const { return *pauser_; }

    // Sends the request, then polls up to pollLimit times (kNoPollLimit: for
    // ever) for a frame with the same command code. Frames with other codes
    // that arrive meanwhile are lost. Ends at once, without the reply, when
    // the port is lost or the host cancels.
    ExchangeResult Request(Host& host, std::uint8_t command, const QByteArray& payload,
                           int pollLimit);
    // The polling half alone, for steps that await a second reply.
    ExchangeResult AwaitReply(Host& host, std::uint8_t command, int pollLimit);

    // One-way command: sends and waits for nothing. False when the port did
    // not take the frame.
    bool Send(std::uint8_t command, const QByteArray& payload);
    // No port, a closed one, or one that failed under its handle.
    bool PortGone() const;
    // Frames of other codes that arrive while an exchange waits go here (the
    // monitor's dispatch: a fob learned during a transfer is not lost);
    // without a sink they are dropped.
    void SetOtherFrameSink(std::function<void(const Frame&)> sink) {
        otherFrames_ = std::move(sink);
    }

    // One receive call, no pause, no event processing (the status poll, the probe).
    std::optional<Frame> ReceiveOnce(int waitMs);

private:
    FramePort* port_ = nullptr;
    Pauser* pauser_;
    std::function<void(const Frame&)> otherFrames_;
};

} // namespace kavel
