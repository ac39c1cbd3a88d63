// Project transfer commands: read, write.
#include "CliHost.h"
#include "Commands.h"
#include "DeviceRun.h"

#include "archive/Archive.h"
#include "files/LocalFile.h"
#include "image/Encoding.h"
#include "project/Project.h"
#include "project/Transfer.h"
#include "session/Operations.h"

#include <QFileInfo>

namespace kavel::cli {

namespace {

bool WriteVoiceText(const QString& path, const VoiceTableBlock& voice, Streams io) {
    if (const auto error = SaveFileWhole(path, VoiceTableToText(voice).toUtf8())) {
        io.err << *error << "\n";
        return false;
    }
    return true;
}

// The controller the project file was read from (or last written to), as
// the archive remembers it; empty when it does not (or there is none).
QString ProjectSerialInArchive(const Invocation& call, const QString& fileName,
                               const QByteArray& image) {
    if (!call.archive)
        return {};
    ArchiveOptions options;
    options.location = call.archiveLocation;
    options.cancelled = StopAsked(call);
    QString error;
    std::unique_ptr<Archive> archive = Archive::Open(options, &error);
    if (!archive)
        return {}; // the write's own record says what is wrong with it
    return archive->SerialOfProject(fileName, image).value;
}

} // namespace

int RunRead(const Invocation& call, Streams io) {
    if (!call.output || !call.args.isEmpty())
        return UsageError(call, io, QStringLiteral("needs -o FILE.kvd and no arguments"));
    int status = kExitUsage;
    const auto key = ImageKeyOf(call, io, &status);
    if (!key)
        return status;
    if (call.archive)
        call.archive->SetProjectFile(QFileInfo(*call.output).fileName());
    ProjectRead read;
    read.archive = call.archive.get();
    status = RunOnDevice(call, io, false, [&](Exchange& exchange, Host& host) {
        return ReadProject(exchange, host, read);
    });
    if (status != kExitOk)
        return status;
    const ConfigImage& image = read.image;
    const VoiceTableBlock& voice = read.voice;
    // The controller's bytes as they came: a backup, not the form's view of them.
    if (const auto error = SaveFileWhole(*call.output, ProjectFileBytes(image, *key))) {
        io.err << *error << "\n";
        return kExitFailed;
    }
    if (call.voiceOut && !WriteVoiceText(*call.voiceOut, voice, io))
        return kExitFailed;
    return kExitOk;
}

int RunWrite(const Invocation& call, Streams io) {
    if (call.args.size() != 1)
        return UsageError(call, io, QStringLiteral("needs one project file"));
    int status = kExitUsage;
    const auto key = ImageKeyOf(call, io, &status);
    if (!key)
        return status;
    // Every file is checked before anything is sent.
    CliHost host(io.err, call.verbose);
    host.SetSubject(call.args[0]);
    ConfigImage image{};
    DeviceSettings settings;
    if (!OpenProject(call.args[0], *key, image, settings, host))
        return kExitFailed;
    const QString readFrom =
        ProjectSerialInArchive(call, QFileInfo(call.args[0]).fileName(), WireImageBytes(image));
    if (const auto error = BuildImage(settings, image)) {
        io.err << call.args[0] << ": " << error->message << "\n";
        return kExitFailed;
    }
    VoiceTableBlock voice{};
    if (call.voice) {
        if (const auto error = LoadVoiceTableFile(*call.voice, voice)) {
            io.err << *error << "\n";
            return kExitFailed;
        }
    }
    // Without a table of its own, the write keeps the controller's.
    const std::optional<VoiceTableBlock> table = call.voice ? std::optional(voice) : std::nullopt;
    WriteCheck check;
    if (call.archive)
        call.archive->SetProjectFile(QFileInfo(call.args[0]).fileName());
    const LinkedStep step = [&](Exchange& exchange, Host& host, const LinkState& link) {
        if (!OtherControllerAllowed(call, host, readFrom, link.serial,
                                    QuoteInput(QFileInfo(call.args[0]).fileName()),
                                    kMsgWriteOtherController))
            return false;
        return WriteProject(exchange, host, image, table, call.verify ? &check : nullptr,
                            call.archive.get());
    };
    return RunOnDevice(call, io, false, step);
}

} // namespace kavel::cli
