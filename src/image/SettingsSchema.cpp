/*
 * Builds a JSON Schema document for the settings' JSON form by walking SettingsFields() and giving
 * each field one property whose type and limits follow its kind. MaskPattern turns a time edit's
 * input mask into a regular expression, FieldSchema maps one field to its property object, and
 * SettingsJsonSchema wraps all of them in one object. The code holds no state, so the schema is
 * rebuilt from the field table on every call.
 */
#include "SettingsSchema.h"

#include "FieldCaptions.h"
#include "SettingsFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kavel {

namespace {

// The layout an input mask lets through: '9' a digit, '0' a digit or a
// blank, anything else itself. An empty text is a free key row's.
QString MaskPattern(const QString& inputMask) {
    // Only the part before ';' is the layout; anything after the semicolon is not a character the
    // text must contain, so "99:99;_" is matched as "99:99".
    const QString mask = inputMask.section(QLatin1Char(';'), 0, 0);
    QString pattern;
    for (QChar m : mask) {
        if (m == QLatin1Char('9'))
            pattern += QStringLiteral("[0-9]");
        else if (m == QLatin1Char('0'))
            pattern += QStringLiteral("[0-9 ]");
        else
            pattern += QRegularExpression::escape(QString(m));
    }
    // The anchors and the optional group make the whole text match the layout or be empty, so mask
    // "99" gives "^([0-9][0-9])?$" and takes "42" or "" but not "4".
    return QStringLiteral("^(%1)?$").arg(pattern);
}

QJsonObject FieldSchema(const FieldInfo& f) {
    QJsonObject s{{QStringLiteral("description"), FieldCaption(f.name)}};
    switch (f.kind) {
    case FieldKind::Flag:
        s[QStringLiteral("type")] = QStringLiteral("boolean");
        break;
    // The enum starts with -1 for no entry, then lists the entry indexes in order; for items
    // {"A","B"} it is [-1,0,1] and the description becomes "caption (0 — A; 1 — B)".
    case FieldKind::Choice: {
        // The index of the list's entry; -1 when none is chosen.
        QJsonArray indexes{-1};
        QJsonArray names{kNoEntryText};
        QStringList listed;
        for (qsizetype i = 0; i < f.items.size(); ++i) {
            indexes.append(static_cast<int>(i));
            names.append(f.items[i]);
            listed << QStringLiteral("%1 — %2").arg(i).arg(f.items[i]);
        }
        s[QStringLiteral("type")] = QStringLiteral("integer");
        s[QStringLiteral("enum")] = indexes;
        s[QStringLiteral("enumDescriptions")] = names;
        s[QStringLiteral("description")] =
            QStringLiteral("%1 (%2)").arg(FieldCaption(f.name), listed.join(QStringLiteral("; ")));
        break;
    }
    // Both kinds are bounded 0 to f.max; a Number is an integer here because the import refuses a
    // Number key whose JSON value is not a number.
    case FieldKind::Number:
    case FieldKind::Word:
        s[QStringLiteral("type")] = QStringLiteral("integer");
        s[QStringLiteral("minimum")] = 0;
        s[QStringLiteral("maximum")] = f.max;
        break;
    case FieldKind::Text:
        s[QStringLiteral("type")] = QStringLiteral("string");
        if (f.maxLength > 0)
            s[QStringLiteral("maxLength")] = f.maxLength;
        // A key code is either empty or eight hexadecimal pairs split by single blanks; other text
        // only forbids C0 control characters and DEL, and the code page limit is checked by
        // CheckTypedValue alone.
        s[QStringLiteral("pattern")] =
            f.keyCode ? QStringLiteral("^([0-9A-Fa-f]{2}( [0-9A-Fa-f]{2}){7})?$")
                      : QStringLiteral("^[^\\x00-\\x1f\\x7f]*$");
        break;
    case FieldKind::Time:
        s[QStringLiteral("type")] = QStringLiteral("string");
        s[QStringLiteral("maxLength")] = f.maxLength;
        s[QStringLiteral("pattern")] = MaskPattern(f.inputMask);
        break;
    }
    return s;
}

} // namespace

QByteArray SettingsJsonSchema() {
    QJsonObject properties;
    for (const FieldInfo& f : SettingsFields())
        properties[f.name] = FieldSchema(f);
    // No key is required, since the import sets only the keys it is given; additionalProperties
    // false matches the import refusing any unknown key.
    const QJsonObject schema{
        {QStringLiteral("$schema"), QStringLiteral("https://json-schema.org/draft/2020-12/schema")},
        {QStringLiteral("title"), QStringLiteral("Kavel settings")},
        {QStringLiteral("description"),
         QStringLiteral("Настройки контроллера, как их выводит kavelctl export и принимает "
                        "kavelctl import; ключи — имена полей окна, любой ключ можно опустить.")},
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("additionalProperties"), false},
        {QStringLiteral("properties"), properties},
    };
    return QJsonDocument(schema).toJson(QJsonDocument::Indented);
}

} // namespace kavel
