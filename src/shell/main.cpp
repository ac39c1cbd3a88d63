#include "MainForm.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavel"));
    QApplication::setApplicationVersion(QStringLiteral(KAVEL_VERSION));
    kavel::TMainForm form;
    form.show();
    return QApplication::exec();
}
