// Device link commands: ports, info.
#include "CliHost.h"
#include "Commands.h"

#include "link/Connection.h"
#include "sim/DemoFramePort.h"

namespace kavel::cli {

int RunPorts(const Invocation& call, Streams io) {
    if (!call.args.isEmpty())
        return UsageError(call, io, QStringLiteral("takes no arguments"));
    for (const QString& name : ListPortNames())
        io.out << name << "\n";
    return kExitOk;
}

int RunInfo(const Invocation& call, Streams io) {
    if (!call.args.isEmpty())
        return UsageError(call, io, QStringLiteral("takes no arguments"));
    if (call.port.isEmpty())
        return UsageError(call, io, QStringLiteral("--port is required (see: kavelctl ports)"));
    CliHost host(io.err, call.verbose);
    host.SetSubject(call.port);
    Connection link(MakeFramePort);
    if (!link.Connect(call.port, host))
        return kExitFailed;
    // Connected without an identification reply: there is no serial to print.
    const bool identified = !link.SerialNumberText().isEmpty();
    if (identified)
        io.out << "serial: " << link.SerialNumberText() << "\n";
    io.out.flush();
    const qsizetype shown = host.Messages().size();
    link.Disconnect(host);
    const bool closed = host.Messages().size() == shown;
    return identified && closed ? kExitOk : kExitFailed;
}

} // namespace kavel::cli
