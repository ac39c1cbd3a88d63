#include "MainWindow.h"
#include "Translations.h"
#include "common/Version.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before the application starts: it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kavel %s\n", KAVEL_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavel"));
    QApplication::setApplicationVersion(QStringLiteral(KAVEL_VERSION));
    kavel::LoadQtTranslations(app);
    // The window shows as soon as its frame stands; the pages follow at once.
#ifndef Q_OS_WIN
    // On Windows the window takes the program's own icon (its resources).
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kavel.svg")));
#endif
    kavel::MainWindow form(kavel::MainWindow::Start::AfterFirstPaint);
    form.show();
    return QApplication::exec();
}
