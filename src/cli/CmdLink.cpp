// Device link commands: ports, info.
#include "CliHost.h"
#include "Commands.h"

#include "image/Encoding.h"
#include "link/PortList.h"
#include "session/DeviceSession.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kavel::cli {

// Lists the serial ports in one of three forms: a JSON array of entries, one text line per entry
// with --long, or bare names. --long and --json cannot be combined. Names and entry texts pass
// through EscapeControls before they reach the terminal.
int RunPorts(const Invocation& call, Streams io) {
    if (!call.args.isEmpty())
        return UsageError(call, io, QStringLiteral("takes no arguments"));
    if (call.longList && call.json)
        return UsageError(call, io, QStringLiteral("--long and --json exclude each other"));
    if (call.json) {
        QJsonArray ports;
        for (const PortEntry& p : ListPorts())
            ports.append(PortEntryJson(p));
        io.out << QString::fromUtf8(QJsonDocument(ports).toJson(QJsonDocument::Indented));
    } else if (call.longList) {
        for (const PortEntry& p : ListPorts())
            io.out << EscapeControls(PortEntryText(p)) << "\n";
    } else {
        for (const QString& name : ListPortNames())
            io.out << EscapeControls(name) << "\n";
    }
    return kExitOk;
}

// Connects to --port and prints the serial from the identification reply. Exit 0 needs both a
// serial and a disconnect that adds no message.
int RunInfo(const Invocation& call, Streams io) {
    if (!call.args.isEmpty())
        return UsageError(call, io, QStringLiteral("takes no arguments"));
    CliHost host(io.err, call.verbose);
    host.SetSubject(call.port);
    DeviceSession session(call.env.makePort, *call.env.pauser);
    if (!session.Connect(call.port, host))
        return kExitFailed;
    // Connected without an identification reply: there is no serial to print.
    const QString serial = session.Link().SerialNumberText();
    if (!serial.isEmpty())
        io.out << "serial: " << EscapeControls(serial) << "\n";
    // The serial is flushed to stdout before disconnecting, so it is printed even when closing
    // then reports trouble and the run exits 1.
    io.out.flush();
    const bool identified = !serial.isEmpty();
    // The message count is taken just before Disconnect. Any message added afterwards means
    // closing went wrong, and that alone fails the run.
    const qsizetype shown = host.Messages().size();
    session.Disconnect(host);
    const bool closed = host.Messages().size() == shown;
    return identified && closed ? kExitOk : kExitFailed;
}

} // namespace kavel::cli
