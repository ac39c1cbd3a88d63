#include "SettingsJson.h"

#include "ConfigImage.h"
#include "Encoding.h"
#include "SettingsFields.h"
#include "ValueRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace kavel {

namespace {

QString JsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString JsonValueText(const FieldInfo& f, const QVariant& v) {
    switch (f.kind) {
    case FieldKind::Flag:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldKind::Choice:
    case FieldKind::Word:
        return QString::number(v.toInt());
    case FieldKind::Number: {
        int n = 0;
        return ParseInteger(v.toString(), &n) ? QString::number(n) : JsonString(v.toString());
    }
    case FieldKind::Text:
    case FieldKind::Time:
        break;
    }
    return JsonString(v.toString());
}

// A value as the import asks for it, in the form the settings hold it.
QVariant Requested(const FieldInfo& f, const QJsonValue& json) {
    const QVariant v = json.toVariant();
    int number = 0;
    switch (f.kind) {
    case FieldKind::Number:
        VariantToInt(v, &number);
        return QString::number(number);
    case FieldKind::Choice:
    case FieldKind::Word:
        VariantToInt(v, &number);
        return number;
    case FieldKind::Text:
        // The key dialog forces capitals; a code typed in small letters is the same key.
        return f.keyCode ? QVariant(v.toString().toUpper()) : v;
    case FieldKind::Flag:
    case FieldKind::Time:
        break;
    }
    return v;
}

// Two values of one field that mean the same: a blank first hour digit is
// the hour's leading zero, and a number is its value whatever its digits.
bool SameMeaning(const FieldInfo& f, const QVariant& a, const QVariant& b) {
    if (f.kind == FieldKind::Time)
        return a.toString().replace(QLatin1Char(' '), QLatin1Char('0')) ==
               b.toString().replace(QLatin1Char(' '), QLatin1Char('0'));
    if (f.kind == FieldKind::Number) {
        int x = 0, y = 0;
        if (ParseInteger(a.toString(), &x) && ParseInteger(b.toString(), &y))
            return x == y;
    }
    return a == b;
}

QString Shown(const FieldInfo& f, const QVariant& v) {
    return QuoteInput(JsonValueText(f, v));
}

struct Given {
    const FieldInfo* field;
    QVariant requested;
};

// Both buttons of a radio pair, or both thresholds of an input, that the
// JSON gives contradicting each other.
void CheckPairs(const std::vector<Given>& given, QStringList& errors) {
    for (const Given& a : given) {
        if (a.field->partner.isEmpty())
            continue;
        const auto b = std::find_if(given.begin(), given.end(), [&](const Given& g) {
            return g.field->name == a.field->partner;
        });
        // Each pair once, from the field that comes first.
        if (b == given.end() || b->field < a.field)
            continue;
        if (a.field->kind == FieldKind::Flag) {
            if (a.requested.toBool() == b->requested.toBool())
                errors << QStringLiteral("%1, %2: one button of the pair must be true and the "
                                         "other false")
                              .arg(a.field->name, b->field->name);
            continue;
        }
        // The upper threshold comes first in the table.
        const int upper = std::min(a.requested.toInt(), a.field->max);
        const int lower = std::min(b->requested.toInt(), b->field->max);
        if (lower > upper)
            errors << QStringLiteral("%1, %2: the lower threshold %3 lies above the upper %4")
                          .arg(a.field->name, b->field->name)
                          .arg(lower)
                          .arg(upper);
    }
}

// The one correction the rules make to a value typed whole: a limit.
QString CorrectionWarning(const FieldInfo& f, const QVariant& requested, const QVariant& kept) {
    return QStringLiteral("%1: %2 is above the maximum; %3 kept")
        .arg(f.name, Shown(f, requested), Shown(f, kept));
}

} // namespace

QString SettingsToJson(const DeviceSettings& s) {
    QString json = QStringLiteral("{\n");
    const auto& fields = SettingsFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldInfo& f = fields[i];
        json += QStringLiteral("  %1: %2%3\n")
                    .arg(JsonString(f.name), JsonValueText(f, f.get(s)),
                         i + 1 < fields.size() ? QStringLiteral(",") : QString());
    }
    json += QStringLiteral("}\n");
    return json;
}

JsonImport ImportSettingsJson(const QByteArray& json, DeviceSettings& target) {
    JsonImport result;
    QStringList& errors = result.errors;
    if (json.size() > kMaxSettingsJsonBytes) {
        errors << QStringLiteral("larger than %1 bytes: not a settings file")
                      .arg(kMaxSettingsJsonBytes);
        return result;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull()) {
        errors << QStringLiteral("%1 at offset %2")
                      .arg(parseError.errorString())
                      .arg(parseError.offset);
        return result;
    }
    if (!doc.isObject()) {
        errors << QStringLiteral("expected one JSON object");
        return result;
    }
    const QJsonObject object = doc.object();

    // Every key is checked before anything is set; all faults are listed.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const FieldInfo* f = FindField(it.key());
        if (!f)
            errors << QStringLiteral("%1: no such setting").arg(QuoteInput(it.key()));
        else if (f->kind == FieldKind::Number && !it.value().isDouble())
            errors << QStringLiteral("%1: expected a whole number").arg(f->name);
        else if (const auto why = CheckTypedValue(*f, it.value().toVariant()))
            errors << QStringLiteral("%1: %2").arg(f->name, *why);
    }
    if (!errors.isEmpty())
        return result;
    // In the order of the pages, so that each input's upper threshold is set first.
    std::vector<Given> given;
    for (const FieldInfo& f : SettingsFields()) {
        const auto it = object.constFind(f.name);
        if (it != object.constEnd())
            given.push_back({&f, Requested(f, *it)});
    }
    CheckPairs(given, errors);
    if (!errors.isEmpty())
        return result;

    DeviceSettings s = target;
    // A free row that gets a code is a key added: it starts as the add-key
    // dialog starts one, and the JSON's own values for the row come on top.
    for (int row = 1; row <= kTouchKeyCount; ++row) {
        const auto code = object.constFind(KeyRowKey(row, KeyRowField::Code));
        TouchKeySettings& key = s.touchKeys[row - 1];
        if (!key.used() && code != object.constEnd() && !code->toString().isEmpty())
            key.ResetForNewKey();
    }
    const DeviceSettings before = s;
    for (const Given& g : given) {
        QString error;
        if (!SetField(s, *g.field, g.requested, &error))
            errors << error; // CheckTypedValue let through what SetField refuses
    }
    if (!errors.isEmpty())
        return result;

    QStringList& warnings = result.warnings;
    for (const Given& g : given) {
        const FieldInfo& f = *g.field;
        const QVariant kept = f.get(s);
        if (!SameMeaning(f, g.requested, kept))
            warnings << CorrectionWarning(f, g.requested, kept);
        // A threshold the JSON left alone, pushed along by its partner.
        if (f.kind != FieldKind::Word)
            continue;
        const bool partnerGiven = std::any_of(
            given.begin(), given.end(), [&](const Given& o) { return o.field->name == f.partner; });
        const FieldInfo* p = FindField(f.partner);
        if (!partnerGiven && p->get(before) != p->get(s))
            warnings << QStringLiteral("%1: moved from %2 to %3 to stay in order with %4")
                            .arg(p->name, Shown(*p, p->get(before)), Shown(*p, p->get(s)), f.name);
    }

    // What the image keeps is what a saved project will hold: build it and
    // read it back.
    ConfigImage image{};
    if (const auto error = BuildImage(s, image)) {
        errors << QStringLiteral("%1: %2").arg(error->field, error->message);
        return result;
    }
    DeviceSettings read = s;
    ApplyImage(image, read);
    for (const Given& g : given) {
        const FieldInfo& f = *g.field;
        if (!SameMeaning(f, f.get(s), f.get(read)))
            warnings << QStringLiteral("%1: %2 is not kept by the project, which holds %3")
                            .arg(f.name, Shown(f, f.get(s)), Shown(f, f.get(read)));
    }
    target = s;
    return result;
}

} // namespace kavel
