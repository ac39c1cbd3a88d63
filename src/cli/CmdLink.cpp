// Device link commands: ports, info.
#include "CliHost.h"
#include "Commands.h"

#include "link/Connection.h"
#include "sim/DemoFramePort.h"

namespace kavel::cli {

int RunPorts(const QStringList&, const GlobalOptions&, Streams io) {
    for (const QString& name : ListPortNames())
        io.out << name << "\n";
    return kExitOk;
}

int RunInfo(const QStringList& args, const GlobalOptions& options, Streams io) {
    if (args.size() > 1) {
        io.err << "kavelctl info: takes no arguments\n";
        return kExitUsage;
    }
    if (options.port.isEmpty()) {
        io.err << "kavelctl info: --port is required (see: kavelctl ports)\n";
        return kExitUsage;
    }
    CliHost host(io.err);
    Connection link(MakeFramePort);
    if (!link.Connect(options.port, host))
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
