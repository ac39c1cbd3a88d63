#pragma once
// The last minute of one input's level as the status poll reports it: a fixed
// ring of time-stamped samples, no allocation after construction. GUI-free;
// the time comes from an injected clock, so tests step it by hand.

#include <array>
#include <cstdint>
#include <functional>

namespace kavel {

// Milliseconds on a clock that never goes back; only differences count.
using TrendClock = std::function<std::int64_t()>;
// The process's steady clock.
TrendClock SteadyTrendClock();

struct TrendSample {
    std::int64_t atMs = 0;
    int value = 0;
};

class TrendBuffer {
public:
    // A minute of 200 ms polls.
    static constexpr int kCapacity = 300;
    static constexpr std::int64_t kSpanMs = 60'000;
    // Consecutive samples further apart than this are not joined: the poll
    // was paused or replies did not come.
    static constexpr std::int64_t kGapMs = 1'000;

    explicit TrendBuffer(TrendClock clock = SteadyTrendClock());

    // Records a value at the clock's present time. When the ring is full the
    // oldest sample goes.
    void Add(int value);
    void Clear();
    void SetClock(TrendClock clock) { clock_ = std::move(clock); }
    std::int64_t Now() const { return clock_(); }

    // Samples held, the ones older than a minute included.
    int Size() const { return size_; }
    // Whether a sample of the minute before now is held.
    bool HasRecent(std::int64_t now) const;
    // The time of the newest sample; meaningless when empty.
    std::int64_t LatestAt() const;

    // Calls visit(sample, joined) for each sample of the minute before now,
    // oldest first; joined is false where a line from the previous shown
    // sample would bridge a gap (and for the first one).
    template <typename Visit> void ForEachRecent(std::int64_t now, Visit&& visit) const {
        bool havePrevious = false;
        std::int64_t previousAt = 0;
        for (int i = 0; i < size_; ++i) {
            const TrendSample& s = ring_[static_cast<std::size_t>((head_ + i) % kCapacity)];
            if (now - s.atMs > kSpanMs || s.atMs > now)
                continue;
            const bool joined = havePrevious && s.atMs - previousAt <= kGapMs;
            visit(s, joined);
            havePrevious = true;
            previousAt = s.atMs;
        }
    }

private:
    TrendClock clock_;
    std::array<TrendSample, kCapacity> ring_{};
    int head_ = 0; // the oldest sample
    int size_ = 0;
};

} // namespace kavel
