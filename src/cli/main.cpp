#include "Commands.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How a standard stream was found at the start.
enum class Stream { Open, Closed, Unheld };

// A standard stream the caller closed is held by /dev/null, so that no file
// the program opens can take its number and receive what was meant for it.
// Unheld when that failed: the program must not run on then.
Stream HoldStandardStream(int fd) {
    if (fcntl(fd, F_GETFD) != -1)
        return Stream::Open;
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0)
        return Stream::Unheld;
    if (null == fd)
        return Stream::Closed;
    const bool held = dup2(null, fd) == fd;
    close(null);
    return held ? Stream::Closed : Stream::Unheld;
}

} // namespace

int main(int argc, char** argv) {
    const Stream outStream = HoldStandardStream(STDOUT_FILENO);
    const Stream errStream = HoldStandardStream(STDERR_FILENO);
    if (outStream == Stream::Unheld || errStream == Stream::Unheld) {
        // Nowhere safe to write to: say so where it can still be seen.
        if (errStream == Stream::Open)
            (void)!write(STDERR_FILENO, "kavelctl: cannot hold a closed standard stream\n", 47);
        return kavel::cli::kExitFailed;
    }
    const bool outOpen = outStream == Stream::Open;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Only the report lays out fonts and pages, which takes the GUI's
    // application object; it needs no display, so it runs offscreen unless
    // told otherwise. Every other command stays free of the GUI.
    std::unique_ptr<QCoreApplication> app;
    if (kavel::cli::CommandNeedsGui(arguments)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("kavelctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KAVEL_VERSION));
    // Unbuffered, so that a write that fails (a full disk, a closed pipe)
    // fails where the command checks it. A closed stdout stays unopened: every
    // write to it fails.
    QFile outFile;
    QFile errFile;
    if (outOpen)
        outFile.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::DontCloseHandle);
    errFile.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered,
                 QFileDevice::DontCloseHandle);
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
