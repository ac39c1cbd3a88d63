#pragma once
// The request/reply pattern every device operation follows: send one frame,
// then poll for the frame that carries the same command code, pausing between
// polls and asking the host whether the user cancelled. The waits block the
// thread they run on: the window runs its operations on the session's own
// thread (session/SessionThread.h), so it stays responsive without running
// its events here. Limits count polls, not milliseconds, and the pause is
// injected, so tests run without waiting.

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
// Re-sending a repeatable request whose reply was lost: at most this many
// sends in all, the next one at once when a damaged frame was dropped while
// it waited, or after this many empty polls (about 1.1 s, far longer than
// the longest reply takes on the line). When the answer to the last send is
// dropped damaged too, the exchange ends at once instead of polling on to its
// limit: the controller is there, and nothing more is coming.
inline constexpr int kMaxSends = 3;
inline constexpr int kResendSilencePolls = 10;
// After a re-sent exchange, the answers to its earlier sends may still come
// until this many receives after its last send (each empty one waits
// kPollWaitMs: far longer than the longest reply takes): the next request of
// the same code waits them out first and drops them, so none passes for its
// own reply.
inline constexpr int kLateReplyReceives = kResendSilencePolls;

// A transfer step made only of repeatable requests (a section item, a page
// written and read back) whose exchange ended without any usable reply is
// run again as a whole, at most this many times in all: on a noisy line the
// three sends of one exchange are not enough to carry a long transfer.
inline constexpr int kStepAttempts = 3;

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
    void SetPort(FramePort* port) {
        port_ = port;
        late_.reset(); // a new port brings nothing of the old one's
    }
    FramePort* Port() const { return port_; }
    Pauser& GetPauser() const { return *pauser_; }

    // Sends the request, then polls up to pollLimit times (kNoPollLimit: for
    // ever) for a frame with the same command code, after waiting firstWaitMs
    // (a controller that needs time before it answers). Frames with other
    // codes that arrive meanwhile go to the other-frame sink. Ends at once,
    // without the reply, when the port is lost or the host cancels. A
    // repeatable request (cmd::IsRepeatable) whose reply was lost is sent
    // again, within the same poll limit (see kMaxSends); an intact reply is
    // always taken, whatever it says.
    ExchangeResult Request(Host& host, std::uint8_t command, const QByteArray& payload,
                           int pollLimit, int firstWaitMs = 0);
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

    // One receive call, no pause, no event processing (the status poll's
    // tick, the wait for a learned fob).
    std::optional<Frame> ReceiveOnce(int waitMs);

    // Whether lost replies of repeatable requests are asked for again (on
    // unless switched off, to measure what it brings).
    void SetResend(bool on) { resend_ = on; }
    bool ResendOn() const { return resend_; }
    // Requests sent again since the exchange was made.
    int Resends() const { return resends_; }

private:
    // Why the next send of a repeatable request goes now, or not.
    bool ResendDue(int dropsAtSend, int emptyPolls) const;
    // Waits out the late answers of the last re-sent exchange when this
    // request has its code. False when the port went away meanwhile.
    bool DrainLateReplies(std::uint8_t command);

    struct LateReplies {
        std::uint8_t command;
        int copies;   // at most this many still to come
        int receives; // looked for during this many more receives
    };

    FramePort* port_ = nullptr;
    bool resend_ = true;
    int resends_ = 0;
    std::optional<LateReplies> late_;
    Pauser* pauser_;
    std::function<void(const Frame&)> otherFrames_;
};

inline ExchangeEnd EndOf(ExchangeEnd end) {
    return end;
}
inline ExchangeEnd EndOf(const ExchangeResult& result) {
    return result.End();
}

// Runs step (a transfer step of repeatable requests only, returning an
// ExchangeEnd or an ExchangeResult) again while it ends without any usable
// reply, at most kStepAttempts times in all; once when re-sending is off.
template <typename Step> auto RunStep(const Exchange& exchange, Step step) {
    auto result = step();
    for (int attempt = 1;
         attempt < kStepAttempts && exchange.ResendOn() && EndOf(result) == ExchangeEnd::TimedOut;
         ++attempt)
        result = step();
    return result;
}

} // namespace kavel
