// Saves a picture of the window in the middle of a project read from the demo
// controller paced like a 9600-baud line: the locked pages, what runs and how
// far it is, and "Отмена" at the bottom. Then cancels the read.
//
//   shot_busy [out.png] [width] [height]     (default /tmp/busy.png 1024 600)
#include "BenchWindow.h"
#include "shell/MainWindow.h"
#include "sim/DemoFramePort.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/busy.png");

    kavel::MainWindow form;
    if (!kavel::bench::ShowConnected(form, kavel::bench::ShotSize(argc, argv, 2)))
        return 1;
    kavel::DemoSimulator()->Pacing().on = true;
    int status = 1;
    QTimer::singleShot(1500, &form, [&] {
        const bool saved = form.grab().save(out);
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        status = saved ? 0 : 1;
        form.onCancelOperation();
    });
    form.findChild<QPushButton*>(QStringLiteral("bReadProj"))->click();
    kavel::bench::WaitIdle(form);
    return status;
}
