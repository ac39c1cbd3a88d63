// Saves pictures of the compare table: the project edited in three places
// against the demo controller, the window behind it with its title and Edit
// menu, and the table filtered.
//
//   shot_compare [out-prefix] [width] [height]   (default /tmp/compare 1024 600)
#include "BenchWindow.h"
#include "shell/CompareDialog.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString prefix =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/compare");

    const QSize size = kavel::bench::ShotSize(argc, argv, 2);
    kavel::MainWindow form;
    if (!kavel::bench::ShowConnected(form, size))
        return 1;
    form.Binder().Edit(QStringLiteral("eInp3Name"), QStringLiteral("Склад"));
    form.Binder().Edit(QStringLiteral("cbCallEnInp3Link2"), true);
    form.Binder().Edit(QStringLiteral("cbRele2DoWhenSecOff"), 1);
    form.Binder().Edit(QStringLiteral("keeloq2Name"), QStringLiteral("Гараж"));
    form.findChild<QPushButton*>(QStringLiteral("bCompareDev"))->click();
    kavel::bench::WaitIdle(form);
    kavel::CompareDialog* compare = form.Comparison();
    // Keeps the table inside the window's size: at the default 1024x600 it is 900x420, and at
    // 800x480 it is 760x400.
    compare->resize(std::min(900, size.width() - 40), std::min(420, size.height() - 80));
    // Each later save is combined with this one, so a single failed picture makes the exit status
    // 1.
    bool saved = compare->grab().save(prefix + QStringLiteral("-table.png"));
    // Setting the filter's text narrows the rows before the second picture is taken.
    compare->Filter()->setText(QStringLiteral("вход 3"));
    saved = compare->grab().save(prefix + QStringLiteral("-filtered.png")) && saved;
    compare->OpenRow(0);
    // Lets the window act on the opened row and repaint before it is grabbed.
    QApplication::processEvents();
    saved = form.grab().save(prefix + QStringLiteral("-window.png")) && saved;
    // If no Edit menu is found, no menu picture is taken and the exit status is unchanged.
    if (auto* edit = form.menuBar()->findChild<QMenu*>(QStringLiteral("NEdit"))) {
        edit->popup(QPoint(0, 0));
        // The popup must be shown and painted before its grab; it is hidden again afterwards.
        QApplication::processEvents();
        saved = edit->grab().save(prefix + QStringLiteral("-menu.png")) && saved;
        edit->hide();
    }
    std::printf("%s %s-*.png\n", saved ? "saved" : "could not save", qPrintable(prefix));
    return saved ? 0 : 1;
}
