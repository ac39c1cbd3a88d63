// Project file commands: new, export, import.
#include "CliHost.h"
#include "Commands.h"

#include "image/Encoding.h"
#include "image/SettingsFields.h"
#include "project/Project.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <optional>

namespace kavel::cli {

namespace {

// The status log lines go to stderr with the messages, so that stdout carries
// only what a command prints (the JSON of export).
constexpr bool kShowLog = true;

// --image-key: 0-255, decimal or 0x hex; empty for the default key.
std::optional<std::uint8_t> ImageKey(const GlobalOptions& options, Streams io) {
    if (options.imageKey.isEmpty())
        return kDefaultImageKey;
    const QString text = options.imageKey.trimmed();
    bool ok = false;
    const uint value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                           ? text.mid(2).toUInt(&ok, 16)
                           : text.toUInt(&ok, 10);
    if (!ok || value > 255) {
        io.err << "kavelctl: --image-key must be 0-255 (decimal or 0x hex), not '"
               << options.imageKey << "'\n";
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

bool WriteText(const QString& path, const QByteArray& bytes, Streams io) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        io.err << path << ": " << file.errorString() << "\n";
        return false;
    }
    return true;
}

QString JsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// One line per setting, in the order of the pages, so that exports diff well.
QString ExportJson(const DeviceSettings& s) {
    QString json = QStringLiteral("{\n");
    const auto& fields = SettingsFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldInfo& f = fields[i];
        const QVariant v = f.get(s);
        QString value;
        switch (f.kind) {
        case FieldKind::Flag:
            value = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case FieldKind::Choice:
        case FieldKind::Word:
            value = QString::number(v.toInt());
            break;
        case FieldKind::Number: {
            int n = 0;
            value = ParseInteger(v.toString(), &n) ? QString::number(n) : JsonString(v.toString());
            break;
        }
        case FieldKind::Text:
        case FieldKind::Time:
            value = JsonString(v.toString());
            break;
        }
        json += QStringLiteral("  %1: %2%3\n")
                    .arg(JsonString(f.name), value,
                         i + 1 < fields.size() ? QStringLiteral(",") : QString());
    }
    json += QStringLiteral("}\n");
    return json;
}

bool IsInteger(const QJsonValue& v) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::floor(d) && std::abs(d) <= 2147483647.0;
}

// The JSON type each kind takes; nullopt when the value fits, else what it should be.
std::optional<QString> WrongType(const FieldInfo& f, const QJsonValue& v) {
    switch (f.kind) {
    case FieldKind::Flag:
        return v.isBool() ? std::nullopt : std::optional(QStringLiteral("true or false"));
    case FieldKind::Choice:
    case FieldKind::Number:
    case FieldKind::Word:
        return IsInteger(v) ? std::nullopt : std::optional(QStringLiteral("a whole number"));
    case FieldKind::Text:
    case FieldKind::Time:
        return v.isString() ? std::nullopt : std::optional(QStringLiteral("a string"));
    }
    return QStringLiteral("?");
}

} // namespace

int RunNew(const QStringList& args, const GlobalOptions& options, Streams io) {
    QCommandLineParser parser;
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Project file to write."),
                                    QStringLiteral("file"));
    parser.addOption(output);
    if (const auto status = ParseCommandArgs(parser, args, io))
        return *status;
    // args[0] is the subcommand itself, which the parser takes as the program name.
    if (!parser.isSet(output) || !parser.positionalArguments().isEmpty()) {
        io.err << "usage: kavelctl new -o FILE.kvd\n";
        return kExitUsage;
    }
    const auto key = ImageKey(options, io);
    if (!key)
        return kExitUsage;
    ConfigImage image{};
    VoiceTableBlock voice{};
    DeviceSettings settings;
    NewProject(image, voice, settings);
    CliHost host(io.err, kShowLog);
    return SaveProject(parser.value(output), *key, settings, image, host) ? kExitOk : kExitFailed;
}

int RunExport(const QStringList& args, const GlobalOptions& options, Streams io) {
    QCommandLineParser parser;
    const QCommandLineOption output(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("JSON file to write (default: standard output)."), QStringLiteral("file"));
    parser.addOption(output);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Project file to read."));
    if (const auto status = ParseCommandArgs(parser, args, io))
        return *status;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        io.err << "usage: kavelctl export FILE.kvd [-o OUT.json]\n";
        return kExitUsage;
    }
    const auto key = ImageKey(options, io);
    if (!key)
        return kExitUsage;
    ConfigImage image{};
    DeviceSettings settings;
    CliHost host(io.err, kShowLog);
    if (!OpenProject(positional[0], *key, image, settings, host))
        return kExitFailed;
    const QString json = ExportJson(settings);
    if (parser.isSet(output))
        return WriteText(parser.value(output), json.toUtf8(), io) ? kExitOk : kExitFailed;
    io.out << json;
    io.out.flush();
    return kExitOk;
}

int RunImport(const QStringList& args, const GlobalOptions& options, Streams io) {
    QCommandLineParser parser;
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Project file to write."),
                                    QStringLiteral("file"));
    const QCommandLineOption base(
        QStringLiteral("base"),
        QStringLiteral("Project file whose settings the JSON changes (default: the defaults)."),
        QStringLiteral("file"));
    parser.addOption(output);
    parser.addOption(base);
    parser.addPositionalArgument(QStringLiteral("json"), QStringLiteral("Settings to import."));
    if (const auto status = ParseCommandArgs(parser, args, io))
        return *status;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1 || !parser.isSet(output)) {
        io.err << "usage: kavelctl import IN.json -o FILE.kvd [--base FILE.kvd]\n";
        return kExitUsage;
    }
    const auto key = ImageKey(options, io);
    if (!key)
        return kExitUsage;

    QFile in(positional[0]);
    if (!in.open(QIODevice::ReadOnly)) {
        io.err << positional[0] << ": " << in.errorString() << "\n";
        return kExitFailed;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        io.err << positional[0] << ": "
               << (doc.isNull() ? parseError.errorString() +
                                      QStringLiteral(" at offset %1").arg(parseError.offset)
                                : QStringLiteral("expected one JSON object"))
               << "\n";
        return kExitFailed;
    }
    const QJsonObject object = doc.object();

    ConfigImage image{};
    DeviceSettings settings;
    CliHost host(io.err, kShowLog);
    if (parser.isSet(base)) {
        if (!OpenProject(parser.value(base), *key, image, settings, host))
            return kExitFailed;
    } else {
        VoiceTableBlock voice{};
        NewProject(image, voice, settings);
    }

    // Every key is checked before anything is written; all faults are listed.
    QStringList errors;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const FieldInfo* f = FindField(it.key());
        if (!f)
            errors << QStringLiteral("%1: no such setting").arg(it.key());
        else if (const auto expected = WrongType(*f, it.value()))
            errors << QStringLiteral("%1: expected %2").arg(it.key(), *expected);
    }
    // Set in the order of the pages (an input's upper threshold before its
    // lower one), each through its value rules, as if typed.
    if (errors.isEmpty()) {
        for (const FieldInfo& f : SettingsFields()) {
            const auto it = object.constFind(f.name);
            if (it == object.constEnd())
                continue;
            QString error;
            if (!SetField(settings, f, it.value().toVariant(), &error))
                errors << error;
        }
    }
    if (errors.isEmpty()) {
        ConfigImage check = image;
        if (const auto error = BuildImage(settings, check))
            errors << QStringLiteral("%1: %2").arg(error->field, error->message);
    }
    if (!errors.isEmpty()) {
        for (const QString& e : errors)
            io.err << e << "\n";
        return kExitFailed;
    }
    return SaveProject(parser.value(output), *key, settings, image, host) ? kExitOk : kExitFailed;
}

} // namespace kavel::cli
