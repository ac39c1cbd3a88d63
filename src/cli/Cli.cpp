#include "Commands.h"

#include <QCommandLineParser>

#include <array>

namespace kavel::cli {

namespace {

constexpr std::array kCommands{
    Command{"ports", "List the serial ports; the last one is the built-in demo controller.",
            RunPorts},
    Command{"info", "Connect to the controller on --port and print its serial number.", RunInfo},
    Command{"new", "Write the default configuration as a project file.", RunNew},
    Command{"export", "Print every setting of a project file as JSON.", RunExport},
    Command{"import", "Build a project file from settings in JSON.", RunImport},
};

QString CommandList() {
    QString text = QStringLiteral("\nCommands:\n");
    for (const Command& c : kCommands)
        text += QStringLiteral("  %1  %2\n")
                    .arg(QString::fromLatin1(c.name), -8)
                    .arg(QString::fromUtf8(c.summary));
    return text;
}

} // namespace

std::optional<int> ParseCommandArgs(QCommandLineParser& parser, const QStringList& args,
                                    Streams io) {
    parser.addHelpOption();
    if (!parser.parse(args)) {
        io.err << "kavelctl: " << parser.errorText() << "\n";
        return kExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        io.out << parser.helpText();
        return kExitOk;
    }
    return std::nullopt;
}

int RunCli(const QStringList& arguments, Streams io) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kavel command-line configurator.") +
                                     CommandList());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("Serial port name, a device path, or \"demo\"."),
        QStringLiteral("port"));
    const QCommandLineOption keyOption(QStringLiteral("image-key"),
                                       QStringLiteral("Image key of project files (0-255)."),
                                       QStringLiteral("key"));
    parser.addOption(portOption);
    parser.addOption(keyOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."),
                                 QStringLiteral("<command> [args]"));

    if (!parser.parse(arguments)) {
        io.err << parser.errorText() << "\n";
        return kExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        io.out << parser.helpText();
        return kExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        io.out << "kavelctl " << QStringLiteral(KAVEL_VERSION) << "\n";
        return kExitOk;
    }
    const QStringList rest = parser.positionalArguments();
    if (rest.isEmpty()) {
        io.err << "kavelctl: no command given\n" << CommandList();
        return kExitUsage;
    }
    GlobalOptions options{parser.value(portOption), parser.value(keyOption)};
    for (const Command& c : kCommands) {
        if (rest.first() == QLatin1String(c.name))
            return c.run(rest, options, io);
    }
    io.err << "kavelctl: unknown command '" << rest.first() << "'\n" << CommandList();
    return kExitUsage;
}

} // namespace kavel::cli
