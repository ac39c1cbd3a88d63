// A picture of the firmware update under way: the window connects to the
// built-in demo controller, updates it with a made-up 64 KiB firmware and,
// after a few seconds, saves what the screen shows (window and progress
// dialog).
//
//   shot_firmware [out.png] [seconds]   (defaults /tmp/firmware.png, 8)
//
// Run it where there is a display, e.g. under xvfb-run.

#include "BenchWindow.h"
#include "firmware/FirmwareUpdate.h"
#include "shell/FirmwareDialog.h"
#include "shell/GuiHost.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/firmware.png");
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 8;

    QTemporaryDir dir;
    kavel::FirmwareFile file;
    file.text = QByteArrayLiteral("Demo firmware 2.4");
    file.image = QByteArray(64 * 1024, '\x5A');
    const QString path = dir.filePath(QStringLiteral("demo.update"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(kavel::FirmwareFileBytes(file)) < 0)
        return 1;
    f.close();

    kavel::MainWindow form;
    if (!kavel::bench::ShowConnected(form))
        return 1;
    form.SetFirmwareFileChooser([&](const QString&) { return path; });
    form.Host().SetQuestionFn([](const QString&) { return true; });
    int status = 1;
    QTimer::singleShot(seconds * 1000, &form, [&] {
        // The whole screen: the dialog is a window of its own.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        const bool saved = shot.save(out);
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        status = saved ? 0 : 1;
        // Ends the update at its next poll, as its "Отмена" does.
        form.onCancelOperation();
    });
    form.Host().SetMessageFn([](const QString& text) { std::printf("%s\n", qPrintable(text)); });
    form.findChild<QPushButton*>(QStringLiteral("bFrmUpdate"))->click();
    kavel::bench::WaitIdle(form);
    return status;
}
