// Device commands share one way to reach the controller: the session both
// front ends run, here inline on the command's own thread.
#include "DeviceRun.h"

#include "CliHost.h"

#include "files/LocalFile.h"

namespace kavel::cli {

int RunOnDevice(const Invocation& call, Streams io, bool assumeYes, const DeviceStep& step) {
    return RunOnDevice(
        call, io, assumeYes,
        [&step](Exchange& exchange, Host& host, const LinkState&) { return step(exchange, host); });
}

int RunOnDevice(const Invocation& call, Streams io, bool assumeYes, const LinkedStep& step) {
    // Every output is looked at before the controller is: a folder given for
    // a file must not cost a minute's read and then fail.
    for (const QString& output : OutputFiles(call)) {
        if (const auto problem = OutputProblem(output)) {
            io.err << *problem << "\n";
            return kExitFailed;
        }
    }
    CliHost host(io.err, call.verbose, assumeYes);
    host.SetSubject(call.port);
    host.SetShowProgress(call.env.showProgress);
    host.SetInterrupt(call.env.interrupted);
    DeviceSession session(call.env.makePort, *call.env.pauser);
    if (!session.Connect(call.port, host))
        return kExitFailed;
    // A controller that did not identify itself may still serve its disk.
    const LinkState link = session.Link().State();
    if (call.archive)
        call.archive->SetSerial(link.serial);
    const Outcome end = session.Run(
        host, [&](Exchange& exchange, Host& device) { return step(exchange, device, link); });
    host.EndProgress();
    // Stopped after the controller's part was done (while the archive kept
    // it): the controller's result is said as it was.
    if (end == Outcome::Done && call.env.interrupted && call.env.interrupted() != 0)
        io.err << call.port << ": "
               << QStringLiteral("операция с устройством выполнена; прервано только сохранение в "
                                 "архив (запись ждёт в очереди архива)")
               << "\n";
    const qsizetype shown = host.Messages().size();
    session.Disconnect(host);
    return end == Outcome::Done && host.Messages().size() == shown ? kExitOk : kExitFailed;
}

bool OtherControllerAllowed(const Invocation& call, Host& host, const QString& from,
                            const QString& to, const QString& what, const QString& message) {
    if (from.isEmpty() || to.isEmpty() || from == to || call.otherDevice)
        return true;
    host.ShowMessage(message.arg(from, to, what));
    return false;
}

} // namespace kavel::cli
