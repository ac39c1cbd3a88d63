#include "Commands.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>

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
    QCoreApplication app(argc, argv);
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
