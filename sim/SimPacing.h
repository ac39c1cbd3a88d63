#pragma once
// The pace of a real 9600-baud line, for benchmarks that should measure what
// an installer would wait: 10 bit times per byte (8N1) in each direction, and
// a turnaround before the controller starts its answer.

#include "link/FramePort.h"

#include <chrono>

namespace kavel {

inline constexpr std::chrono::milliseconds kSimTurnaround{5};

struct SimPacing {
    bool on = false;
    std::chrono::nanoseconds byteTime = kByteTime;
    std::chrono::nanoseconds turnaround = kSimTurnaround;

    std::chrono::nanoseconds Bytes(long long count) const { return byteTime * count; }
};

// Time as a paced line sees it; tests put in a clock whose sleeps only move
// it on, so pacing is checked without waiting.
class SimClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;
    virtual ~SimClock() = default;
    virtual TimePoint Now() = 0;
    virtual void SleepUntil(TimePoint when) = 0;
};

// The steady clock and real sleeps.
SimClock& SteadySimClock();

} // namespace kavel
