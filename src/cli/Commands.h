#pragma once
// kavelctl subcommands. Each one gets its own arguments (the subcommand name
// first, as QCommandLineParser expects), the global options, and the streams.
// Exit status: 0 success, 1 the operation failed (message on stderr), 2 usage.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

class QCommandLineParser;

namespace kavel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct GlobalOptions {
    QString port;     // --port
    QString imageKey; // --image-key, empty for the default key
};

struct Streams {
    QTextStream& out;
    QTextStream& err;
};

using CommandFn = int (*)(const QStringList& args, const GlobalOptions& options, Streams io);

struct Command {
    const char* name;
    const char* summary;
    CommandFn run;
};

// Parses a command's own arguments with its parser, which gets --help here.
// The exit status when the command ends at this point (a usage error, or its
// help shown), nothing when it goes on.
std::optional<int> ParseCommandArgs(QCommandLineParser& parser, const QStringList& args,
                                    Streams io);

// Device link commands.
int RunPorts(const QStringList& args, const GlobalOptions& options, Streams io);
int RunInfo(const QStringList& args, const GlobalOptions& options, Streams io);
// Project file commands.
int RunNew(const QStringList& args, const GlobalOptions& options, Streams io);
int RunExport(const QStringList& args, const GlobalOptions& options, Streams io);
int RunImport(const QStringList& args, const GlobalOptions& options, Streams io);

// Parses the whole command line and runs the subcommand it names.
int RunCli(const QStringList& arguments, Streams io);

} // namespace kavel::cli
