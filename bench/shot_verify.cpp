// Pictures of a write the controller did not keep: the demo controller
// drops the writes of input 3's section, the check after the write finds the
// name typed missing, and the warning that offers to write again and the
// difference table behind it are saved as pictures.
//
//   shot_verify [out-prefix] [width] [height]   (default /tmp/verify 1024 600)
#include "BenchWindow.h"
#include "shell/CompareDialog.h"
#include "shell/GuiHost.h"
#include "shell/MainWindow.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString prefix =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/verify");
    const QSize size = kavel::bench::ShotSize(argc, argv, 2);

    auto sim = std::make_shared<kavel::Simulator>();
    kavel::MainWindow form(
        [sim](const QString&) -> std::unique_ptr<kavel::FramePort> {
            return std::make_unique<kavel::DemoFramePort>(sim);
        },
        kavel::SystemPauser());
    // Messages go to the log alone: no box waits for a click.
    form.Host().SetMessageFn([&form](const QString& text) { form.AddLogLine(text); });
    if (!kavel::bench::ShowConnected(form, size))
        return 1;
    form.findChild<QPushButton*>(QStringLiteral("bReadProj"))->click();
    kavel::bench::WaitIdle(form);
    form.findChild<QCheckBox*>(QStringLiteral("cbVerifyWrite"))->setChecked(true);
    form.Binder().Edit(QStringLiteral("eInp3Name"), QStringLiteral("Склад"));
    form.Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("1234"));
    sim->Failures().ignoreWrites.insert({7, 2});
    bool saved = false;
    // The warning is a modal box: pictured, with the table behind it, and
    // answered "Закрыть" from within its own loop.
    std::function<void()> look = [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) {
            QTimer::singleShot(50, look);
            return;
        }
        kavel::CompareDialog* compare = form.Comparison();
        compare->resize(std::min(900, size.width() - 40), std::min(420, size.height() - 80));
        saved = box->grab().save(prefix + QStringLiteral("-warning.png"));
        saved = compare->grab().save(prefix + QStringLiteral("-table.png")) && saved;
        saved = form.grab().save(prefix + QStringLiteral("-window.png")) && saved;
        box->close();
    };
    QTimer::singleShot(50, look);
    form.findChild<QPushButton*>(QStringLiteral("bLoadProj"))->click();
    kavel::bench::WaitIdle(form);
    const QDeadlineTimer deadline(60000);
    while (!saved && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::printf("%s %s-*.png\n", saved ? "saved" : "could not save", qPrintable(prefix));
    return saved ? 0 : 1;
}
