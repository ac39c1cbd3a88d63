#pragma once
// The controller's side of the link: takes request frames, answers them from
// its own state, and can misbehave in named ways a test switches on. Each
// command is one handler registered in a table by its code; adding a command
// is adding one handler unit (see SimHandlers.h).

#include "link/Frame.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace kavel {

// What the simulated controller stores.
struct SimState {
    std::uint16_t serial = 2587;
    // The bytes before the serial in the identification reply.
    std::array<std::uint8_t, 4> identPrefix{1, 2, 3, 4};
};

// Named ways to misbehave. All off by default.
struct SimFailures {
    std::set<std::uint8_t> noReplyTo; // commands left unanswered
    bool wrongProbeEcho = false;      // the probe reply carries another byte
    int stopAfterFrames = -1;         // answer only the first N frames received (-1: always)
    int garbleReplies = 0;            // corrupt the next N replies on the line (-1: all)
    bool lineNoise = false;           // stray bytes and a delimiter before each reply
};

class Simulator;
// A handler answers one request through sim.Reply(); it may also change
// sim.State(). Failure modes are applied around it, not inside it.
using SimHandler = std::function<void(Simulator& sim, const Frame& request)>;

class Simulator {
public:
    Simulator();

    // One request frame from the configurator; replies go to the outbox.
    void Receive(const Frame& request);
    // Oldest reply or unasked frame not yet taken.
    std::optional<Frame> TakeOutgoing();
    bool HasOutgoing() const { return !outbox_.empty(); }

    // For handlers: queue a reply (lead byte 0).
    void Reply(std::uint8_t command, const QByteArray& payload);
    // A frame the controller sends on its own (key read, DTMF, learned fob).
    void SendUnasked(std::uint8_t command, const QByteArray& payload);

    void Register(std::uint8_t command, SimHandler handler);
    bool Handles(std::uint8_t command) const { return handlers_.count(command) != 0; }

    SimState& State() { return state_; }
    SimFailures& Failures() { return failures_; }

    // Counters of what came over the wire.
    int ReceivedCount(std::uint8_t command) const;
    int ReceivedTotal() const { return total_; }
    void ResetCounters();

private:
    std::map<std::uint8_t, SimHandler> handlers_;
    std::map<std::uint8_t, int> received_;
    int total_ = 0;
    std::deque<Frame> outbox_;
    SimState state_;
    SimFailures failures_;
};

} // namespace kavel
