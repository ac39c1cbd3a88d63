#pragma once
// Where each setting stands in the window and what it is called there, read
// from the settings' catalogue: the page (its objectName and the title the
// page tree shows) and the control's caption, completed by the group it sits
// in where the caption alone would not say which setting it is ("Дозвон:
// вход 3"). Compare, the export's schema, the report, the pages and every
// message that names a setting take their words from here.

#include "SettingsFields.h"

#include <QString>
#include <QVariant>

namespace kavel {

struct FieldPlace {
    QString page;      // the page's objectName ("tsInp3")
    QString pageTitle; // its node in the page tree ("Вход 3")
    QString caption;   // the control's caption ("Название входа")
};

// The place of a setting by its control name; empty for an unknown name.
FieldPlace PlaceOfField(const QString& name);
// The caption with its page, "Вход 3: Верхняя граница", each setting's own
// (the description of its key in the export's JSON Schema); empty for an
// unknown name.
QString FieldCaption(const QString& name);

// The catalogue's words for one setting (see FieldInfo); empty for an unknown name.
QString CaptionOf(const QString& name);
QString GroupOf(const QString& name);
QString LabelOf(const QString& name);
// The title of a page that holds settings ("tsInp3": "Вход 3"); empty for another.
QString PageTitleOf(const QString& page);

// A value of the field as the installer reads it on its page: "да"/"нет",
// a list entry's text (kNoEntryText for none), a number, a text (kEmptyText
// when empty), a time.
QString DisplayValue(const FieldInfo& field, const QVariant& value);
inline const QString kNoEntryText = QStringLiteral("(не выбрано)");
inline const QString kEmptyText = QStringLiteral("(пусто)");

// The page of the voice table, which holds no setting of the registry.
inline const QString kVoicePage = QStringLiteral("tsVoiceMess");
inline const QString kVoicePageTitle = QStringLiteral("Голосовые сообщения");

} // namespace kavel
