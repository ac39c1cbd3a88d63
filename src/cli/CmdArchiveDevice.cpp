// archive diff and archive restore: an archived configuration compared with
// another, a project file or the controller, and written back.
#include "ArchiveCommands.h"

#include "CliHost.h"
#include "DeviceRun.h"

#include "project/Project.h"
#include "session/Operations.h"

#include "image/Encoding.h"

#include <QFileInfo>

namespace kavel::cli {

namespace {

// diff(1)'s status for trouble.
constexpr int kDiffTrouble = 2;

struct Side {
    ConfigImage image{};
    VoiceTableBlock voice{};
    bool hasVoice = false;
};

Side EntrySide(const ArchiveEntry& e) {
    return {ImageFromEntry(e.image), VoiceFromEntry(e.voice), !e.voice.isEmpty()};
}

// A comparison with bytes that cannot be vouched for would show settings
// nobody had: such an entry is named, not compared.
bool Comparable(const ArchiveEntry& e, Streams io) {
    if (const std::optional<QString> problem = RestoreProblem(e)) {
        io.err << "kavelctl archive: " << *problem << "\n";
        return false;
    }
    return true;
}

} // namespace

int ArchiveDiff(const Invocation& call, Streams io) {
    if (call.args.size() != 3)
        return UsageError(call, io,
                          QStringLiteral("archive diff needs an entry's ID and another ID, a "
                                         "project file or device"));
    const QString other = call.args[2];
    const bool device = other == QLatin1String(kDeviceSource);
    if (!device && !call.port.isEmpty())
        return UsageError(call, io, QStringLiteral("--port only with the side \"device\""));
    int status = kExitUsage;
    const auto key = ImageKeyOf(call, io, &status);
    if (!key)
        return status;
    std::unique_ptr<Archive> archive = OpenArchiveOf(call, io);
    if (!archive)
        return kDiffTrouble;
    const std::optional<ArchiveEntry> first = FindEntry(*archive, call.args[1], io);
    if (!first || !Comparable(*first, io))
        return kDiffTrouble;
    Side sides[2] = {EntrySide(*first), {}};
    if (device) {
        ProjectRead read;
        read.archive = call.archive.get();
        if (RunOnDevice(call, io, false, [&](Exchange& exchange, Host& host) {
                return ReadProject(exchange, host, read);
            }) != kExitOk)
            return kDiffTrouble;
        sides[1] = {read.image, read.voice, true};
    } else if (QFileInfo(other).isFile()) {
        // A project file, as diff opens it; it holds no voice table.
        CliHost host(io.err, call.verbose);
        host.SetSubject(other);
        DeviceSettings settings;
        if (!OpenProject(other, *key, sides[1].image, settings, host))
            return kDiffTrouble;
    } else {
        const std::optional<ArchiveEntry> second = FindEntry(*archive, other, io);
        if (!second || !Comparable(*second, io))
            return kDiffTrouble;
        sides[1] = EntrySide(*second);
    }
    const bool voices = sides[0].hasVoice && sides[1].hasVoice;
    return PrintDifferences(call, io,
                            CompareImages(sides[0].image, sides[1].image,
                                          voices ? &sides[0].voice : nullptr,
                                          voices ? &sides[1].voice : nullptr));
}

int ArchiveRestore(const Invocation& call, Streams io) {
    if (call.args.size() != 2)
        return UsageError(call, io, QStringLiteral("archive restore needs one entry's ID"));
    if (call.json)
        return UsageError(call, io, QStringLiteral("--json goes with archive ls and diff"));
    std::unique_ptr<Archive> archive = OpenArchiveOf(call, io);
    if (!archive)
        return kExitFailed;
    const std::optional<ArchiveEntry> entry = FindEntry(*archive, call.args[1], io);
    if (!entry)
        return kExitFailed;
    // Nothing unvouched goes to a controller: said before the port is opened.
    if (const std::optional<QString> problem = RestoreProblem(*entry)) {
        io.err << "kavelctl archive: " << *problem << "\n";
        return kExitFailed;
    }
    // The reading connection is let go: the operation archives through its own.
    archive.reset();
    // What is written comes from the archive, not from a project file.
    call.archive->SetProjectFile({});
    WriteCheck check;
    const LinkedStep step = [&](Exchange& exchange, Host& host, const LinkState& link) {
        if (!OtherControllerAllowed(call, host, entry->serial, link.serial,
                                    entry->id.left(kShortIdLength), kMsgRestoreOtherController))
            return false;
        return RestoreConfiguration(exchange, host, *entry, check, call.archive.get());
    };
    return RunOnDevice(call, io, false, step);
}

} // namespace kavel::cli
