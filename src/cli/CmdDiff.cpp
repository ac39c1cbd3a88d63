// diff: two configurations compared setting by setting.
#include "CliHost.h"
#include "Commands.h"
#include "DeviceRun.h"

#include "project/Compare.h"
#include "project/Project.h"
#include "project/Transfer.h"
#include "session/Operations.h"

#include <QFileInfo>

namespace kavel::cli {

namespace {

// Exit statuses follow diff(1): 0 when nothing differs, 1 when something does, 2 when a side could
// not be read or the output could not be written.
constexpr int kDiffSame = 0;
constexpr int kDiffDifferent = 1;
constexpr int kDiffTrouble = 2;

// An argument equal to this string is read from the controller; any other argument is taken as a
// project file path.
const QString kDevice = QLatin1String(kDeviceSource);

// One side of the comparison: its image, and its voice table when it has one.
struct Side {
    ConfigImage image{};
    VoiceTableBlock voice{};
    bool hasVoice = false;
};

// Opens the project at path with the image key, keeping its image and discarding its device
// settings; with --voice, that table file is loaded into the same side and marks it as having a
// voice table. Returns false at the first failure.
bool LoadFile(const Invocation& call, Streams io, const QString& path, std::uint8_t key,
              Side& side) {
    CliHost host(io.err, call.verbose);
    host.SetSubject(path);
    DeviceSettings settings;
    if (!OpenProject(path, key, side.image, settings, host))
        return false;
    if (call.voice) {
        if (const auto error = LoadVoiceTableFile(*call.voice, side.voice)) {
            io.err << *error << "\n";
            return false;
        }
        side.hasVoice = true;
    }
    return true;
}

} // namespace

// Every argument check runs before the key is read, and both files are opened before any port, so
// a bad file ends the command without touching the controller.
int RunDiff(const Invocation& call, Streams io) {
    if (call.args.size() != 2)
        return UsageError(call, io, QStringLiteral("needs two sides: project files or device"));
    const bool deviceA = call.args[0] == kDevice;
    const bool deviceB = call.args[1] == kDevice;
    if (deviceA && deviceB)
        return UsageError(call, io, QStringLiteral("only one side can be the device"));
    if (!deviceA && !deviceB && call.voice)
        return UsageError(call, io,
                          QStringLiteral("--voice gives the voice table of the one project file "
                                         "compared with the device"));
    if (!deviceA && !deviceB && !call.port.isEmpty())
        return UsageError(call, io, QStringLiteral("--port only with the side \"device\""));
    int status = kExitUsage;
    const auto key = ImageKeyOf(call, io, &status);
    if (!key)
        return status;

    // The files are checked before the controller is asked.
    Side sides[2];
    for (int i = 0; i < 2; ++i)
        if (call.args[i] != kDevice && !LoadFile(call, io, call.args[i], *key, sides[i]))
            return kDiffTrouble;
    if (deviceA || deviceB) {
        Side& device = sides[deviceA ? 0 : 1];
        // Reading the controller always yields a voice table, so the device side always takes part
        // in the voice comparison.
        device.hasVoice = true;
        // What the controller sent is no project file's: the entry names none.
        ProjectRead read;
        read.archive = call.archive.get();
        const int status = RunOnDevice(call, io, false, [&](Exchange& exchange, Host& host) {
            return ReadProject(exchange, host, read);
        });
        device.image = read.image;
        device.voice = read.voice;
        if (status != kExitOk)
            return kDiffTrouble;
    }
    // Voice tables are compared only when both sides carry one: a file diffed against the device
    // without --voice gives two null pointers, and only the images are compared.
    const bool voices = sides[0].hasVoice && sides[1].hasVoice;
    return PrintDifferences(call, io,
                            CompareImages(sides[0].image, sides[1].image,
                                          voices ? &sides[0].voice : nullptr,
                                          voices ? &sides[1].voice : nullptr));
}

// Shared by diff and archive diff. The stream is flushed and its status checked so that a failed
// write, such as to a closed pipe, ends with 2 instead of 0 or 1; an empty list gives 0, a list of
// three gives 1.
int PrintDifferences(const Invocation& call, Streams io,
                     const std::vector<Difference>& differences) {
    if (call.json) {
        io.out << QString::fromUtf8(DifferencesJson(differences));
    } else {
        for (const Difference& d : differences)
            io.out << DifferenceLine(d) << "\n";
    }
    io.out.flush();
    if (io.out.status() != QTextStream::Ok) {
        io.err << "kavelctl " << call.command << ": writing to standard output failed\n";
        return kDiffTrouble;
    }
    return differences.empty() ? kDiffSame : kDiffDifferent;
}

} // namespace kavel::cli
