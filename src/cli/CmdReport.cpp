// kavelctl report: the site report of a project file, or of the controller's
// configuration read for it, as a PDF.
#include "CliHost.h"
#include "Commands.h"
#include "DeviceRun.h"

#include "files/LocalFile.h"
#include "image/ConfigImage.h"
#include "image/Encoding.h"
#include "project/Project.h"
#include "project/Transfer.h"
#include "report/SiteReport.h"
#include "session/Operations.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace kavel::cli {

namespace {

// The settings, voice table and serial of the controller on --port.
int ReadDevice(const Invocation& call, Streams io, SiteReportInput& in) {
    ProjectRead read;
    read.archive = call.archive.get();
    const int status =
        RunOnDevice(call, io, false, [&](Exchange& exchange, Host& host, const LinkState& link) {
            in.serial = link.serial;
            return ReadProject(exchange, host, read);
        });
    if (status != kExitOk)
        return status;
    ApplyImage(read.image, in.settings);
    in.voice = read.voice;
    in.source = QStringLiteral("контроллер, порт %1").arg(call.port);
    return kExitOk;
}

int ReadProjectFile(const Invocation& call, Streams io, const QString& path, SiteReportInput& in) {
    int status = kExitUsage;
    const auto key = ImageKeyOf(call, io, &status);
    if (!key)
        return status;
    CliHost host(io.err, call.verbose);
    host.SetSubject(path);
    ConfigImage image{};
    if (!OpenProject(path, *key, image, in.settings, host))
        return kExitFailed;
    // A project file holds no voice table; --voice gives the one to show.
    if (call.voice) {
        VoiceTableBlock voice{};
        if (const auto error = LoadVoiceTableFile(*call.voice, voice)) {
            io.err << *error << "\n";
            return kExitFailed;
        }
        in.voice = voice;
    }
    in.source = QFileInfo(path).fileName();
    return kExitOk;
}

} // namespace

int RunReport(const Invocation& call, Streams io) {
    if (call.args.size() != 1 || !call.output)
        return UsageError(call, io,
                          QStringLiteral("needs one project file (or device) and -o FILE.pdf"));
    const QString source = call.args[0];
    const QString output = *call.output;
    const bool fromDevice = source == QLatin1String(kDeviceSource);
    if (output == QLatin1String(kStandardOutput))
        return UsageError(call, io, QStringLiteral("a report goes to a file, not to -"));
    if (fromDevice && call.voice)
        return UsageError(call, io,
                          QStringLiteral("--voice goes with a project file; the controller's own "
                                         "voice table is read"));
    // Fonts and pages need the GUI's application object (main makes one for
    // this command, offscreen unless told otherwise).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        io.err << "kavelctl report: no QGuiApplication to lay out the report\n";
        return kExitFailed;
    }

    SiteReportInput in;
    in.date = call.env.now().date();
    in.showSecrets = call.showSecrets;
    const int status =
        fromDevice ? ReadDevice(call, io, in) : ReadProjectFile(call, io, source, in);
    if (status != kExitOk)
        return status;
    if (const auto error = SaveSiteReportPdf(output, in)) {
        io.err << *error << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace kavel::cli
