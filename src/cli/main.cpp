#include "Commands.h"
#include "Interrupt.h"

#include "common/Platform.h"
#include "common/Version.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <memory>
#include <optional>

#ifndef Q_OS_WIN
namespace {

// Bytes as a message may show them: printable ASCII as it is, the rest as
// \xHH.
QString EscapeBytes(const QByteArray& bytes) {
    QString shown;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7F)
            shown += QLatin1Char(ch);
        else
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return shown;
}

// An argument that is no text in the system's encoding (a file name with a
// stray byte) cannot reach the file layer as given: it would name another
// file. The message refusing the first such, before anything is done.
// (Windows hands the program its arguments as UTF-16: nothing is lost.)
std::optional<QString> UndecodableArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray given(argv[i]);
        if (QString::fromLocal8Bit(given).toLocal8Bit() != given)
            return QStringLiteral("kavelctl: argument %1 is not text in the system's encoding; "
                                  "rename the file\n")
                .arg(EscapeBytes(given));
    }
    return std::nullopt;
}

} // namespace
#endif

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
    kavel::platform::PrepareConsole();
    const bool outOpen = outStream == Held::Open;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
#ifndef Q_OS_WIN
    if (const auto message = UndecodableArgument(argc, argv)) {
        kavel::platform::WriteToStandardError(message->toLocal8Bit().constData());
        return kavel::cli::kExitUsage;
    }
#endif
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
        outFile.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    errFile.open(2, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    QTextStream out(&outFile);
    QTextStream err(&errFile);
    kavel::cli::InstallInterruptHandlers();
    int status = kavel::cli::RunCli(QCoreApplication::arguments(), {out, err});
    out.flush();
    if (status == kavel::cli::kExitOk && out.status() != QTextStream::Ok) {
        err << "kavelctl: writing to standard output failed\n";
        status = kavel::cli::kExitFailed;
    }
    err.flush();
    return status;
}
