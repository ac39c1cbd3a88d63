// Device link commands: ports, info.
#include "CliHost.h"
#include "Commands.h"

#include "link/Connection.h"
#include "sim/DemoFramePort.h"

#include <QCommandLineParser>

namespace kavel::cli {

int RunPorts(const QStringList& args, const GlobalOptions&, Streams io) {
    QCommandLineParser parser;
    if (const auto status = ParseCommandArgs(parser, args, io))
        return *status;
    if (!parser.positionalArguments().isEmpty()) {
        io.err << "kavelctl ports: takes no arguments\n";
        return kExitUsage;
    }
    for (const QString& name : ListPortNames())
        io.out << name << "\n";
    return kExitOk;
}

int RunInfo(const QStringList& args, const GlobalOptions& options, Streams io) {
    QCommandLineParser parser;
    if (const auto status = ParseCommandArgs(parser, args, io))
        return *status;
    if (!parser.positionalArguments().isEmpty()) {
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
