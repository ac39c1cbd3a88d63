#pragma once
// Time on the line's own terms, for runs that must not wait on this machine:
// one clock shared by the link (its pauses) and the controller (its timers),
// moved on by every pause and by the whole wait of every receive that brings
// nothing. A run's figures then do not depend on the machine's speed.

#include "sim/DemoFramePort.h"
#include "sim/SimPacing.h"

#include "link/Exchange.h"
#include "link/FramePort.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace kavel {

struct LineTime final : Pauser, SimClock {
    long long ms = 0;
    void Pause(int waitMs) override { ms += waitMs; }
    TimePoint Now() override { return TimePoint{} + std::chrono::milliseconds(ms); }
    void SleepUntil(TimePoint when) override {
        ms = std::max(
            ms, static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch())
                        .count()));
    }
};

// The in-process controller's port on line time: a receive that brings no
// frame has waited its whole bound.
class LineTimedPort : public ForwardingFramePort {
public:
    LineTimedPort(std::shared_ptr<Simulator> sim, LineTime& time)
        : ForwardingFramePort(std::make_unique<DemoFramePort>(std::move(sim), time)), time_(time) {}
    std::optional<Frame> Receive(int waitMs) override {
        std::optional<Frame> frame = ForwardingFramePort::Receive(waitMs);
        if (!frame)
            time_.ms += waitMs;
        return frame;
    }

protected:
    LineTime& time_;
};

} // namespace kavel
