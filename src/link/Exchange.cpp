#include "Exchange.h"

#include "CommandCodes.h"

#include <QThread>

#include <algorithm>

namespace kavel {

void SleepPauser::Pause(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

Pauser& SystemPauser() {
    static SleepPauser pauser;
    return pauser;
}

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
    // Counted before the send: a port that hears the reply while it sends
    // (the in-process controller answers at once) may have dropped it by then.
    int dropsAtSend = port_->DropCount();
    if (!resend_ || !cmd::IsRepeatable(command))
        return send() ? Await(host, command, pollLimit, dropsAtSend, send) : ExchangeEnd::PortLost;

    if (!send())
        return ExchangeEnd::PortLost;
    int sends = 1;
    int emptyPolls = 0;
    int receivesSinceSend = 0;
    int receives = 0;
    int drops = dropsAtSend;
    bool askedAlive = false;
    for (int poll = 1; WithinLimit(poll, pollLimit); ++poll) {
        if (PortGone())
            return ExchangeEnd::PortLost;
        std::optional<Frame> frame = ReceiveOnce(kPollWaitMs);
        ++receivesSinceSend;
        ++receives;
        const bool replied = frame && frame->command == command;
        const bool answered = askedAlive && frame && frame->command == cmd::kIdentify;
        CountPoll(replied || answered, &drops);
        if (answered) {
            // The controller is there but did not answer any of the sends:
            // not a silent controller, so the step may be run again (RunStep)
            // without waiting out the limit first.
            late_ = LateReplies{command, sends, kLateReplyReceives};
            return ExchangeEnd::TimedOut;
        }
        if (replied) {
            // Answers to the earlier sends may still be on their way: none of
            // them may pass for the next request's reply. They come, if at
            // all, within a reply's time of the last send; a controller slower
            // than the window showed its pace with this very reply.
            const int window = std::max(kLateReplyReceives, receives + 1);
            if (sends > 1 && receivesSinceSend < window)
                late_ = LateReplies{command, sends - 1, window - receivesSinceSend};
            return std::move(*frame);
        }
        if (frame && otherFrames_)
            otherFrames_(*frame);
        emptyPolls = frame ? 0 : emptyPolls + 1;
        // After the last send, bytes still without their delimiter after the
        // silence are its answer, damaged: given up, they count as such.
        // Without them, the controller is asked whether it is there (see
        // kAliveCheckPolls), after each such silence.
        if (sends == kMaxSends && emptyPolls > 0 && emptyPolls % kResendSilencePolls == 0) {
            port_->DropUnfinished();
            if (!LastPoll(poll, pollLimit) && port_->DropCount() == dropsAtSend &&
                command != cmd::kIdentify) {
                if (!AskWhetherThere())
                    return ExchangeEnd::PortLost;
                askedAlive = true;
            }
        }
        if (sends == kMaxSends && port_->DropCount() != dropsAtSend) {
            // The last send was answered too, damaged: the controller is
            // there and nothing more will come for this request than what
            // is still on its way, which the next request of this code
            // waits out. Waiting out the poll limit would only lose time.
            late_ = LateReplies{command, sends, kLateReplyReceives};
            return ExchangeEnd::TimedOut;
        }
        if (sends < kMaxSends && ResendDue(dropsAtSend, emptyPolls)) {
            ++sends;
            ++resends_;
            host.Resending(sends, kMaxSends);
            // After the silence, bytes still without their delimiter are
            // what is left of a reply whose delimiter was damaged: they
            // would spoil the reply to this send.
            if (emptyPolls >= kResendSilencePolls)
                port_->DropUnfinished();
            drops = dropsAtSend = port_->DropCount();
            emptyPolls = 0;
            receivesSinceSend = 0;
            // A request whose delimiter was damaged would swallow the next
            // one at the controller: end it first.
            if (!port_->SendDelimiter() || !send())
                return ExchangeEnd::PortLost;
            continue;
        }
        pauser_->Pause(kPollPauseMs);
        host.ProcessEvents();
        if (host.CancelRequested())
            return ExchangeEnd::Cancelled;
    }
    return ExchangeEnd::TimedOut;
}

bool Exchange::ResendDue(int dropsAtSend, int emptyPolls) const {
    return port_->DropCount() != dropsAtSend || emptyPolls >= kResendSilencePolls;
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

bool Exchange::DrainLateReplies(std::uint8_t command) {
    while (late_ && late_->command == command) {
        if (PortGone())
            return false;
        std::optional<Frame> frame = ReceiveOnce(kPollWaitMs);
        if (!frame)
            continue;
        if (frame->command != command) {
            if (otherFrames_)
                otherFrames_(*frame);
        } else if (late_ && --late_->copies == 0) {
            late_.reset();
        }
    }
    return true;
}

ExchangeResult Exchange::AwaitReply(Host& host, std::uint8_t command, int pollLimit) {
    return Await(host, command, pollLimit, port_ ? port_->DropCount() : 0);
}

ExchangeResult Exchange::Await(Host& host, std::uint8_t command, int pollLimit, int dropsAtSend,
                               const std::function<bool()>& sendAgain) {
    answeredDamaged_ = false;
    int drops = dropsAtSend;
    int emptyPolls = 0;
    int sends = 1;
    // Polls left after a damaged frame came; none came while it is empty.
    std::optional<int> grace;
    // A drop before the wait began (counted since the send) counts too.
    if (port_ && port_->DropCount() != dropsAtSend)
        grace = kDamagedReplyGracePolls;
    const bool aliveChecks = aliveChecks_ && command != cmd::kIdentify;
    // Questions sent since the request last went, the drop count when the
    // first went, and whether its answer came damaged (asked once more).
    int asked = 0;
    int dropsAtAsk = dropsAtSend;
    bool askedAgain = false;
    const auto ask = [&] {
        if (asked++ == 0)
            dropsAtAsk = port_->DropCount();
        return AskWhetherThere();
    };
    for (int poll = 1; WithinLimit(poll, pollLimit); ++poll) {
        if (PortGone())
            return ExchangeEnd::PortLost;
        std::optional<Frame> frame = ReceiveOnce(kPollWaitMs);
        // Replies are matched by code alone; a frame of another code is not
        // this reply, and goes to whoever handles such frames.
        const bool replied = frame && frame->command == command;
        if (replied) {
            CountPoll(true, &drops);
            return std::move(*frame);
        }
        if (asked > 0 && frame && frame->command == cmd::kIdentify) {
            // The controller is there and answers, but not this request.
            CountPoll(true, &drops);
            // Nothing came for it: it never arrived whole. Only when the
            // first question was answered at once (whole, or damaged and
            // then whole), though: a controller that left one unanswered was
            // silent a while, as one that restarts, and may have forgotten
            // what the sequence set up (its open file).
            const bool neverTaken =
                dropsAtAsk == dropsAtSend && (asked == 1 || (askedAgain && asked == 2));
            asked = 0;
            askedAgain = false;
            if (neverTaken && sendAgain && sends < kMaxUntakenSends) {
                // The lone delimiter ends what the controller collects of it.
                ++sends;
                ++resends_;
                host.Resending(sends, kMaxUntakenSends);
                if (!port_->SendDelimiter() || !sendAgain())
                    return ExchangeEnd::PortLost;
                emptyPolls = 0;
                continue;
            }
            // Should its reply still come, the next request of its code
            // drops it first.
            late_ = LateReplies{command, 1, kLateReplyReceives};
            return ExchangeEnd::TimedOut;
        }
        emptyPolls = frame ? 0 : emptyPolls + 1;
        if (emptyPolls > 0 && emptyPolls % kAliveCheckPolls == 0) {
            // Bytes still without their delimiter after this silence are a
            // reply whose delimiter was damaged: giving them up counts as
            // the damaged frame it was.
            port_->DropUnfinished();
            // Not on the last poll: no answer could be heard.
            if (aliveChecks && !LastPoll(poll, pollLimit) && port_->DropCount() == drops &&
                !grace && !ask())
                return ExchangeEnd::PortLost;
        }
        if (CountPoll(false, &drops)) {
            // The first damaged frame after a silence that ended in a
            // question is its answer, most likely: the request had its
            // second of silence. Asked again, not taken for the reply.
            if (asked == 1 && !askedAgain && dropsAtAsk == dropsAtSend) {
                askedAgain = true;
                if (!ask())
                    return ExchangeEnd::PortLost;
            } else if (!grace) {
                grace = kDamagedReplyGracePolls;
            }
        }
        if (frame && otherFrames_)
            otherFrames_(*frame);
        if (grace && (*grace)-- == 0) {
            answeredDamaged_ = true;
            return ExchangeEnd::TimedOut;
        }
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
    std::optional<Frame> frame = port_->Receive(waitMs);
    // The late answers' window closes as the line is watched, whoever watches.
    if (late_ && --late_->receives < 0)
        late_.reset();
    return frame;
}

} // namespace kavel
