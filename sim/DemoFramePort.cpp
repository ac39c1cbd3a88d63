#include "DemoFramePort.h"

#include "link/SerialFramePort.h"

#include <algorithm>

namespace kavel {

DemoFramePort::DemoFramePort(std::shared_ptr<Simulator> sim, SimClock& clock)
    : sim_(sim), clock_(clock), line_(std::move(sim)) {}

bool DemoFramePort::Open(const QString&, int) {
    // Whoever opens the port again has put the cable back.
    if (sim_->CablePulled())
        sim_->PlugCableBack();
    // Like a serial port opening with cleared buffers.
    line_.TakeOutput();
    inFlight_.clear();
    decoder_.Reset();
    open_ = true;
    return true;
}

bool DemoFramePort::Close() {
    if (!open_)
        return false;
    open_ = false;
    return true;
}

void DemoFramePort::QueueOutput(SimClock::TimePoint start) {
    const QByteArray out = line_.TakeOutput();
    if (out.isEmpty())
        return;
    const SimPacing& pace = sim_->Pacing();
    if (!pace.on) {
        decoder_.Feed(out);
        return;
    }
    // Each delimited piece arrives when its last byte is through.
    SimClock::TimePoint at = std::max(start, fromDeviceFree_);
    qsizetype from = 0;
    while (from < out.size()) {
        qsizetype end = out.indexOf(kDelimiter, from);
        end = end < 0 ? out.size() : end + 1;
        at += std::chrono::duration_cast<SimClock::Duration>(pace.Bytes(end - from));
        inFlight_.push_back(InFlight{at, out.mid(from, end - from)});
        from = end;
    }
    fromDeviceFree_ = at;
}

bool DemoFramePort::Send(const Frame& frame) {
    if (!open_ || sim_->CablePulled())
        return false;
    const QByteArray wire = EncodeFrame(frame);
    const SimPacing& pace = sim_->Pacing();
    SimClock::TimePoint answerFrom{};
    if (pace.on) {
        // The request is in when its last byte is; the controller answers
        // after its turnaround.
        toDeviceFree_ = std::max(clock_.Now(), toDeviceFree_) +
                        std::chrono::duration_cast<SimClock::Duration>(pace.Bytes(wire.size()));
        answerFrom =
            toDeviceFree_ + std::chrono::duration_cast<SimClock::Duration>(pace.turnaround);
    }
    line_.Feed(wire);
    QueueOutput(answerFrom);
    return true;
}

bool DemoFramePort::SendDelimiter() {
    if (!open_ || sim_->CablePulled())
        return false;
    const SimPacing& pace = sim_->Pacing();
    if (pace.on)
        toDeviceFree_ = std::max(clock_.Now(), toDeviceFree_) +
                        std::chrono::duration_cast<SimClock::Duration>(pace.Bytes(1));
    line_.Feed(QByteArray(1, kDelimiter));
    return true;
}

void DemoFramePort::DropUnfinished() {
    if (!open_)
        return;
    // Bytes through by now are part of what is given up.
    const bool paced = sim_->Pacing().on;
    const SimClock::TimePoint now = clock_.Now();
    while (!inFlight_.empty() && (!paced || inFlight_.front().arrives <= now)) {
        decoder_.Feed(inFlight_.front().bytes);
        inFlight_.pop_front();
    }
    decoder_.DropUnfinished();
}

std::optional<Frame> DemoFramePort::Receive(int waitMs) {
    if (!open_ || sim_->CablePulled())
        return std::nullopt;
    const bool paced = sim_->Pacing().on;
    // The controller's timers count on this port's clock only when they share
    // it; otherwise its frames are taken as they fall due, without waiting.
    const bool sameClock = &sim_->Clock() == &clock_;
    const SimClock::TimePoint deadline = clock_.Now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const SimClock::TimePoint now = clock_.Now();
        // Frames the controller sent on its own since the last look, those
        // its timers made due by now included.
        QueueOutput(paced ? now : SimClock::TimePoint{});
        if (!paced) {
            // Unpaced bytes arrive at once.
            for (const InFlight& piece : inFlight_)
                decoder_.Feed(piece.bytes);
            inFlight_.clear();
        }
        while (!inFlight_.empty() && inFlight_.front().arrives <= now) {
            decoder_.Feed(inFlight_.front().bytes);
            inFlight_.pop_front();
        }
        if (decoder_.HasFrame())
            return decoder_.TakeFrame();
        // The next moment something can arrive: a piece on the line, or a
        // frame the controller's timer will send.
        std::optional<SimClock::TimePoint> next;
        if (!inFlight_.empty())
            next = inFlight_.front().arrives;
        if (const std::optional<SimClock::TimePoint> due =
                sameClock ? sim_->NextDue() : std::nullopt)
            next = next ? std::min(*next, *due) : *due;
        if (!next || *next > deadline) {
            // A paced line waits out its bound like a serial port; unpaced,
            // nothing is on its way, so there is nothing to wait for.
            if (paced && now < deadline)
                clock_.SleepUntil(deadline);
            return std::nullopt;
        }
        clock_.SleepUntil(std::max(*next, now));
    }
}

std::shared_ptr<Simulator> DemoSimulator() {
    static const std::shared_ptr<Simulator> sim = [] {
        auto s = std::make_shared<Simulator>();
        LoadDemoState(s->State());
        // No one stands at the demo's reader: a key is held as soon as the
        // configurator has been quiet for a second, which it is while its
        // add-key dialog waits (it stops polling then). The learned fob comes
        // after the simulator's usual few seconds.
        s->State().live.keyWhenQuietFor = std::chrono::seconds(1);
        return s;
    }();
    return sim;
}

std::unique_ptr<FramePort> MakeFramePort(const QString& portName) {
    static const PortFactory ports =
        ProgramPortFactory([] { return std::make_unique<DemoFramePort>(DemoSimulator()); });
    return ports(portName);
}

} // namespace kavel
