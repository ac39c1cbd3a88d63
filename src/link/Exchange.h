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
// three sends of one exchange are not enough to carry a long transfer. A
// sequence that cannot go again request by request (a file transfer, the
// directory listing) is started again from its first request as often.
inline constexpr int kStepAttempts = 3;

// A frame that fails its check while a request that cannot go again waits
// is most likely its reply: the controller has answered and will not answer
// that request again. The wait goes on only this many polls more (about
// 0.55 s): enough for an intact reply already on the line behind the damaged
// frame (line noise, a damaged unasked frame; the longest frame takes about
// 0.3 s at 9600 baud), far less than waiting out the request's limit.
inline constexpr int kDamagedReplyGracePolls = 5;

// A request of a sequence that can start again (RunSequence) is answered at
// once by a controller that took it. After this much silence its wait asks
// whether the controller is there, with an identification request (it
// changes nothing), and asks again after each such silence. The controller
// answers in order, so an answer to that while the request has none means
// the request or its reply was lost on the line. When nothing at all came
// since the request went, not even a damaged frame, and the first question
// was answered, the controller never took it (a damaged request is dropped
// unanswered): it goes again, at most kMaxUntakenSends times in all. Otherwise its reply was lost
// and the request may have acted, or the controller was silent a while (it may have restarted and
// forgotten what the sequence set up): the wait ends, and the sequence starts again. A controller
// that answers nothing is waited for the request's whole limit.
inline constexpr int kAliveCheckPolls = kResendSilencePolls;
// Sending again a request the controller provably never took changes
// nothing, so it may go more often than a repeatable one: a 200-byte block
// is damaged on its way about one time in five at a bit error rate of 1e-4,
// and three sends in a row of one of the 30 blocks of a voice message would
// all be lost in about one upload in five.
inline constexpr int kMaxUntakenSends = 6;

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
        StartSilence();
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

    // Poll limits count the silence since the controller's last frame (the
    // awaited reply, or a damaged frame), not the polls of one wait: a
    // request sent again, or a step run again, does not wait its limit over.
    // An operation starts with the full limits (DeviceOperation calls this).
    void StartSilence() {
        silentPolls_ = 0;
        wentSilent_ = false;
    }
    // Whether the last wait ended because its limit of silence ran out: the
    // controller has said nothing for that long, and asking again would not
    // be answered within it either.
    bool WentSilent() const { return wentSilent_; }
    // Whether the last wait for a request that goes once ended because a
    // damaged frame came in its reply's place (the controller answered,
    // but the answer was lost), rather than after a silence.
    bool AnsweredDamaged() const { return answeredDamaged_; }

    // While on, a wait for a request that goes once checks whether the
    // controller is there after each kAliveCheckPolls of silence (see
    // there). RunSequence turns it on for its sequence.
    void SetAliveChecks(bool on) { aliveChecks_ = on; }
    bool AliveChecks() const { return aliveChecks_; }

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
    // The counters of a wait and the rules they follow (Exchange.cpp): one
    // for a repeatable request, one for a request that goes once.
    struct RepeatableWait;
    struct OnceWait;

    // Polls for the reply to a repeatable request that send has just sent,
    // sending it again while its reply is lost (see kMaxSends); dropsAtSend
    // is the port's drop count taken before it went.
    ExchangeResult AwaitRepeatable(Host& host, std::uint8_t command, int pollLimit, int dropsAtSend,
                                   const std::function<bool()>& send);
    // Polls for the reply to a request that goes once; dropsAtSend is the
    // port's drop count taken before the request went. With alive checks on,
    // sendAgain (when given) sends the request again once the controller
    // proved it never took it (see kAliveCheckPolls).
    ExchangeResult Await(Host& host, std::uint8_t command, int pollLimit, int dropsAtSend,
                         const std::function<bool()>& sendAgain = {});
    // Sends a repeatable request again; false when the port would not take it.
    bool Resend(Host& host, RepeatableWait& wait, const std::function<bool()>& send);
    // Sends again a request the controller never took; false when the port
    // would not take it.
    bool ResendUntaken(Host& host, OnceWait& wait, const std::function<bool()>& sendAgain);
    // Asks whether the controller is there while a request waits, noting the
    // question in wait; false when the port did not take it.
    bool Ask(RepeatableWait& wait);
    bool Ask(OnceWait& wait);
    // Ends a wait whose reply may still come: the next request of its code
    // drops up to copies of it first.
    ExchangeEnd LeaveToDrain(std::uint8_t command, int copies);
    // Counts one poll: *drops follows the port's drop count, and a poll that
    // brought neither the reply nor a damaged frame adds to the silence.
    // True when a damaged frame came in this poll.
    bool CountPoll(bool replied, int* drops);
    // Whether the wait may poll again (the poll of number `poll` in it).
    bool WithinLimit(int poll, int pollLimit);
    // Whether poll is the wait's last: a question sent then goes unheard.
    static bool LastPoll(int poll, int pollLimit);
    // Asks whether the controller is there (see kAliveCheckPolls); false
    // when the port did not take the question.
    bool AskWhetherThere();
    // Hands a frame of another code to the other-frame sink, if there is one.
    void PassOn(const std::optional<Frame>& frame);
    // The pause after a poll, which lets the front end run; true when the
    // host asked to stop meanwhile.
    bool PauseCancelled(Host& host);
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
    int silentPolls_ = 0;
    bool wentSilent_ = false;
    bool answeredDamaged_ = false;
    bool aliveChecks_ = false;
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

// Whether a step that ended so is worth running again: it got no usable
// reply (none, or a damaged one), and the controller has not been silent
// for the whole limit (asking again would only wait for nothing again).
template <typename Result>
bool WorthAnotherAttempt(const Exchange& exchange, const Result& result) {
    return exchange.ResendOn() && EndOf(result) == ExchangeEnd::TimedOut && !exchange.WentSilent();
}

// Runs step (a transfer step of repeatable requests only, returning an
// ExchangeEnd or an ExchangeResult) again while it ends without any usable
// reply, at most kStepAttempts times in all; once when re-sending is off.
template <typename Step> auto RunStep(const Exchange& exchange, Step step) {
    auto result = step();
    for (int attempt = 1; attempt < kStepAttempts && WorthAnotherAttempt(exchange, result);
         ++attempt)
        result = step();
    return result;
}

// Alive checks (see kAliveCheckPolls) for a scope, while re-sending is on:
// a sequence that can start again.
class AliveCheckScope {
public:
    explicit AliveCheckScope(Exchange& exchange)
        : exchange_(exchange), was_(exchange.AliveChecks()) {
        exchange_.SetAliveChecks(exchange_.ResendOn());
    }
    ~AliveCheckScope() { exchange_.SetAliveChecks(was_); }
    AliveCheckScope(const AliveCheckScope&) = delete;
    AliveCheckScope& operator=(const AliveCheckScope&) = delete;

private:
    Exchange& exchange_;
    bool was_;
};

// Runs a whole sequence (one that cannot go again request by request: a file
// transfer, the directory listing) again from its start while it ends for a
// reason of the line, at most kStepAttempts times in all, telling the host
// of each new attempt. The sequence reports nothing of an attempt that may
// be run again: it returns what went wrong, and the caller reports the last.
// Its result gives EndOf: TimedOut only for what the line did.
template <typename Sequence> auto RunSequence(Exchange& exchange, Host& host, Sequence run) {
    AliveCheckScope checks(exchange);
    auto result = run();
    for (int attempt = 2; attempt <= kStepAttempts && WorthAnotherAttempt(exchange, result) &&
                          !host.CancelRequested();
         ++attempt) {
        host.Restarting(attempt, kStepAttempts);
        result = run();
    }
    return result;
}

} // namespace kavel
