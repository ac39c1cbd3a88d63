#pragma once
// Qt's own words in Russian: the standard buttons ("Отмена"), the file
// dialogs and the edit fields' context menu, from the translations the
// distribution installs with Qt.

class QCoreApplication;
class QTranslator;

namespace kavel {

// Installs Qt's Russian translations into the application and returns them
// (owned by app); nullptr, and the English originals stay, when they are
// not installed.
QTranslator* LoadQtTranslations(QCoreApplication& app);

} // namespace kavel
