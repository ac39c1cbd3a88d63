// Firmware command: describe a firmware file, or update the controller with it.
#include "CliHost.h"
#include "Commands.h"
#include "DeviceRun.h"

#include "firmware/FirmwareUpdate.h"

namespace kavel::cli {

int RunFirmware(const Invocation& call, Streams io) {
    if (call.args.size() != 1)
        return UsageError(call, io, QStringLiteral("needs one firmware file"));
    int status = kExitUsage;
    if (!call.info && NeedsPort(call, io, &status))
        return status;
    // The file is checked before anything is sent, or any port opened.
    CliHost host(io.err, call.verbose);
    host.SetSubject(call.args[0]);
    const std::optional<FirmwareFile> file = LoadFirmwareFile(call.args[0], host);
    if (!file)
        return kExitFailed;
    if (call.info) {
        io.out << DescribeFirmware(*file);
        return kExitOk;
    }
    return RunOnDevice(call, io, false, [&](Exchange& exchange, Host& device) {
        return UpdateFirmware(exchange, device, *file);
    });
}

} // namespace kavel::cli
