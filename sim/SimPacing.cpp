/*
 * Supplies the real-time SimClock: the steady clock's time and real sleeps, one shared instance
 * built on first use.
 */
#include "SimPacing.h"

#include <thread>

namespace kavel {

namespace {

class SteadyClock final : public SimClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void SleepUntil(TimePoint when) override { std::this_thread::sleep_until(when); }
};

} // namespace

SimClock& SteadySimClock() {
    static SteadyClock clock;
    return clock;
}

} // namespace kavel
