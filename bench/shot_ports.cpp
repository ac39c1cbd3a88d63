// A picture of the connection page with USB adapters in the port list, and
// one of the list opened: what an installer sees after plugging one in.
//
//   shot_ports [out.png]   (default /tmp/ports.png; the open list beside it, -list.png)
//
// Run it where there is a display, e.g. under xvfb-run.

#include "link/PortList.h"
#include "shell/MainWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

kavel::PortEntry Adapter(const char* name, const char* description, const char* maker, quint16 vid,
                         quint16 pid, const char* serial) {
    kavel::PortEntry p;
    p.name = QString::fromLatin1(name);
    p.location = QStringLiteral("/dev/") + p.name;
    p.description = QString::fromUtf8(description);
    p.manufacturer = QString::fromUtf8(maker);
    p.vendorId = vid;
    p.productId = pid;
    p.serialNumber = QString::fromUtf8(serial);
    return p;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/ports.png");
    QString listOut = out;
    listOut.replace(QStringLiteral(".png"), QStringLiteral("-list.png"));

    // The port list comes from here from the start, as the system's would.
    kavel::MainWindow form(kavel::MainWindow::Start::AfterFirstPaint);
    kavel::PortEntry serial;
    serial.name = QStringLiteral("ttyS0");
    serial.location = QStringLiteral("/dev/ttyS0");
    form.SetPortLister([serial] {
        return kavel::OrderPorts(
            {serial, kavel::DemoPortEntry(),
             Adapter("ttyUSB0", "FT232R USB UART", "FTDI", 0x0403, 0x6001, "A50285BI"),
             Adapter("ttyUSB1", "USB2.0-Serial", "", 0x1a86, 0x7523, "")});
    });
    form.show();

    auto* combo = form.findChild<QComboBox*>(QStringLiteral("cbPort"));
    QTimer::singleShot(800, &form, [&] {
        bool saved = form.grab().save(out);
        combo->showPopup();
        QTimer::singleShot(300, &form, [&, saved]() mutable {
            saved = combo->view()->window()->grab().save(listOut) && saved;
            std::printf("%s\n%s\n", qPrintable(out), qPrintable(listOut));
            QApplication::exit(saved ? 0 : 1);
        });
    });
    return QApplication::exec();
}
