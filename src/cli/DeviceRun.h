#pragma once
// Running one device operation from the command line.

#include "Commands.h"

#include "session/DeviceSession.h"

namespace kavel::cli {

// Connects to --port, runs the step as one device operation, disconnects.
// Done only when the step succeeded and nothing went wrong around it; the
// messages are already on stderr. assumeYes answers the step's questions.
int RunOnDevice(const Invocation& call, Streams io, bool assumeYes, const DeviceStep& step);

// The same for a step that needs to know which controller it talks to (the
// link as connecting left it: its serial).
using LinkedStep = std::function<bool(Exchange& exchange, Host& host, const LinkState& link)>;
int RunOnDevice(const Invocation& call, Streams io, bool assumeYes, const LinkedStep& step);

} // namespace kavel::cli
