// Device commands share one way to reach the controller.
#include "DeviceRun.h"

#include "CliHost.h"

#include "link/Connection.h"
#include "sim/DemoFramePort.h"

#include <unistd.h>

namespace kavel::cli {

// Connects, runs the step as one device operation, disconnects. Done only
// when the step succeeded and nothing went wrong around it; the messages
// are already on stderr.
int RunOnDevice(const Invocation& call, Streams io, bool assumeYes, const DeviceStep& step) {
    CliHost host(io.err, call.verbose, assumeYes);
    host.SetSubject(call.port);
    host.SetShowProgress(::isatty(STDERR_FILENO) == 1);
    Connection link(MakeFramePort);
    if (!link.Connect(call.port, host))
        return kExitFailed;
    // A controller that did not identify itself may still serve its disk.
    const qsizetype before = host.Messages().size();
    bool done = false;
    {
        DeviceOperation operation(link, host);
        done = operation && step(operation.GetExchange(), host);
    }
    host.EndProgress();
    const qsizetype shown = host.Messages().size();
    link.Disconnect(host);
    return done && shown == before && host.Messages().size() == shown ? kExitOk : kExitFailed;
}

bool NeedsPort(const Invocation& call, Streams io, int* status) {
    if (!call.port.isEmpty())
        return false;
    *status = UsageError(call, io, QStringLiteral("--port is required (see: kavelctl ports)"));
    return true;
}

} // namespace kavel::cli
