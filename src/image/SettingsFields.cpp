/*
 * Looks up catalogue records by control name, reads a setting through its record and writes one
 * after checking the value's type. FindField builds a name-to-record hash once and keeps pointers
 * into the static vector of SettingsFields. SetField by name resolves the record and then applies
 * that kind's rules. Flags and texts must arrive as bool or string, choices as an index from -1
 * up, and numbers as text or an integer passed through FieldEditRule. Threshold positions are
 * clamped and then reconciled with their input's other threshold. Every refusal returns before the
 * settings change and reports the field name and reason through the optional error string.
 */
#include "SettingsFields.h"

#include "ValueRules.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kavel {

// Accepts only integer and floating QVariant types, so strings and bools are refused even where
// they would convert; *out is left unchanged on failure.
bool VariantToInt(const QVariant& v, int* out) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: {
        bool ok = false;
        const qlonglong x = v.toLongLong(&ok);
        // A 64-bit value outside int's range, such as 3000000000, is refused rather than
        // truncated.
        if (!ok || x < INT_MIN || x > INT_MAX)
            return false;
        *out = static_cast<int>(x);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // A double must be finite and whole and fit in int: 3.0 gives 3, while 3.5 or 1e10 fail.
        if (!std::isfinite(d) || d != std::floor(d) || d < INT_MIN || d > INT_MAX)
            return false;
        *out = static_cast<int>(d);
        return true;
    }
    default:
        return false;
    }
}

namespace {

// Finds the input from the threshold's name: tbHighBorderInp3 gives upper true and inputs[2]. Any
// name that does not start with the high prefix is read as the low one, so callers pass only Word
// field names.
InputSettings* InputOfThreshold(DeviceSettings& s, const QString& name, bool* upper) {
    static const QString high = QStringLiteral("tbHighBorderInp");
    static const QString low = QStringLiteral("tbLowBorderInp");
    const bool isHigh = name.startsWith(high);
    const int n = name.mid(isHigh ? high.size() : low.size()).toInt();
    *upper = isHigh;
    return &s.inputs[n - 1];
}

} // namespace

const FieldInfo* FindField(const QString& name) {
    // Built on first use from the static vector, so the stored pointers stay valid; if two records
    // shared a name, insert would keep the later one.
    static const QHash<QString, const FieldInfo*> index = [] {
        QHash<QString, const FieldInfo*> h;
        for (const FieldInfo& f : SettingsFields())
            h.insert(f.name, &f);
        return h;
    }();
    return index.value(name, nullptr);
}

QVariant GetField(const DeviceSettings& s, const QString& name) {
    const FieldInfo* f = FindField(name);
    // An unknown name gives an invalid QVariant instead of an error.
    return f ? f->get(s) : QVariant();
}

bool SetField(DeviceSettings& s, const FieldInfo& f, const QVariant& value, QString* error) {
    // error is optional; when given it receives the field name and the reason, e.g. "ePIN:
    // expected a text".
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(f.name, why);
        return false;
    };
    switch (f.kind) {
    case FieldKind::Flag:
        // Only a real bool is accepted; 0, 1 or text are refused.
        if (value.typeId() != QMetaType::Bool)
            return fail(QStringLiteral("expected true or false"));
        f.set(s, value);
        return true;
    case FieldKind::Choice: {
        int index = 0;
        if (!VariantToInt(value, &index))
            return fail(QStringLiteral("expected an entry index"));
        // -1 is allowed besides the item indices, so with the three reaction items the range is
        // -1..2.
        if (index < -1 || index >= f.items.size())
            return fail(
                QStringLiteral("entry index %1 outside -1..%2").arg(index).arg(f.items.size() - 1));
        f.set(s, index);
        return true;
    }
    case FieldKind::Number: {
        QString text;
        int number = 0;
        // Text passes as it is and integers are first turned into text, so 42 and "42" give the
        // same result once FieldEditRule applies max and def.
        if (value.typeId() == QMetaType::QString)
            text = value.toString();
        else if (VariantToInt(value, &number))
            text = QString::number(number);
        else
            return fail(QStringLiteral("expected a number"));
        f.set(s, FieldEditRule(text, f.max, f.def));
        return true;
    }
    case FieldKind::Word: {
        int position = 0;
        if (!VariantToInt(value, &position))
            return fail(QStringLiteral("expected a whole number"));
        // An out-of-range position is clamped rather than refused: -5 stores 0.
        f.set(s, std::clamp(position, 0, f.max));
        bool upper = false;
        InputSettings* input = InputOfThreshold(s, f.name, &upper);
        // Runs after the clamped value is stored, so ThresholdPair sees the new position and which
        // side changed.
        ThresholdPair(*input, upper);
        return true;
    }
    case FieldKind::Text:
    case FieldKind::Time:
        if (value.typeId() != QMetaType::QString)
            return fail(QStringLiteral("expected a text"));
        f.set(s, value);
        return true;
    }
    // Reached only for a kind value outside the listed cases.
    return fail(QStringLiteral("unknown kind"));
}

bool SetField(DeviceSettings& s, const QString& name, const QVariant& value, QString* error) {
    const FieldInfo* f = FindField(name);
    if (!f) {
        if (error)
            *error = QStringLiteral("%1: no such setting").arg(name);
        return false;
    }
    // The name form shares all checks with the record form and adds only the unknown-name error.
    return SetField(s, *f, value, error);
}

} // namespace kavel
