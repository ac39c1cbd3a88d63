/*
 * Holds the value rules shared by the pages and the import: FieldEditRule and ThresholdPair
 * correct a value after a change, while CheckTypedValue decides beforehand whether a value is one
 * its control could hold. CheckTypedValue dispatches on the field's kind, passing free text to
 * CheckText and masked time text to CheckMaskedText, which in turn use IsValidTimeOfDay and
 * IsValidKeyDate. The message builders give the wording for times and dates that do not exist. No
 * function keeps state.
 */
#include "ValueRules.h"

#include "Encoding.h"
#include "KeyCode.h"
#include "SettingsFields.h"

#include <QDate>

namespace kavel {

// With max 255 and def "0": "" becomes "0", "300" becomes "255", and "12" or "007" stays as typed;
// text that does not parse as an integer is returned unchanged.
QString FieldEditRule(const QString& text, int max, const QString& def) {
    if (text.isEmpty())
        return def;
    int value = 0;
    if (ParseInteger(text, &value) && value > max)
        return QString::number(max);
    return text;
}

// The bar that moved wins: high 40 and low 60 give low 40 when the upper moved, and high 60
// otherwise; equal values are left alone.
void ThresholdPair(InputSettings& input, bool upperMoved) {
    if (upperMoved) {
        if (input.tbHighBorderInp < input.tbLowBorderInp)
            input.tbLowBorderInp = input.tbHighBorderInp;
    } else if (input.tbLowBorderInp > input.tbHighBorderInp) {
        input.tbHighBorderInp = input.tbLowBorderInp;
    }
}

// Integer division rounds down; position 0 shows "0 %" and position kInputLevelMax shows "100 %".
QString ThresholdPercentText(int position) {
    return QString::number(position * 100 / kInputLevelMax) + QStringLiteral(" %");
}

bool IsValidTimeOfDay(int hour, int minute) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

// All three zero is the no-date value; otherwise the year maps to 2000 + year, so QDate applies
// leap years: 29.02.24 exists, 29.02.23 does not, and month 0 never does.
bool IsValidKeyDate(int day, int month, int year) {
    if (day == 0 && month == 0 && year == 0)
        return true;
    return year >= 0 && year <= 99 && QDate::isValid(2000 + year, month, day);
}

// Without a field name the message names only the text, as for the clock.
QString BadTimeMessage(const QString& text, const QString& field) {
    const QString time = field.isEmpty()
                             ? QStringLiteral("Время '%1'").arg(QuoteInput(text))
                             : QStringLiteral("Время '%1' поля %2").arg(QuoteInput(text), field);
    return time + QStringLiteral(" не существует: ") + QString::fromUtf8(kTimeOfDayRule);
}

QString BadDateMessage(const QString& text, const QString& field) {
    // A field's text holds a time before the date.
    if (field.isEmpty())
        return QStringLiteral("Дата '%1' не существует").arg(QuoteInput(text));
    return QStringLiteral("Дата в '%1' поля %2 не существует").arg(QuoteInput(text), field);
}

namespace {

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsHexDigit(QChar c) {
    return IsDigit(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// Two characters of a masked text as a number; a blank counts as 0, as the
// first digit of an hour left blank.
int TwoDigitsAt(const QString& text, qsizetype at) {
    // A blank or any non-digit counts as 0, so " 9" gives 9; at and at + 1 must lie inside the
    // text, which the length and layout checks before the calls ensure.
    int value = 0;
    for (qsizetype i = at; i < at + 2; ++i)
        value = value * 10 + (IsDigit(text.at(i)) ? text.at(i).unicode() - '0' : 0);
    return value;
}

// A masked text against its mask ('9' a digit, '0' a digit or a blank, any
// other character itself), then every "HH:MM" and "DD.MM.YY" in it.
std::optional<QString> CheckMaskedText(const QString& text, const QString& inputMask) {
    // An edit left empty: a free key row's deletion moment.
    if (text.isEmpty())
        return std::nullopt;
    const QString mask = inputMask.section(QLatin1Char(';'), 0, 0);
    // The length is checked first so that each text position lines up with its mask character in
    // the loop below; the message shows "99:99" as "DD:DD".
    if (text.size() != mask.size())
        return QStringLiteral("expected the layout %1, not '%2'")
            .arg(QString(mask)
                     .replace(QLatin1Char('9'), QLatin1Char('D'))
                     .replace(QLatin1Char('0'), QLatin1Char('D')),
                 QuoteInput(text));
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar m = mask.at(i), c = text.at(i);
        const bool fits = m == QLatin1Char('9')   ? IsDigit(c)
                          : m == QLatin1Char('0') ? IsDigit(c) || c == QLatin1Char(' ')
                                                  : c == m;
        if (!fits)
            return QStringLiteral("'%1' does not fit the layout at character %2")
                .arg(QuoteInput(text))
                .arg(i + 1);
    }
    // For every ':' the hour is the two characters before it and the minute the two after, so
    // "HH:MM-HH:MM" checks both times.
    for (qsizetype i = mask.indexOf(QLatin1Char(':')); i >= 0;
         i = mask.indexOf(QLatin1Char(':'), i + 1)) {
        if (!IsValidTimeOfDay(TwoDigitsAt(text, i - 2), TwoDigitsAt(text, i + 1)))
            return QStringLiteral("'%1': a time must lie within 00:00-23:59").arg(text);
    }
    // Only the first '.' is used: the day sits before it, the month after it, and the year at dot
    // + 4, past "MM."; in "HH:MM   DD.MM.YY" the dot is at 10, giving day 8-9, month 11-12, year
    // 14-15.
    const qsizetype dot = mask.indexOf(QLatin1Char('.'));
    if (dot >= 0 && !IsValidKeyDate(TwoDigitsAt(text, dot - 2), TwoDigitsAt(text, dot + 1),
                                    TwoDigitsAt(text, dot + 4)))
        return QStringLiteral("'%1': no such date").arg(text);
    return std::nullopt;
}

std::optional<QString> CheckText(const FieldInfo& f, const QString& text) {
    // size() counts UTF-16 code units, the same units the edit's length limit counts.
    if (f.maxLength > 0 && text.size() > f.maxLength)
        return QStringLiteral("'%1' is longer than the %2 characters the field takes")
            .arg(QuoteInput(text))
            .arg(f.maxLength);
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("control character U+%1 in the text")
                .arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    if (!IsCp1251Text(text))
        return QStringLiteral("'%1' holds a character code page 1251 does not have")
            .arg(QuoteInput(text));
    // An empty code is a free key row and passes; otherwise every third position (2, 5, 8 ...)
    // must be a blank and each other one a hexadecimal digit of either case.
    if (f.keyCode && !text.isEmpty()) {
        bool ok = text.size() == kKeyCodeTextLength;
        for (qsizetype i = 0; ok && i < text.size(); ++i)
            ok = i % 3 == 2 ? text.at(i) == QLatin1Char(' ') : IsHexDigit(text.at(i));
        if (!ok)
            return QStringLiteral("'%1' is not a key code: eight hexadecimal pairs separated by "
                                  "blanks")
                .arg(QuoteInput(text));
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> CheckTypedValue(const FieldInfo& f, const QVariant& value) {
    int number = 0;
    switch (f.kind) {
    case FieldKind::Flag:
        // Only a true boolean passes; a number such as 0 or 1 is refused.
        if (value.typeId() != QMetaType::Bool)
            return QStringLiteral("expected true or false");
        return std::nullopt;
    case FieldKind::Choice:
        // VariantToInt takes 2.0 from JSON but refuses 2.5; with no entries only -1 passes.
        if (!VariantToInt(value, &number))
            return QStringLiteral("expected an entry index");
        if (number < -1 || number >= f.items.size())
            return QStringLiteral("entry index %1 outside -1..%2")
                .arg(number)
                .arg(f.items.size() - 1);
        return std::nullopt;
    case FieldKind::Number: {
        // Text must be digits only (an empty text passes and later becomes the edit-rule default);
        // an integer from 0 is turned into its decimal text so the same length limit applies, and
        // with maxLength 3 both "1234" and 1234 are refused.
        QString digits;
        if (value.typeId() == QMetaType::QString) {
            digits = value.toString();
            for (QChar c : digits) {
                if (!IsDigit(c))
                    return QStringLiteral("'%1' is not a number of digits 0-9")
                        .arg(QuoteInput(digits));
            }
        } else if (VariantToInt(value, &number)) {
            if (number < 0)
                return QStringLiteral("%1 is below 0").arg(number);
            digits = QString::number(number);
        } else {
            return QStringLiteral("expected a whole number");
        }
        if (f.maxLength > 0 && digits.size() > f.maxLength)
            return QStringLiteral("%1 has more than the %2 digits the field takes")
                .arg(QuoteInput(digits))
                .arg(f.maxLength);
        return std::nullopt;
    }
    case FieldKind::Word:
        // No upper bound here: SetField clamps a Word to kInputLevelMax, and the import reports
        // the clamp as a warning.
        if (!VariantToInt(value, &number))
            return QStringLiteral("expected a whole number");
        if (number < 0)
            return QStringLiteral("%1 is below 0").arg(number);
        return std::nullopt;
    case FieldKind::Text:
        if (value.typeId() != QMetaType::QString)
            return QStringLiteral("expected a text");
        return CheckText(f, value.toString());
    case FieldKind::Time:
        if (value.typeId() != QMetaType::QString)
            return QStringLiteral("expected a text");
        return CheckMaskedText(value.toString(), f.inputMask);
    }
    // Reached only by a kind value outside the enumerators.
    return QStringLiteral("unknown kind");
}

} // namespace kavel
