#pragma once
// Serving the simulator on its terminal until SIGINT or SIGTERM: requests
// in, replies and the frames the controller sends on its own out, at the
// pace of a real line when pacing is on, and a new terminal after a pulled
// cable.

#include "CommandLine.h"
#include "Terminal.h"

#include "sim/Simulator.h"

#include <memory>

namespace kavel::simprogram {

// Exit status when the system gives no pseudo-terminal.
inline constexpr int kExitNoTerminal = 1;

// SIGINT and SIGTERM end Serve's loop instead of the program.
void StopOnSignals();

// Serves on term, which is open. 0 once stopped by a signal, or when the
// line failed (said on stderr); kExitNoTerminal when no new terminal could be
// opened after a pulled cable.
int Serve(const std::shared_ptr<Simulator>& sim, Terminal& term, const PeriodicFrames& periodic);

} // namespace kavel::simprogram
