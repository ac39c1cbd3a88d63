#include "Exchange.h"

#include "CommandCodes.h"

#include <QThread>

#include <algorithm>

namespace kavel {

namespace {

// Gives up the bytes still without their delimiter. They were the controller
// speaking (a frame whose delimiter was damaged): the silence is counted from
// there, as after any damaged frame, so the next request is not given up early.
void DropUnfinishedFrame(FramePort& port, int& silentPolls) {
    const int before = port.DropCount();
    port.DropUnfinished();
    if (port.DropCount() != before)
        silentPolls = 0;
}

} // namespace

void SleepPauser::Pause(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

Pauser& SystemPauser() {
    static SleepPauser pauser;
    return pauser;
}

// The counters of a wait for the reply to a repeatable request, which goes
// again while its reply is lost, and the rules they follow.
struct Exchange::RepeatableWait {
    const std::uint8_t command;
    int dropsAtSend;           // the port's drop count when the request last went
    int drops;                 // the port's drop count at the last poll
    int sends = 1;             // of kMaxSends
    int emptyPolls = 0;        // polls in a row without any frame since the last send
    int receives = 0;          // since the first send
    int receivesSinceSend = 0; // since the last send
    bool askedAlive = false;   // whether the controller was asked if it is there

    RepeatableWait(std::uint8_t code, int dropsAtFirstSend)
        : command(code), dropsAtSend(dropsAtFirstSend), drops(dropsAtFirstSend) {}

    void Heard(const std::optional<Frame>& frame) {
        ++receives;
        ++receivesSinceSend;
        emptyPolls = frame ? 0 : emptyPolls + 1;
    }
    // The controller answered the question but none of the sends: it is
    // there, so the step may be run again (RunStep) without waiting out the
    // limit first.
    bool AnswersQuestion(const std::optional<Frame>& frame) const {
        return askedAlive && frame && frame->command == cmd::kIdentify;
    }
    // Answers to the earlier sends may still be on their way once the reply
    // came: none of them may pass for the next request's reply. They come,
    // if at all, within a reply's time of the last send; a controller slower
    // than the window showed its pace with this very reply.
    std::optional<LateReplies> LateAnswers() const {
        const int window = std::max(kLateReplyReceives, receives + 1);
        if (sends > 1 && receivesSinceSend < window)
            return LateReplies{command, sends - 1, window - receivesSinceSend};
        return std::nullopt;
    }
    // After the last send, bytes still without their delimiter after the
    // silence are its answer, damaged: given up, they count as such. Each
    // such silence may end in a question whether the controller is there.
    bool SilenceAfterLastSend() const {
        return sends == kMaxSends && emptyPolls > 0 && emptyPolls % kResendSilencePolls == 0;
    }
    // Without even a damaged frame since the last send, the silence says
    // nothing of whether the controller is there: ask it (see
    // kAliveCheckPolls). Not when the request is that very question.
    bool ShouldAskWhetherThere(int dropCount) const {
        return dropCount == dropsAtSend && command != cmd::kIdentify;
    }
    // The last send was answered too, damaged: the controller is there and
    // nothing more will come for this request than what is still on its
    // way. Waiting out the poll limit would only lose time.
    bool LastAnsweredDamaged(int dropCount) const {
        return sends == kMaxSends && dropCount != dropsAtSend;
    }
    // A damaged frame means the reply was lost: at once. Otherwise after a
    // silence far longer than the longest reply takes.
    bool ResendDue(int dropCount) const {
        return sends < kMaxSends && (dropCount != dropsAtSend || emptyPolls >= kResendSilencePolls);
    }
    // Counts from the new send; dropCount is the port's drop count then.
    void Resent(int dropCount) {
        drops = dropsAtSend = dropCount;
        emptyPolls = 0;
        receivesSinceSend = 0;
    }
};

// The counters of a wait for the reply to a request that goes once, with
// the questions whether the controller is there (see kAliveCheckPolls), and
// the rules they follow.
struct Exchange::OnceWait {
    const bool aliveChecks;   // whether the silences end in a question
    const int dropsAtSend;    // the port's drop count when the request first went
    int drops;                // the port's drop count at the last poll
    int sends = 1;            // of kMaxUntakenSends
    int emptyPolls = 0;       // polls in a row without any frame
    std::optional<int> grace; // polls left after a damaged frame came; none came while empty
    int asked = 0;            // questions since the request last went
    int dropsAtAsk;           // the port's drop count when the first of them went
    bool askedAgain = false;  // the first one's answer came damaged, and it went again

    OnceWait(bool checks, int dropsAtFirstSend)
        : aliveChecks(checks), dropsAtSend(dropsAtFirstSend), drops(dropsAtFirstSend),
          dropsAtAsk(dropsAtFirstSend) {}

    void Heard(const std::optional<Frame>& frame) { emptyPolls = frame ? 0 : emptyPolls + 1; }
    // The controller is there and answers, but not this request.
    bool AnswersQuestion(const std::optional<Frame>& frame) const {
        return asked > 0 && frame && frame->command == cmd::kIdentify;
    }
    // Nothing came for the request: it never arrived whole. Only when the
    // first question was answered at once (whole, or damaged and then
    // whole), though: a controller that left one unanswered was silent a
    // while, as one that restarts, and may have forgotten what the sequence
    // set up (its open file).
    bool NeverTaken() const {
        return dropsAtAsk == dropsAtSend && (asked == 1 || (askedAgain && asked == 2));
    }
    // A request never taken changed nothing, so it may go again, up to
    // kMaxUntakenSends in all, where the wait knows how to send it.
    bool ResendDue(bool canSendAgain) const {
        return NeverTaken() && canSendAgain && sends < kMaxUntakenSends;
    }
    // Bytes still without their delimiter after this silence are a reply
    // whose delimiter was damaged: giving them up counts as the damaged
    // frame it was.
    bool SilenceOver() const { return emptyPolls > 0 && emptyPolls % kAliveCheckPolls == 0; }
    // Only in a sequence that can start again, and not once a damaged frame
    // came (this poll's given-up bytes too): that is most likely the reply,
    // and the grace ends the wait instead.
    bool ShouldAskWhetherThere(int dropCount) const {
        return aliveChecks && dropCount == drops && !grace;
    }
    void Asking(int dropCount) {
        if (asked++ == 0)
            dropsAtAsk = dropCount;
    }
    // The first damaged frame after a silence that ended in a question is
    // its answer, most likely: the request had its second of silence. True
    // when it is taken so, and the question goes again; otherwise it may be
    // the reply, and the grace starts.
    bool DamagedAnswersQuestion() {
        if (asked == 1 && !askedAgain && dropsAtAsk == dropsAtSend) {
            askedAgain = true;
            return true;
        }
        StartGrace();
        return false;
    }
    // A damaged frame is most likely the reply: an intact one may still be
    // on the line behind it, but not for long (see kDamagedReplyGracePolls).
    void StartGrace() {
        if (!grace)
            grace = kDamagedReplyGracePolls;
    }
    // Counts one poll of the grace; true when none was left.
    bool GraceOver() { return grace && (*grace)-- == 0; }
    // Counts from the new send; the questions start again.
    void Resent() {
        ++sends;
        emptyPolls = 0;
        asked = 0;
        askedAgain = false;
    }
};

ExchangeResult Exchange::Request(Host& host, std::uint8_t command, const QByteArray& payload,
                                 int pollLimit, int firstWaitMs) {
    auto send = [&] {
        if (!Send(command, payload))
            return false;
        if (firstWaitMs > 0)
            pauser_->Pause(firstWaitMs);
        return true;
    };
    if (!DrainLateReplies(command) || PortGone())
        return ExchangeEnd::PortLost;
    // A cancel asked for meanwhile ends the operation before its next
    // request, also where every reply comes at once (the demo controller),
    // so no poll would go by to see it.
    if (host.CancelRequested())
        return ExchangeEnd::Cancelled;
    const bool repeatable = resend_ && cmd::IsRepeatable(command);
    // Counted before the send: a port that hears the reply while it sends
    // (the in-process controller answers at once) may have dropped it by then.
    const int dropsAtSend = port_->DropCount();
    if (!send())
        return ExchangeEnd::PortLost;
    return repeatable ? AwaitRepeatable(host, command, pollLimit, dropsAtSend, send)
                      : Await(host, command, pollLimit, dropsAtSend, send);
}

ExchangeResult Exchange::AwaitRepeatable(Host& host, std::uint8_t command, int pollLimit,
                                         int dropsAtSend, const std::function<bool()>& send) {
    RepeatableWait wait(command, dropsAtSend);
    for (int poll = 1; WithinLimit(poll, pollLimit); ++poll) {
        if (PortGone())
            return ExchangeEnd::PortLost;
        std::optional<Frame> frame = ReceiveOnce(kPollWaitMs);
        wait.Heard(frame);
        const bool replied = frame && frame->command == command;
        const bool answered = wait.AnswersQuestion(frame);
        CountPoll(replied || answered, &wait.drops);
        if (answered)
            return LeaveToDrain(command, wait.sends);
        if (replied) {
            if (const std::optional<LateReplies> late = wait.LateAnswers())
                late_ = late;
            return std::move(*frame);
        }
        PassOn(frame);
        if (wait.SilenceAfterLastSend()) {
            DropUnfinishedFrame(*port_, silentPolls_);
            if (!LastPoll(poll, pollLimit) && wait.ShouldAskWhetherThere(port_->DropCount()) &&
                !Ask(wait))
                return ExchangeEnd::PortLost;
        }
        if (wait.LastAnsweredDamaged(port_->DropCount()))
            return LeaveToDrain(command, wait.sends);
        if (wait.ResendDue(port_->DropCount())) {
            if (!Resend(host, wait, send))
                return ExchangeEnd::PortLost;
            continue;
        }
        if (PauseCancelled(host))
            return ExchangeEnd::Cancelled;
    }
    return ExchangeEnd::TimedOut;
}

bool Exchange::Resend(Host& host, RepeatableWait& wait, const std::function<bool()>& send) {
    ++resends_;
    host.Resending(++wait.sends, kMaxSends);
    // After the silence, bytes still without their delimiter are what is
    // left of a reply whose delimiter was damaged: they would spoil the
    // reply to this send.
    if (wait.emptyPolls >= kResendSilencePolls)
        DropUnfinishedFrame(*port_, silentPolls_);
    wait.Resent(port_->DropCount());
    // A request whose delimiter was damaged would swallow the next one at
    // the controller: end it first.
    return port_->SendDelimiter() && send();
}

ExchangeEnd Exchange::LeaveToDrain(std::uint8_t command, int copies) {
    late_ = LateReplies{command, copies, kLateReplyReceives};
    return ExchangeEnd::TimedOut;
}

bool Exchange::CountPoll(bool replied, int* drops) {
    const int now = port_->DropCount();
    const bool damaged = now != *drops;
    *drops = now;
    if (replied || damaged)
        silentPolls_ = 0;
    else
        ++silentPolls_;
    return damaged;
}

bool Exchange::LastPoll(int poll, int pollLimit) {
    return pollLimit != kNoPollLimit && poll >= pollLimit;
}

bool Exchange::AskWhetherThere() {
    // A request whose delimiter was damaged would swallow the question at
    // the controller: end it first.
    return port_->SendDelimiter() && Send(cmd::kIdentify, {});
}

bool Exchange::WithinLimit(int poll, int pollLimit) {
    wentSilent_ = pollLimit != kNoPollLimit && (poll > pollLimit || silentPolls_ >= pollLimit);
    return !wentSilent_;
}

void Exchange::PassOn(const std::optional<Frame>& frame) {
    if (frame && otherFrames_)
        otherFrames_(*frame);
}

bool Exchange::PauseCancelled(Host& host) {
    pauser_->Pause(kPollPauseMs);
    return host.CancelRequested();
}

bool Exchange::DrainLateReplies(std::uint8_t command) {
    while (late_ && late_->command == command) {
        if (PortGone())
            return false;
        std::optional<Frame> frame = ReceiveOnce(kPollWaitMs);
        if (!frame)
            continue;
        if (frame->command != command)
            PassOn(frame);
        else if (late_ && --late_->copies == 0)
            late_.reset();
    }
    return true;
}

ExchangeResult Exchange::AwaitReply(Host& host, std::uint8_t command, int pollLimit) {
    return Await(host, command, pollLimit, port_ ? port_->DropCount() : 0);
}

ExchangeResult Exchange::Await(Host& host, std::uint8_t command, int pollLimit, int dropsAtSend,
                               const std::function<bool()>& sendAgain) {
    answeredDamaged_ = false;
    OnceWait wait(aliveChecks_ && command != cmd::kIdentify, dropsAtSend);
    // A drop before the wait began (counted since the send) counts too.
    if (port_ && port_->DropCount() != dropsAtSend)
        wait.StartGrace();
    for (int poll = 1; WithinLimit(poll, pollLimit); ++poll) {
        if (PortGone())
            return ExchangeEnd::PortLost;
        std::optional<Frame> frame = ReceiveOnce(kPollWaitMs);
        // Replies are matched by code alone; a frame of another code is not
        // this reply, and goes to whoever handles such frames.
        if (frame && frame->command == command) {
            CountPoll(true, &wait.drops);
            return std::move(*frame);
        }
        if (wait.AnswersQuestion(frame)) {
            CountPoll(true, &wait.drops);
            if (!wait.ResendDue(static_cast<bool>(sendAgain)))
                return LeaveToDrain(command, 1);
            if (!ResendUntaken(host, wait, sendAgain))
                return ExchangeEnd::PortLost;
            continue;
        }
        wait.Heard(frame);
        if (wait.SilenceOver()) {
            port_->DropUnfinished();
            if (!LastPoll(poll, pollLimit) && wait.ShouldAskWhetherThere(port_->DropCount()) &&
                !Ask(wait))
                return ExchangeEnd::PortLost;
        }
        // A damaged frame: the question's answer, asked again, or the reply.
        if (CountPoll(false, &wait.drops) && wait.DamagedAnswersQuestion() && !Ask(wait))
            return ExchangeEnd::PortLost;
        PassOn(frame);
        if (wait.GraceOver()) {
            answeredDamaged_ = true;
            return ExchangeEnd::TimedOut;
        }
        if (PauseCancelled(host))
            return ExchangeEnd::Cancelled;
    }
    return ExchangeEnd::TimedOut;
}

bool Exchange::ResendUntaken(Host& host, OnceWait& wait, const std::function<bool()>& sendAgain) {
    ++resends_;
    wait.Resent();
    host.Resending(wait.sends, kMaxUntakenSends);
    // The lone delimiter ends what the controller collects of it.
    return port_->SendDelimiter() && sendAgain();
}

bool Exchange::Ask(RepeatableWait& wait) {
    if (!AskWhetherThere())
        return false;
    wait.askedAlive = true;
    return true;
}

bool Exchange::Ask(OnceWait& wait) {
    wait.Asking(port_->DropCount());
    return AskWhetherThere();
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
    std::optional<Frame> frame = port_->Receive(waitMs);
    // The late answers' window closes as the line is watched, whoever watches.
    if (late_ && --late_->receives < 0)
        late_.reset();
    return frame;
}

} // namespace kavel
