#pragma once
// Frame-level helpers of the simulator tests: a request in, the replies out.

#include "sim/Simulator.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kavel::test {

// Time that moves only when a test or a sleep moves it.
class FakeSimClock final : public SimClock {
public:
    TimePoint now = TimePoint{} + std::chrono::hours(1);
    TimePoint Now() override { return now; }
    void SleepUntil(TimePoint when) override { now = std::max(now, when); }
};

inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Every frame the simulator sends in answer to one request.
inline std::vector<Frame> Ask(Simulator& sim, std::uint8_t command, const QByteArray& payload) {
    sim.Receive(Frame{0, command, payload});
    std::vector<Frame> out;
    while (std::optional<Frame> f = sim.TakeOutgoing())
        out.push_back(*f);
    return out;
}

// The payload of the one reply of the request's code; an empty optional when
// there is no such reply (or more than one frame came).
inline std::optional<QByteArray> AskPayload(Simulator& sim, std::uint8_t command,
                                            const QByteArray& payload) {
    const std::vector<Frame> replies = Ask(sim, command, payload);
    if (replies.size() != 1 || replies[0].command != command)
        return std::nullopt;
    return replies[0].payload;
}

} // namespace kavel::test
