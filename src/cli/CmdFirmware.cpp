// Firmware command: describe a firmware file, update the controller with it,
// or go on with an update of it that was cut off.
#include "CliHost.h"
#include "Commands.h"
#include "DeviceRun.h"

#include "firmware/FirmwareUpdate.h"
#include "session/Operations.h"

namespace kavel::cli {

int RunFirmware(const Invocation& call, Streams io) {
    if (call.args.size() != 1)
        return UsageError(call, io, QStringLiteral("needs one firmware file"));
    if (call.info && call.resume)
        return UsageError(call, io, QStringLiteral("--resume and --info do not go together"));
    // The file is checked before anything is sent, or any port opened.
    CliHost host(io.err, call.verbose);
    const QString& path = call.args[0];
    host.SetSubject(path);
    const std::optional<FirmwareFile> file = LoadFirmwareFile(path, host);
    if (!file)
        return kExitFailed;
    if (call.info) {
        io.out << DescribeFirmware(*file);
        return kExitOk;
    }
    FirmwareJournal journal(call.env.firmwareJournal);
    if (call.resume) {
        // Whether there is anything of this file to go on with is known
        // before connecting; whether it is this controller's, only after.
        const FirmwareJournal::Loaded loaded = journal.Load();
        std::optional<QString> refusal;
        if (!loaded.entry)
            refusal = NothingToResume(journal, loaded);
        else
            refusal = ResumeRefusal(*loaded.entry, MakeFirmwareJob(path, *file, {}));
        if (refusal) {
            host.ShowMessage(*refusal);
            return kExitFailed;
        }
    }
    return RunOnDevice(call, io, false,
                       [&](Exchange& exchange, Host& device, const LinkState& link) {
                           const FirmwareJob job = MakeFirmwareJob(path, *file, link.serial);
                           return RunFirmwareUpdate(exchange, device, job, journal, call.resume,
                                                    call.archive.get());
                       });
}

} // namespace kavel::cli
