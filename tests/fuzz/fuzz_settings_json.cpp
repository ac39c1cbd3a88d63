// The settings JSON import. An import that fails changes nothing. After one
// that succeeds, the export's values of the keys the input gave import into
// the defaults again without an error and export the same.
#include "FuzzLink.h"

#include "image/SettingsFields.h"
#include "image/SettingsJson.h"
#include "project/Project.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace kavel;

namespace {

// Built on the first call only, from a new project, so every run compares against the same
// baseline and later runs skip the cost of NewProject.
const DeviceSettings& Defaults() {
    static const DeviceSettings settings = [] {
        DeviceSettings s;
        ConfigImage image{};
        VoiceTableBlock voice{};
        NewProject(image, voice, s);
        return s;
    }();
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    DeviceSettings settings = Defaults();
    const JsonImport result = ImportSettingsJson(json, settings);
    // A failed import must leave each field of SettingsFields exactly as the defaults had it, so
    // an error part way through cannot leave some fields already changed.
    if (!result.errors.isEmpty()) {
        for (const FieldInfo& f : SettingsFields())
            KAVEL_FUZZ_CHECK(f.get(settings) == f.get(Defaults()));
        return 0;
    }
    const QJsonObject exported =
        QJsonDocument::fromJson(SettingsToJson(settings).toUtf8()).object();
    const QJsonObject given = QJsonDocument::fromJson(json).object();
    QJsonObject subset;
    // Only the keys the input named are carried over, each with the value the export now gives for
    // it, so the second import sees just what the first one changed.
    for (auto it = given.begin(); it != given.end(); ++it)
        subset.insert(it.key(), exported.value(it.key()));
    DeviceSettings again = Defaults();
    const JsonImport second =
        ImportSettingsJson(QJsonDocument(subset).toJson(QJsonDocument::Compact), again);
    // The errors are printed before the check so that a failing run shows which keys the re-import
    // rejected.
    if (!second.errors.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(second.errors.join(QLatin1Char('\n'))));
    KAVEL_FUZZ_CHECK(second.errors.isEmpty());
    const QJsonObject exportedAgain =
        QJsonDocument::fromJson(SettingsToJson(again).toUtf8()).object();
    for (auto it = subset.begin(); it != subset.end(); ++it)
        KAVEL_FUZZ_CHECK(exportedAgain.value(it.key()) == it.value());
    return 0;
}
