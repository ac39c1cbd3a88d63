#include "Commands.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A standard stream the caller closed is held by /dev/null, so that no file
// the program opens can take its number and receive what was meant for it.
// Returns false when the stream was closed.
bool HoldStandardStream(int fd) {
    if (fcntl(fd, F_GETFD) != -1)
        return true;
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const bool outOpen = HoldStandardStream(STDOUT_FILENO);
    HoldStandardStream(STDERR_FILENO);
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
