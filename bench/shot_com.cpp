// Pictures of the window connected to a controller on a serial port (on
// Windows, a COM port): the connection page once the controller has
// answered, its serial number read, and the port list opened over it.
//
//   shot_com <port> [out-prefix] [width] [height]   (default /tmp/com 1024 600)
//
// Saves <out-prefix>-connected.png and <out-prefix>-ports.png; run it where
// there is a display (scripts/windows/shots.sh runs it under Wine).

#include "BenchWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: shot_com <port> [out-prefix] [width] [height]\n");
        return 2;
    }
    const QString port = QString::fromLocal8Bit(argv[1]);
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp/com");

    kavel::MainWindow form;
    form.resize(kavel::bench::ShotSize(argc, argv, 3));
    form.show();
    if (!kavel::bench::ConnectTo(form, port)) {
        std::fprintf(stderr, "no controller answered on %s\n", argv[1]);
        return 1;
    }
    kavel::bench::ShowPage(form, QStringLiteral("tsDevCon"));
    const QString serial = form.findChild<QLineEdit*>(QStringLiteral("eSerialNum"))->text();
    std::printf("connected on %s, serial number '%s'\n", argv[1], qPrintable(serial));

    const QString connected = prefix + QStringLiteral("-connected.png");
    const QString ports = prefix + QStringLiteral("-ports.png");
    bool saved = form.grab().save(connected);
    auto* combo = form.findChild<QComboBox*>(QStringLiteral("cbPort"));
    for (int i = 0; i < combo->count(); ++i)
        std::printf("  listed: %s\n", qPrintable(combo->itemText(i)));
    combo->showPopup();
    QTimer::singleShot(300, &form, [&] {
        saved = combo->view()->window()->grab().save(ports) && saved;
        std::printf("%s\n%s\n", qPrintable(connected), qPrintable(ports));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
