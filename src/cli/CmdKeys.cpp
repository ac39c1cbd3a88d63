// KeeLoq fobs on the controller: fob learn, fob erase.
#include "CliHost.h"
#include "Commands.h"
#include "DeviceRun.h"

#include "image/SettingsFields.h"
#include "image/ValueRules.h"
#include "keys/FobOperations.h"
#include "keys/KeyTable.h"
#include "project/Project.h"
#include "session/Operations.h"

#include <QFileInfo>

namespace kavel::cli {

namespace {

// The step of the learning the installer does; the window's prompt speaks of
// its OK button instead. The seconds are the controller's learning window
// (the Russian word for them changes with the number, so it stays written).
static_assert(kFobLearnSeconds == 35, "the learning prompts name 35 seconds");
inline const QString kLearnPrompt =
    QStringLiteral("Дважды нажмите кнопку ALARM на брелоке в течение 35 секунд");

// The project the fob rows go into, when --project names one: read before
// the controller is touched, saved after it acted.
struct ProjectRows {
    QString path;
    std::uint8_t key = 0;
    ConfigImage image{};
    DeviceSettings settings;
};

bool OpenRows(const Invocation& call, Streams io, ProjectRows& rows) {
    CliHost host(io.err, call.verbose);
    host.SetSubject(rows.path);
    return OpenProject(rows.path, rows.key, rows.image, rows.settings, host);
}

bool SaveRows(const Invocation& call, Streams io, ProjectRows& rows) {
    CliHost host(io.err, call.verbose);
    host.SetSubject(rows.path);
    return SaveProject(rows.path, rows.key, rows.settings, rows.image, host);
}

int FobLearn(const Invocation& call, Streams io, const QString& name, ProjectRows* rows) {
    int slot = 0;
    const int status = RunOnDevice(call, io, false, [&](Exchange& exchange, Host& host) {
        slot = LearnFob(exchange, host, [&] {
                   if (call.env.showProgress) {
                       io.err << kLearnPrompt << "\n";
                       io.err.flush();
                   }
               }).value_or(0);
        return slot != 0;
    });
    if (status != kExitOk)
        return status;
    io.out << "slot: " << slot << "\n";
    io.out.flush();
    if (rows) {
        StoreLearnedFob(rows->settings, slot, name);
        if (!SaveRows(call, io, *rows))
            return kExitFailed;
    }
    return kExitOk;
}

int FobErase(const Invocation& call, Streams io, ProjectRows* rows) {
    ConfigImage scratchImage{};
    DeviceSettings scratchSettings;
    ConfigImage& image = rows ? rows->image : scratchImage;
    DeviceSettings& settings = rows ? rows->settings : scratchSettings;
    if (rows && call.archive)
        call.archive->SetProjectFile(QFileInfo(rows->path).fileName());
    const int status = RunOnDevice(call, io, true, [&](Exchange& exchange, Host& host) {
        return EraseFobs(exchange, host, settings, image, call.archive.get());
    });
    if (status != kExitOk)
        return status;
    return rows && !SaveRows(call, io, *rows) ? kExitFailed : kExitOk;
}

} // namespace

int RunFob(const Invocation& call, Streams io) {
    const QString sub = call.args.value(0);
    const bool learn = sub == QStringLiteral("learn");
    const bool erase = sub == QStringLiteral("erase");
    if (!learn && !erase)
        return UsageError(call, io, QStringLiteral("needs learn NAME or erase --yes"));
    if (learn && call.args.size() != 2)
        return UsageError(call, io, QStringLiteral("fob learn needs the fob user's name"));
    if (erase && call.args.size() != 1)
        return UsageError(call, io, QStringLiteral("fob erase takes no arguments"));
    if (learn && call.yes)
        return UsageError(call, io, QStringLiteral("--yes applies to fob erase only"));
    if (erase && !call.yes)
        return UsageError(call, io,
                          QStringLiteral("fob erase deletes every fob the controller learned; "
                                         "confirm with --yes"));
    // The name goes into the fob's row as the window's name dialog takes it.
    const QString name = learn ? call.args[1] : QString();
    if (learn) {
        if (const auto problem = CheckTypedValue(*FindField(QStringLiteral("keeloq1Name")), name))
            return UsageError(call, io, QStringLiteral("the name %1").arg(*problem));
    }
    ProjectRows rows;
    if (call.project) {
        int status = kExitUsage;
        const auto key = ImageKeyOf(call, io, &status);
        if (!key)
            return status;
        rows.path = *call.project;
        rows.key = *key;
        if (!OpenRows(call, io, rows))
            return kExitFailed;
    }
    ProjectRows* const target = call.project ? &rows : nullptr;
    return learn ? FobLearn(call, io, name, target) : FobErase(call, io, target);
}

} // namespace kavel::cli
