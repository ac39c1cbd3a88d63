#include "MainForm.h"
#include "Translations.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavel"));
    QApplication::setApplicationVersion(QStringLiteral(KAVEL_VERSION));
    kavel::LoadQtTranslations(app);
    // The window shows as soon as its frame stands; the pages follow at once.
    kavel::TMainForm form(kavel::TMainForm::Start::AfterFirstPaint);
    form.show();
    return QApplication::exec();
}
