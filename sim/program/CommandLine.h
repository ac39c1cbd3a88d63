#pragma once
// kavel-sim's command line: every option with its help, read into the
// simulator's starting state, failure modes and live values.

#include "sim/Simulator.h"

#include <QStringList>
#include <QTextStream>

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

// Reads the command line (the program's name first) into sim and periodic.
// The exit status to end with when the program should not serve (0 after the
// help, printed on out; kExitUsage after a refused option, its message
// printed on err); nullopt to serve. Arguments and streams come from the
// caller, so tests read command lines without starting the program.
std::optional<int> ReadCommandLine(const QStringList& arguments, Simulator& sim,
                                   PeriodicFrames* periodic, QTextStream& out, QTextStream& err);

} // namespace kavel::simprogram
