#include "DemoFramePort.h"

#include "link/SerialFramePort.h"

#include <algorithm>

namespace kavel {

DemoFramePort::DemoFramePort(std::shared_ptr<Simulator> sim, SimClock& clock)
    : sim_(sim), clock_(clock), line_(std::move(sim)) {}

bool DemoFramePort::Open(const QString&, int) {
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
    if (!open_)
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

std::optional<Frame> DemoFramePort::Receive(int waitMs) {
    if (!open_)
        return std::nullopt;
    const bool paced = sim_->Pacing().on;
    // Frames the controller sent on its own since the last call.
    QueueOutput(paced ? clock_.Now() : SimClock::TimePoint{});
    if (!paced) {
        // Nothing arrives later on its own, so there is nothing to wait for.
        for (const InFlight& piece : inFlight_)
            decoder_.Feed(piece.bytes);
        inFlight_.clear();
        return decoder_.TakeFrame();
    }
    const SimClock::TimePoint deadline = clock_.Now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const SimClock::TimePoint now = clock_.Now();
        while (!inFlight_.empty() && inFlight_.front().arrives <= now) {
            decoder_.Feed(inFlight_.front().bytes);
            inFlight_.pop_front();
        }
        if (decoder_.HasFrame())
            return decoder_.TakeFrame();
        if (inFlight_.empty() || inFlight_.front().arrives > deadline) {
            if (now < deadline)
                clock_.SleepUntil(deadline);
            return std::nullopt;
        }
        clock_.SleepUntil(inFlight_.front().arrives);
    }
}

std::shared_ptr<Simulator> DemoSimulator() {
    static const std::shared_ptr<Simulator> sim = [] {
        auto s = std::make_shared<Simulator>();
        LoadDemoState(s->State());
        return s;
    }();
    return sim;
}

std::unique_ptr<FramePort> MakeFramePort(const QString& portName) {
    if (portName == QLatin1String(kDemoPortName))
        return std::make_unique<DemoFramePort>(DemoSimulator());
    return MakeSerialFramePort(portName);
}

} // namespace kavel
