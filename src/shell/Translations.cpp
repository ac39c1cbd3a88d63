/*
 * Installs Qt's Russian catalogue from Qt's translations folder.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kavel {

QTranslator* LoadQtTranslations(QCoreApplication& app) {
    // "qt_ru" gathers the modules' catalogues (qtbase_ru and the rest).
    auto* translator = new QTranslator(&app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The locale-based "qt_ru" is tried first, then "qtbase_ru" alone.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"),
                          QStringLiteral("_"), dir) &&
        !translator->load(QStringLiteral("qtbase_ru"), dir)) {
        // When neither loads, the translator is deleted and Qt keeps its English texts.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace kavel
