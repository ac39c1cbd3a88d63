#pragma once
// Running one device operation from the command line.

#include "Commands.h"

#include "session/DeviceSession.h"

namespace kavel::cli {

// Connects to --port, runs the step as one device operation, disconnects.
// Done only when the step succeeded and nothing went wrong around it; the
// messages are already on stderr. assumeYes answers the step's questions.
int RunOnDevice(const Invocation& call, Streams io, bool assumeYes, const DeviceStep& step);

// A usage error (into *status) when --port is missing.
bool NeedsPort(const Invocation& call, Streams io, int* status);

} // namespace kavel::cli
