// Project file commands: new, export, import.
#include "CliHost.h"
#include "Commands.h"

#include "files/LocalFile.h"
#include "image/Encoding.h"
#include "image/SettingsJson.h"
#include "project/Project.h"

#include <optional>

namespace kavel::cli {

namespace {

// A list of errors stops here, so one bad file does not flood the terminal.
constexpr qsizetype kErrorsShown = 20;

// "-" as a QString, for comparing against output paths.
QString StandardOutput() {
    return QLatin1String(kStandardOutput);
}

// Prints at most kErrorsShown lines, each prefixed with the subject and the kind, which is either
// empty or "warning: ". For example, 25 lines print 20, then "... and 5 more".
void PrintList(Streams io, const QString& subject, const QString& kind, const QStringList& lines) {
    for (qsizetype i = 0; i < lines.size() && i < kErrorsShown; ++i)
        io.err << subject << ": " << kind << lines[i] << "\n";
    if (lines.size() > kErrorsShown)
        io.err << subject << ": ... and " << lines.size() - kErrorsShown << " more\n";
}

} // namespace

// --image-key when given (a usage error when it does not parse), else the
// setting, else the default key. nullopt when the run must stop; *status
// then says how.
std::optional<std::uint8_t> ImageKeyOf(const Invocation& call, Streams io, int* status) {
    // An explicit --image-key wins. If it does not parse, that is a usage error (exit 2). A bad
    // configured setting instead exits 1, because the command line itself was fine.
    if (call.imageKey) {
        if (const auto key = ParseImageKey(*call.imageKey))
            return key;
        *status =
            UsageError(call, io,
                       QStringLiteral("--image-key must be 0-255 (decimal or 0x hex), not '%1'")
                           .arg(QuoteInput(*call.imageKey)));
        return std::nullopt;
    }
    QString bad;
    if (const auto key = ConfiguredImageKey(&bad))
        return key;
    io.err << "kavelctl: the setting " << kImageKeySetting << " = '" << QuoteInput(bad)
           << "' is not an image key 0-255; give --image-key\n";
    *status = kExitFailed;
    return std::nullopt;
}

// Writes a fresh project to the -o file; standard output is refused. The voice table that
// NewProject fills is not saved, since SaveProject takes none.
int RunNew(const Invocation& call, Streams io) {
    if (!call.output || !call.args.isEmpty())
        return UsageError(call, io, QStringLiteral("needs -o FILE.kvd and no arguments"));
    if (*call.output == StandardOutput())
        return UsageError(call, io, QStringLiteral("a project file goes to a file, not to -"));
    // Preset to usage, but every path on which ImageKeyOf returns nullopt overwrites it.
    int status = kExitUsage;
    const auto key = ImageKeyOf(call, io, &status);
    if (!key)
        return status;
    ConfigImage image{};
    VoiceTableBlock voice{};
    DeviceSettings settings;
    NewProject(image, voice, settings);
    CliHost host(io.err, call.verbose);
    host.SetSubject(*call.output);
    return SaveProject(*call.output, *key, settings, image, host) ? kExitOk : kExitFailed;
}

// Opens the project with the image key, converts its settings to JSON, and writes that to the -o
// file. Without -o, or with "-", it goes to stdout.
int RunExport(const Invocation& call, Streams io) {
    if (call.args.size() != 1)
        return UsageError(call, io, QStringLiteral("needs one project file"));
    const QString input = call.args[0];
    const QString output = call.output.value_or(StandardOutput());
    int status = kExitUsage;
    const auto key = ImageKeyOf(call, io, &status);
    if (!key)
        return status;
    ConfigImage image{};
    DeviceSettings settings;
    CliHost host(io.err, call.verbose);
    host.SetSubject(input);
    if (!OpenProject(input, *key, image, settings, host))
        return kExitFailed;
    const QString json = SettingsToJson(settings);
    if (output != StandardOutput()) {
        if (const auto error = SaveFileWhole(output, json.toUtf8())) {
            io.err << *error << "\n";
            return kExitFailed;
        }
        return kExitOk;
    }
    io.out << json;
    io.out.flush();
    // Checked after the flush so that a closed pipe or full disk exits 1 instead of passing
    // silently.
    if (io.out.status() != QTextStream::Ok) {
        io.err << "kavelctl export: writing to standard output failed\n";
        return kExitFailed;
    }
    return kExitOk;
}

// Reads the JSON file (capped at kMaxSettingsJsonBytes) and applies it onto settings taken from
// --base, or from a new project when there is no --base. The result is saved to -o.
int RunImport(const Invocation& call, Streams io) {
    if (call.args.size() != 1 || !call.output)
        return UsageError(call, io, QStringLiteral("needs one JSON file and -o FILE.kvd"));
    const QString input = call.args[0];
    const QString output = *call.output;
    if (output == StandardOutput())
        return UsageError(call, io, QStringLiteral("a project file goes to a file, not to -"));
    int status = kExitUsage;
    const auto key = ImageKeyOf(call, io, &status);
    if (!key)
        return status;

    QByteArray json;
    if (const auto error = ReadRegularFile(input, kMaxSettingsJsonBytes, &json)) {
        io.err << *error << "\n";
        return kExitFailed;
    }
    ConfigImage image{};
    DeviceSettings settings;
    CliHost host(io.err, call.verbose);
    if (call.base) {
        host.SetSubject(*call.base);
        if (!OpenProject(*call.base, *key, image, settings, host))
            return kExitFailed;
    } else {
        VoiceTableBlock voice{};
        NewProject(image, voice, settings);
    }
    const JsonImport result = ImportSettingsJson(json, settings);
    // Any error stops the run before the output is touched. Warnings below are printed but do not
    // prevent the save.
    if (!result.errors.isEmpty()) {
        PrintList(io, input, QString(), result.errors);
        return kExitFailed;
    }
    PrintList(io, input, QStringLiteral("warning: "), result.warnings);
    // Switched to the output path so that the save's messages name the file being written, not the
    // --base file.
    host.SetSubject(output);
    return SaveProject(output, *key, settings, image, host) ? kExitOk : kExitFailed;
}

} // namespace kavel::cli
