/*
 * Keeps time-stamped levels in a fixed ring: Add appends until it holds kCapacity samples, then
 * overwrites the oldest, so reading from head_ always runs oldest first.
 */
#include "TrendBuffer.h"

#include <chrono>

namespace kavel {

TrendClock SteadyTrendClock() {
    return [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
}

TrendBuffer::TrendBuffer(TrendClock clock) : clock_(std::move(clock)) {}

void TrendBuffer::Add(int value) {
    const TrendSample sample{clock_(), value};
    if (size_ < kCapacity) {
        ring_[static_cast<std::size_t>((head_ + size_) % kCapacity)] = sample;
        ++size_;
        return;
    }
    // Full ring: head_'s slot holds the oldest; after overwriting it, head_ advances and size_
    // stays at 300.
    ring_[static_cast<std::size_t>(head_)] = sample;
    head_ = (head_ + 1) % kCapacity;
}

void TrendBuffer::Clear() {
    head_ = 0;
    size_ = 0;
}

bool TrendBuffer::HasRecent(std::int64_t now) const {
    return size_ > 0 && now - LatestAt() <= kSpanMs;
}

std::int64_t TrendBuffer::LatestAt() const {
    // The newest sits just before head_ once full, e.g. head_ 5, size_ 300 gives slot 4.
    return size_ == 0 ? 0 : ring_[static_cast<std::size_t>((head_ + size_ - 1) % kCapacity)].atMs;
}

} // namespace kavel
