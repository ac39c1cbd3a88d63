/*
 * Parses kavelctl's command line and runs one command. A table of commands gives each its usage,
 * summary, allowed options, runner and optional port test, and the help texts are built from it
 * and the shared option list. RunCli parses with Qt's parser, answers --help and --version, checks
 * that each option given applies and has a value, and fills an Invocation. It then resolves the
 * archive location, protects the archive's files and refuses clashing files before the port check
 * and the run. After the run it reports entries left in the archive's outbox, and when a signal
 * stopped the command it replaces the command's status with one derived from the signal.
 */
#include "CliOptions.h"
#include "Commands.h"
#include "Interrupt.h"

#include "common/Platform.h"
#include "common/Version.h"
#include "files/LocalFile.h"
#include "firmware/FirmwareJournal.h"
#include "image/Encoding.h"
#include "monitor/Monitor.h"
#include "sim/DemoFramePort.h"

#include "archive/Archive.h"

#include <QCommandLineParser>

#include <algorithm>
#include <array>
#include <csignal>

namespace kavel::cli {

namespace {

// The port needs of the commands that talk to the controller, beside the
// table that names them.
bool AlwaysNeedsPort(const Invocation&) {
    // The port test of commands that talk to the controller on every run.
    return true;
}

// A configuration named "device" (diff, report) is the controller's.
bool NeedsPortForDevice(const Invocation& call) {
    // Any argument equal to kDeviceSource counts, so either side of a diff may be the controller.
    return call.args.contains(QLatin1String(kDeviceSource));
}

// An update talks to the controller; a look at its file does not.
bool FirmwareNeedsPort(const Invocation& call) {
    // call.info is --info, which only describes the update file.
    return !call.info;
}

// The archive commands that talk to the controller: restore, and a diff
// with the device.
bool ArchiveNeedsPort(const Invocation& call) {
    // The first argument is the archive subcommand; value(0) gives an empty text when there is
    // none, so a bare archive command needs no port.
    return call.args.value(0) == QLatin1String("restore") ||
           (call.args.value(0) == QLatin1String("diff") && NeedsPortForDevice(call));
}

// Taken by every command, whether it uses them or not.
constexpr std::array kGlobalOptions{"port",    "image-key", "verbose",   "help",
                                    "version", "archive",   "no-archive"};

// Each options field is a space-separated list of long option names matched by OptionListed, and a
// command without a port test never needs --port. The command list in help follows this order.
constexpr std::array kCommands{
    Command{"ports", "ports [--long | --json]",
            "List the serial ports; the last one is the built-in demo controller. --long and "
            "--json name the adapter behind each, USB adapters first.",
            "long json", RunPorts},
    Command{"info", "info --port PORT", "Connect to the controller and print its serial number.",
            "port verbose", RunInfo, AlwaysNeedsPort},
    Command{"new", "new -o FILE.kvd", "Write the default configuration as a project file.",
            "output image-key verbose", RunNew},
    Command{"export", "export FILE.kvd [-o OUT.json]",
            "Print every setting of a project file as JSON (to standard output without -o).",
            "output image-key verbose", RunExport},
    Command{"import", "import IN.json -o FILE.kvd [--base FILE.kvd]",
            "Build a project file from settings in JSON; corrected values are reported as "
            "warnings.",
            "output base image-key verbose", RunImport},
    Command{"schema", "schema [-o FILE.json]",
            "Print the JSON Schema of the settings export prints and import takes: every key "
            "with its caption, type and limits.",
            "output verbose", RunSchema},
    Command{"read", "read --port PORT -o FILE.kvd [--voice-out FILE.txt]",
            "Read the controller's whole configuration into a project file (written only when "
            "all of it arrived).",
            "port output voice-out image-key verbose", RunRead, AlwaysNeedsPort},
    Command{"write", "write --port PORT FILE.kvd [--voice FILE.txt] [--verify] [--other-device]",
            "Write a project file to the controller; without --voice its own voice table is "
            "kept.",
            "port voice verify no-backup other-device image-key verbose", RunWrite,
            AlwaysNeedsPort},
    Command{"diff", "diff A B [--port PORT] [--voice FILE.txt] [--json]",
            "Compare two configurations setting by setting; A and B are project files or "
            "\"device\" (the controller on --port). One line a difference (page / caption "
            "(control): A's value -> B's), or a JSON array with --json. The voice tables are "
            "compared too when both sides have one (--voice gives a project file's). Exit "
            "status like diff(1): 0 the same, 1 different, 2 trouble.",
            "port voice json image-key verbose", RunDiff, NeedsPortForDevice},
    Command{"fs", "fs info|ls|format --yes --port PORT",
            "The controller's disk: its size and free space, its file names, or a format that "
            "deletes every file.",
            "port yes verbose", RunFs, AlwaysNeedsPort},
    Command{"audio", "audio put FILE...|get NAME [-o FILE]|rm NAME --port PORT",
            "Upload audio files in the order given, download one (to -o, else to its own name "
            "here), or delete one.",
            "port output verbose", RunAudio, AlwaysNeedsPort},
    Command{"status", "status --port PORT [--count N] [--json]",
            "Print the controller's live state: input levels, voltages, clock, GSM signal and "
            "state.",
            "port count json verbose", RunStatus, AlwaysNeedsPort},
    Command{"clock", "clock time HH:MM|date DD.MM.YY|sync --port PORT",
            "Set the controller's time or date, or both from this computer's clock.",
            "port verbose", RunClock, AlwaysNeedsPort},
    // The help names the controller's learning window, kFobLearnSeconds.
    Command{"fob", "fob learn NAME|erase --yes --port PORT [--project FILE.kvd]",
            "Learn one KeeLoq fob (press its ALARM button twice within 35 seconds; prints the "
            "slot the controller chose), or erase every fob the controller learned.",
            "port yes project image-key verbose", RunFob, AlwaysNeedsPort},
    Command{"firmware", "firmware FILE.update --port PORT [--resume] | firmware --info FILE.update",
            "Update the controller's firmware: every page is read back before the update "
            "starts. With --resume, go on with an update of FILE that was cut off. With --info, "
            "describe the file (text, size, expected time) instead.",
            "port info resume no-backup verbose", RunFirmware, FirmwareNeedsPort},
    Command{"report",
            "report FILE.kvd|device -o REPORT.pdf [--port PORT] [--voice FILE.txt] "
            "[--show-secrets]",
            "Write the site report as a PDF: the settings page by page, from a project file or "
            "read from the controller (device); the PIN, passwords and key codes are hidden "
            "unless --show-secrets.",
            "port output voice show-secrets image-key verbose", RunReport, NeedsPortForDevice},
    Command{"archive",
            "archive ls [--serial N] [--search TEXT] [--limit N] [--json] | show ID [-o "
            "FILE.kvd] [--voice-out FILE.txt] | diff ID ID|FILE.kvd|device [--port PORT] | "
            "restore ID --port PORT [--other-device] | note ID TEXT | import FILE.kvd... "
            "[--serial N] | export -o FILE | merge FILE",
            "The archive of configurations (--archive): list or search its entries, newest "
            "first; show one (its fields and notes, or written as a project file and voice "
            "table); compare it with another entry, a project file or the controller, as diff "
            "does; write it back to the controller (its configuration archived first, then read "
            "back and compared); add a note; take project files in; copy the archive into a new "
            "SQLite file, or take in another archive's entries; send the entries that wait for "
            "the archive (sync). An ID may be shortened to any "
            "unique start of it (ls shows the first 8 characters).",
            "port output voice-out json serial search limit no-backup other-device image-key "
            "verbose",
            RunArchive, ArchiveNeedsPort},
};

bool OptionListed(const char* names, const char* name) {
    // Matches whole words only: "port" is listed in "port verbose", but "por" is not.
    return QString::fromLatin1(names)
        .split(QLatin1Char(' '), Qt::SkipEmptyParts)
        .contains(QLatin1String(name));
}

// Single-letter names get one dash and longer ones two; a value-taking option shows its value name
// after the forms.
QString OptionLine(const OptionSpec& o) {
    QStringList forms;
    for (const QString& n : o.names)
        forms << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString left = forms.join(QStringLiteral(", "));
    if (o.valueName)
        left += QLatin1Char(' ') + QLatin1String(o.valueName);
    // The negative field width left-aligns and pads the left part to 22 characters, so
    // descriptions line up unless that part is longer.
    return QStringLiteral("  %1  %2\n").arg(left, -22).arg(o.description);
}

QString CommandHelp(const Command& c) {
    // Shows only the options named in the command's list, plus --help; the other global options
    // appear only when the command names them.
    QString text = QStringLiteral("Usage: kavelctl %1\n%2\n\nOptions:\n")
                       .arg(QLatin1String(c.usage), QString::fromUtf8(c.summary));
    for (const OptionSpec& o : Options()) {
        if (OptionListed(c.options, o.name) || QLatin1String(o.name) == QLatin1String("help"))
            text += OptionLine(o);
    }
    return text;
}

// Each command's usage line, with its summary indented beneath it.
QString CommandList() {
    QString text = QStringLiteral("Commands:\n");
    for (const Command& c : kCommands)
        text += QStringLiteral("  %1\n      %2\n")
                    .arg(QLatin1String(c.usage), QString::fromUtf8(c.summary));
    return text;
}

QString ProgramHelp() {
    QString text = QStringLiteral(
        "Usage: kavelctl [options] <command> [args]\n"
        "Kavel command-line configurator. Options may stand before or after the command.\n\n");
    text += CommandList();
    text += QStringLiteral("\nOptions:\n");
    for (const OptionSpec& o : Options())
        text += OptionLine(o);
    text += QStringLiteral("\nExit status: 0 done, 1 the operation failed (message on stderr), "
                           "2 usage error.\n");
    return text;
}

const Command* FindCommand(const QString& name) {
    // A linear search by exact name; an unknown name gives nullptr.
    const auto it = std::find_if(kCommands.begin(), kCommands.end(),
                                 [&](const Command& c) { return name == QLatin1String(c.name); });
    return it == kCommands.end() ? nullptr : &*it;
}

void AddOptions(QCommandLineParser& parser) {
    // A null value name makes the option a flag; otherwise it takes a value.
    for (const OptionSpec& o : Options())
        parser.addOption(QCommandLineOption(o.names, o.description,
                                            o.valueName ? QLatin1String(o.valueName) : QString()));
}

} // namespace

// The files a command reads, for the clash check: all arguments of export, import, write and
// firmware; every diff or report argument except device; the files after the subcommand word for
// audio put and archive import or merge; and --voice, --base and --project.
QStringList InputFiles(const Invocation& call) {
    QStringList files;
    const QString& c = call.command;
    if (c == QLatin1String("export") || c == QLatin1String("import") ||
        c == QLatin1String("write") || c == QLatin1String("firmware"))
        files << call.args;
    if (c == QLatin1String("diff") || c == QLatin1String("report")) {
        for (const QString& arg : call.args) {
            if (arg != QLatin1String(kDeviceSource))
                files << arg;
        }
    }
    if (c == QLatin1String("audio") && call.args.value(0) == QLatin1String("put"))
        files << call.args.mid(1);
    if (c == QLatin1String("archive") && (call.args.value(0) == QLatin1String("import") ||
                                          call.args.value(0) == QLatin1String("merge")))
        files << call.args.mid(1);
    // --project is listed here and among the outputs, since it is read and then written.
    for (const auto& option : {call.voice, call.base, call.project}) {
        if (option)
            files << *option;
    }
    return files;
}

// A -o of kStandardOutput names no file and is left out.
QStringList OutputFiles(const Invocation& call) {
    QStringList files;
    if (call.output && *call.output != QLatin1String(kStandardOutput))
        files << *call.output;
    if (call.voiceOut)
        files << *call.voiceOut;
    // Read, then written back with the fob rows changed.
    if (call.project)
        files << *call.project;
    return files;
}

namespace {

// A usage error when two outputs, or an output and an input, are one file:
// the second write would replace the first, or the input would be lost. A
// project changed in place (--project; import's --base given as its -o too)
// is the one file that may be both.
std::optional<QString> FileClash(const Invocation& call) {
    // Each pair of outputs is compared once, with j starting after i.
    const QStringList outputs = OutputFiles(call);
    const QStringList inputs = InputFiles(call);
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        for (qsizetype j = i + 1; j < outputs.size(); ++j) {
            if (OneFile(outputs[i], outputs[j]))
                return QStringLiteral("two outputs, %1 and %2, are one file; choose another")
                    .arg(QuoteInput(outputs[i]), QuoteInput(outputs[j]));
        }
        for (const QString& input : inputs) {
            // The two allowed overlaps are matched by equal texts, while the clash itself is
            // judged by OneFile.
            if (call.project && outputs[i] == *call.project && input == *call.project)
                continue;
            if (call.base && input == *call.base && call.output && outputs[i] == *call.output)
                continue;
            if (OneFile(outputs[i], input))
                return QStringLiteral("the output %1 is the input file %2; choose another")
                    .arg(QuoteInput(outputs[i]), QuoteInput(input));
        }
        // The archive would be lost under a project, a PDF or a copy of itself.
        for (const QString& file : ArchiveFilesOf(call.archiveLocation)) {
            // Every file the archive location stands for is checked against each output.
            if (OneFile(outputs[i], file))
                return QStringLiteral("the output %1 is the archive %2; choose another")
                    .arg(QuoteInput(outputs[i]), QuoteInput(file));
        }
    }
    return std::nullopt;
}

// Gives the two signals named here their names, and any other its number.
QString SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    default:
        return QStringLiteral("сигнал %1").arg(signal);
    }
}

int ProgramUsageError(Streams io, const QString& message) {
    io.err << "kavelctl: " << message << "\nSee: kavelctl --help\n";
    return kExitUsage;
}

// --archive, else $KAVEL_ARCHIVE, else the program's own.
QString ArchiveLocationOf(const QString& option) {
    // option is empty when --archive was not given, since parser.value then returns an empty text.
    if (!option.isEmpty())
        return option;
    const QString environment = qEnvironmentVariable("KAVEL_ARCHIVE");
    if (!environment.isEmpty())
        return environment;
    return DefaultArchivePath();
}

std::shared_ptr<DeviceArchive> DeviceArchiveOf(const Invocation& call) {
    // Under --no-archive there is no archive, so nothing is backed up or queued.
    if (call.noArchive)
        return nullptr;
    DeviceArchiveOptions options;
    options.location = call.archiveLocation;
    // backupBeforeWrite is --no-backup inverted.
    options.backupBeforeWrite = !call.noBackup;
    // The archive's waits end once a signal is recorded, through the same test the commands use.
    options.cancelled = StopAsked(call);
    return std::make_shared<DeviceArchive>(options);
}

} // namespace

std::function<bool()> StopAsked(const Invocation& call) {
    // The interrupt test is copied into the lambda, so it outlives call; no test, or a zero
    // result, means no stop.
    return [interrupted = call.env.interrupted] { return interrupted && interrupted() != 0; };
}

int UsageError(const Invocation& call, Streams io, const QString& message) {
    // An unknown command name still gets the message, just without a usage line.
    const Command* c = FindCommand(call.command);
    io.err << "kavelctl " << call.command << ": " << message << "\n";
    if (c)
        io.err << "Usage: kavelctl " << c->usage << "\n";
    return kExitUsage;
}

DeviceEnvironment SystemEnvironment() {
    // The real frame port maker, pauser and clock, whether stderr is a terminal, the firmware
    // journal's default path and the interrupt signal, in the order DeviceEnvironment declares its
    // members.
    return {&MakeFramePort,
            &SystemPauser(),
            &QDateTime::currentDateTime,
            platform::IsTerminal(platform::StandardStream::Err),
            FirmwareJournal::DefaultPath(),
            &InterruptSignal};
}

bool CommandNeedsGui(const QStringList& arguments) {
    // The same options are added, so a value given to an option before the command is not taken
    // for the command word.
    QCommandLineParser parser;
    AddOptions(parser);
    // A command line that does not parse is a usage error, which needs no GUI.
    if (!parser.parse(arguments) || parser.positionalArguments().isEmpty())
        return false;
    // report alone is answered yes, judged by the first positional word.
    return parser.positionalArguments().first() == QLatin1String("report");
}

int RunCli(const QStringList& arguments, Streams io, const DeviceEnvironment& env) {
    QCommandLineParser parser;
    AddOptions(parser);
    // The parser's error text goes through QuoteInput before it is printed.
    if (!parser.parse(arguments))
        return ProgramUsageError(io, QuoteInput(parser.errorText()));

    const QStringList positional = parser.positionalArguments();
    const Command* command = positional.isEmpty() ? nullptr : FindCommand(positional.first());
    // --help comes before every other check; with an unknown or missing command it prints the
    // program's help instead of a command's.
    if (parser.isSet(QStringLiteral("help"))) {
        io.out << (command ? CommandHelp(*command) : ProgramHelp());
        return kExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        io.out << "kavelctl " << QStringLiteral(KAVEL_VERSION) << "\n";
        return kExitOk;
    }
    // A run without a command lists the commands on stderr and returns the usage status.
    if (positional.isEmpty()) {
        io.err << "kavelctl: no command given\n" << CommandList();
        return kExitUsage;
    }
    if (!command)
        return ProgramUsageError(
            io, QStringLiteral("unknown command '%1'").arg(QuoteInput(positional.first())));

    Invocation call;
    call.env = env;
    call.command = QLatin1String(command->name);
    call.args = positional.mid(1);
    // Every option given must be global or in the command's list, and one that takes a value must
    // have a non-empty value; the first offence ends the run.
    for (const OptionSpec& o : Options()) {
        const QString name = QLatin1String(o.name);
        if (!parser.isSet(name))
            continue;
        const bool global = std::any_of(kGlobalOptions.begin(), kGlobalOptions.end(),
                                        [&](const char* g) { return name == QLatin1String(g); });
        if (!global && !OptionListed(command->options, o.name))
            return UsageError(call, io, QStringLiteral("--%1 does not apply here").arg(name));
        // An empty name would reach Qt's file and port layers as "no name".
        if (o.valueName && parser.value(name).isEmpty())
            return UsageError(call, io, QStringLiteral("--%1 needs a value").arg(name));
    }
    // Positional arguments are checked as well, since most of them are file names.
    for (const QString& arg : call.args) {
        if (arg.isEmpty())
            return UsageError(call, io, QStringLiteral("an empty argument is no file name"));
    }
    call.port = parser.value(QStringLiteral("port"));
    // An option that was not given becomes nullopt, which keeps it apart from one given an empty
    // value.
    auto optional = [&](const char* name) -> std::optional<QString> {
        const QString n = QLatin1String(name);
        return parser.isSet(n) ? std::optional(parser.value(n)) : std::nullopt;
    };
    call.imageKey = optional("image-key");
    call.output = optional("output");
    call.base = optional("base");
    call.voice = optional("voice");
    call.voiceOut = optional("voice-out");
    call.verbose = parser.isSet(QStringLiteral("verbose"));
    call.yes = parser.isSet(QStringLiteral("yes"));
    call.count = optional("count");
    call.json = parser.isSet(QStringLiteral("json"));
    call.longList = parser.isSet(QStringLiteral("long"));
    call.project = optional("project");
    call.info = parser.isSet(QStringLiteral("info"));
    call.resume = parser.isSet(QStringLiteral("resume"));
    call.verify = parser.isSet(QStringLiteral("verify"));
    call.showSecrets = parser.isSet(QStringLiteral("show-secrets"));
    call.noArchive = parser.isSet(QStringLiteral("no-archive"));
    call.noBackup = parser.isSet(QStringLiteral("no-backup"));
    call.serial = optional("serial");
    call.search = optional("search");
    call.otherDevice = parser.isSet(QStringLiteral("other-device"));
    call.limit = optional("limit");
    // Resolved even under --no-archive, so ProtectFromOutputs and the clash check still see the
    // program's archive file.
    call.archiveLocation = ArchiveLocationOf(parser.value(QStringLiteral("archive")));
    // parser.isSet is needed here, because archiveLocation is never empty after ArchiveLocationOf.
    if (call.noArchive && parser.isSet(QStringLiteral("archive")))
        return UsageError(call, io,
                          QStringLiteral("--archive and --no-archive do not go together"));
    // The archive command itself is refused under --no-archive before any archive object is made.
    if (call.noArchive && call.command == QLatin1String("archive"))
        return UsageError(call, io, QStringLiteral("--no-archive leaves no archive to work on"));
    // Built after the archive option checks but before the clash and port checks, which can still
    // end the run.
    call.archive = DeviceArchiveOf(call);
    // Called before any command runs, with the same files the clash check tests.
    ProtectFromOutputs(ArchiveFilesOf(call.archiveLocation));
    if (const auto clash = FileClash(call))
        return UsageError(call, io, *clash);
    // The port test runs only when the command has one, and after every file check.
    if (command->needsPort && command->needsPort(call) && call.port.isEmpty())
        return UsageError(call, io, QStringLiteral("--port is required (see: kavelctl ports)"));
    // The command's status is returned unless a signal arrived during the run.
    const int status = command->run(call, io);
    // Entries that could not reach the archive are safe in its outbox: said
    // once, with why, so that a script's log shows it.
    if (call.archive && call.archive->QueuedCount() > 0)
        io.err << "kavelctl " << call.command << ": "
               << QStringLiteral("записей архива отложено: %1. %2. Отправить их: kavelctl "
                                 "archive sync")
                      .arg(call.archive->QueuedCount())
                      .arg(call.archive->QueueReason())
               << "\n";
    // Stopped by a signal: whatever the command made of the cancel, the
    // caller learns it did not run to its end.
    if (const int signal = env.interrupted ? env.interrupted() : 0) {
        io.err << "kavelctl " << call.command << ": "
               << QStringLiteral("операция прервана (%1)").arg(SignalName(signal)) << "\n";
        // The nonzero interrupt result is the signal number; SIGINT, 2 on POSIX systems, gives
        // kExitSignalBase + 2.
        return kExitSignalBase + signal;
    }
    return status;
}

} // namespace kavel::cli
