#pragma once
// kavelctl subcommands. The whole command line is parsed once, so options may
// stand before or after the command; each command then gets its positional
// arguments and the options it takes.
// Exit status: 0 success, 1 the operation failed (message on stderr), 2 usage.

#include "files/VoiceTable.h"
#include "link/Exchange.h"
#include "link/PortFactory.h"
#include "project/Compare.h"
#include "session/DeviceArchive.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// What stands for standard output where a command allows it, and for the
// controller where a command takes a configuration.
inline constexpr char kStandardOutput[] = "-";
inline constexpr char kDeviceSource[] = "device";

// A run stopped by a signal exits with 128 + its number, as shells expect.
inline constexpr int kExitSignalBase = 128;

struct Streams {
    QTextStream& out;
    QTextStream& err;
};

// What a device command takes from outside: which port a name opens, how the
// link waits between polls, what time it is, whether progress may be drawn
// on stderr, where the journal of a firmware update in progress is kept, and
// whether a signal asked to stop.
// Tests give their own, so nothing waits on the wall clock and no test
// touches the user's journal.
struct DeviceEnvironment {
    PortFactory makePort;
    Pauser* pauser = nullptr;
    std::function<QDateTime()> now;
    bool showProgress = false;
    QString firmwareJournal; // empty: no journal is kept
    // The signal that asked the run to stop (Interrupt.h), 0 while none
    // did; asked between polls. Empty: nothing interrupts.
    std::function<int()> interrupted;
};

// The program's own: "demo" and the serial ports, real pauses, the
// computer's clock, progress when stderr is a terminal, the journal where
// the window keeps it too (FirmwareJournal::DefaultPath).
DeviceEnvironment SystemEnvironment();

// One run's command line, parsed.
struct Invocation {
    DeviceEnvironment env;
    QString command;
    QStringList args;                // positional arguments after the command
    QString port;                    // --port
    std::optional<QString> imageKey; // --image-key, when given
    std::optional<QString> output;   // -o / --output, when given
    std::optional<QString> base;     // --base, when given
    std::optional<QString> voice;    // --voice, when given
    std::optional<QString> voiceOut; // --voice-out, when given
    bool verbose = false;            // --verbose: the status log lines on stderr too
    bool yes = false;                // --yes: the operation's question is answered yes
    std::optional<QString> count;    // --count, when given
    bool json = false;               // --json
    bool longList = false;           // --long
    std::optional<QString> project;  // --project, when given
    bool info = false;               // --info
    bool resume = false;             // --resume
    bool verify = false;             // --verify
    bool showSecrets = false;        // --show-secrets
    // The archive: --archive, else $KAVEL_ARCHIVE, else DefaultArchivePath().
    QString archiveLocation;
    bool noArchive = false;        // --no-archive
    bool noBackup = false;         // --no-backup
    std::optional<QString> serial; // --serial, when given
    std::optional<QString> search; // --search, when given
    bool otherDevice = false;      // --other-device
    std::optional<QString> limit;  // --limit, when given
    // What the device operations archive through (null with --no-archive, or
    // in a build without the archive); RunOnDevice tells it the serial.
    std::shared_ptr<DeviceArchive> archive;
};

using CommandFn = int (*)(const Invocation& call, Streams io);
// Whether a command line talks to the controller, so that --port is needed.
using PortNeedFn = bool (*)(const Invocation& call);

struct Command {
    const char* name;
    const char* usage; // after "kavelctl "
    const char* summary;
    const char* options; // the command's own option names, blank-separated
    CommandFn run;
    PortNeedFn needsPort = nullptr; // nullptr: never
};

// Whether a signal asked the run to stop: what ends a wait on the archive's
// server at once.
std::function<bool()> StopAsked(const Invocation& call);

// A usage error of a command: the message and the command's usage line on
// stderr; returns kExitUsage.
int UsageError(const Invocation& call, Streams io, const QString& message);

// The local files a command reads, and those it writes (standard output
// not counted), as its command line names them.
QStringList InputFiles(const Invocation& call);
QStringList OutputFiles(const Invocation& call);

// The image key of project files: --image-key when given (a usage error when
// it does not parse), else the setting, else the default key. nullopt when
// the run must stop; *status then says how.
std::optional<std::uint8_t> ImageKeyOf(const Invocation& call, Streams io, int* status);

// Device link commands.
int RunPorts(const Invocation& call, Streams io);
int RunInfo(const Invocation& call, Streams io);
// Project file commands.
int RunNew(const Invocation& call, Streams io);
int RunExport(const Invocation& call, Streams io);
int RunImport(const Invocation& call, Streams io);
// The JSON Schema of the settings' JSON form.
int RunSchema(const Invocation& call, Streams io);
// Project transfer commands.
int RunRead(const Invocation& call, Streams io);
int RunWrite(const Invocation& call, Streams io);
// Exits like diff(1): 0 the same, 1 different, 2 trouble.
int RunDiff(const Invocation& call, Streams io);
// diff's output (one line a difference, or JSON with --json) and its exit.
int PrintDifferences(const Invocation& call, Streams io,
                     const std::vector<Difference>& differences);
// The archive of configurations: ls, show, diff, restore, note, import,
// export, merge.
int RunArchive(const Invocation& call, Streams io);

// Device disk and audio file commands.
int RunFs(const Invocation& call, Streams io);
int RunAudio(const Invocation& call, Streams io);

// Live state and clock commands.
int RunStatus(const Invocation& call, Streams io);
int RunClock(const Invocation& call, Streams io);
// KeeLoq fobs on the controller.
int RunFob(const Invocation& call, Streams io);
// Firmware update.
int RunFirmware(const Invocation& call, Streams io);
// The site report as a PDF.
int RunReport(const Invocation& call, Streams io);

// True when the command line names a command that lays out pages (report):
// it needs a QGuiApplication rather than a QCoreApplication.
bool CommandNeedsGui(const QStringList& arguments);

// Parses the whole command line and runs the subcommand it names.
int RunCli(const QStringList& arguments, Streams io,
           const DeviceEnvironment& env = SystemEnvironment());

} // namespace kavel::cli
