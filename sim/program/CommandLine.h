#pragma once
// kavel-sim's command line: every option with its help, read into the
// simulator's starting state, failure modes and live values.

#include "sim/Simulator.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavel::simprogram {

// Exit status of a command line that cannot be served.
inline constexpr int kExitUsage = 2;

// Frames the controller sends on its own every period once serving starts
// (--key, --dtmf, --every); none when neither a key nor a DTMF byte is given.
struct PeriodicFrames {
    std::optional<KeyCodeBytes> key;
    std::vector<std::uint8_t> dtmf; // they take turns
    std::chrono::seconds every{};
};

// Reads the command line into sim and periodic. The exit status to end with
// when the program should not serve (0 after the help, kExitUsage after a
// refused option, its message printed on stderr); nullopt to serve.
std::optional<int> ReadCommandLine(QCoreApplication& app, Simulator& sim, PeriodicFrames* periodic);

} // namespace kavel::simprogram
