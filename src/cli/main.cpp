#include "Commands.h"

#include "common/Platform.h"
#include "common/Version.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>

int main(int argc, char** argv) {
    using kavel::platform::Held;
    using kavel::platform::StandardStream;
    const Held outStream = kavel::platform::HoldStandardStream(StandardStream::Out);
    const Held errStream = kavel::platform::HoldStandardStream(StandardStream::Err);
    if (outStream == Held::Unheld || errStream == Held::Unheld) {
        // Nowhere safe to write to: say so where it can still be seen.
        if (errStream == Held::Open)
            kavel::platform::WriteToStandardError(
                "kavelctl: cannot hold a closed standard stream\n");
        return kavel::cli::kExitFailed;
    }
    const bool outOpen = outStream == Held::Open;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavelctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KAVEL_VERSION));
    // Unbuffered, so that a write that fails (a full disk, a closed pipe)
    // fails where the command checks it. A closed stdout stays unopened: every
    // write to it fails.
    QFile outFile;
    QFile errFile;
    if (outOpen)
        outFile.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    errFile.open(2, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    QTextStream out(&outFile);
    QTextStream err(&errFile);
    int status = kavel::cli::RunCli(QCoreApplication::arguments(), {out, err});
    out.flush();
    if (status == kavel::cli::kExitOk && out.status() != QTextStream::Ok) {
        err << "kavelctl: writing to standard output failed\n";
        status = kavel::cli::kExitFailed;
    }
    err.flush();
    return status;
}
