/*
 * Lists what differs between two configuration images, for display and export. CompareImages loads
 * both images into settings and compares them field by field in the field list's order, folding
 * every changed field of a key, template or fob row into one row difference. It then reports runs
 * of image bytes that no field owns, and last the voice table entries when both tables are given.
 * DifferenceLine and DifferencesJson render the list as text lines or an indented JSON array.
 */
#include "Compare.h"

#include "image/Encoding.h"
#include "image/FieldCaptions.h"
#include "image/ImageLayout.h"
#include "image/SettingsFields.h"
#include "keys/KeyTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <set>

namespace kavel {

namespace {

// The rows of the key, template and fob tables, by the names of their fields.
enum class Table { None, Key, Template, Fob };

// Names the table and the 1-based row from the number in a field's name: "cbTouch12TempEnable"
// gives Key and row 12. The template pattern has no end anchor, so any name beginning that way
// matches. A name no pattern takes leaves row untouched and gives None.
Table TableOf(const QString& name, int* row) {
    static const QRegularExpression key(
        QStringLiteral("^(?:touchKey|cbTouch|meTouch|eTouch)(\\d+)(?:Code|Name|TempEnable|"
                       "DelKeyTime|TemplateEnable|TamplateNum)$"));
    static const QRegularExpression tpl(QStringLiteral("^(?:cb|me)Tamplate(\\d+)Rule"));
    static const QRegularExpression fob(
        QStringLiteral("^(?:keeloq|cbKEELOQ)(\\d+)(?:Name|Enable)$"));
    for (const auto& [re, table] : {std::pair{&key, Table::Key}, std::pair{&tpl, Table::Template},
                                    std::pair{&fob, Table::Fob}}) {
        const QRegularExpressionMatch m = re->match(name);
        if (m.hasMatch()) {
            *row = m.captured(1).toInt();
            return table;
        }
    }
    return Table::None;
}

QString KeyRowText(const TouchKeySettings& k) {
    if (!k.used())
        return kEmptyText;
    QStringList parts{k.code, k.name.isEmpty() ? QStringLiteral("(без имени)") : k.name};
    parts << (k.cbTouchTempEnable ? QStringLiteral("временный до ") + k.meTouchDelKeyTime
                                  : QStringLiteral("постоянный"));
    parts << (k.cbTouchTemplateEnable ? QStringLiteral("шаблон ") + k.eTouchTamplateNum
                                      : QStringLiteral("без шаблона"));
    return parts.join(QStringLiteral("; "));
}

QString TemplateRowText(const std::array<TemplateRuleSettings, kRuleCount>& rules) {
    QStringList parts;
    for (int r = 0; r < kRuleCount; ++r)
        parts << QStringLiteral("%1: %2").arg(r + 1).arg(rules[std::size_t(r)].cbTamplateRuleEnable
                                                             ? rules[std::size_t(r)].meTamplateRule
                                                             : QStringLiteral("выкл"));
    return parts.join(QStringLiteral("; "));
}

QString FobRowText(const FobSettings& f) {
    if (!f.used())
        return kEmptyText;
    return QStringLiteral("%1; %2").arg(f.name, FobStateText(f.cbKEELOQEnable));
}

// The row of a table as one difference, with the first control that differs.
Difference RowDifference(Table table, int row, const DeviceSettings& a, const DeviceSettings& b,
                         const QString& firstControl) {
    Difference d;
    d.row = row;
    d.control = firstControl;
    // The row's page is its controls' page.
    const FieldPlace place = PlaceOfField(firstControl);
    d.page = place.page;
    d.pageTitle = place.pageTitle;
    // Rows are numbered from 1 in field names, so row 1 is element 0 of each table.
    const std::size_t i = std::size_t(row - 1);
    switch (table) {
    case Table::Key:
        d.caption = QStringLiteral("Ключ %1").arg(row);
        d.left = KeyRowText(a.touchKeys[i]);
        d.right = KeyRowText(b.touchKeys[i]);
        break;
    case Table::Template:
        d.caption = QStringLiteral("Шаблон %1").arg(row);
        d.left = TemplateRowText(a.templates[i]);
        d.right = TemplateRowText(b.templates[i]);
        break;
    case Table::Fob:
        d.caption = QStringLiteral("Брелок %1").arg(row);
        d.left = FobRowText(a.fobs[i]);
        d.right = FobRowText(b.fobs[i]);
        break;
    case Table::None:
        break;
    }
    return d;
}

// Whether a field shows the complement of the one before it (the second
// button of a radio pair): the pair is told once, by its first button.
bool IsSecondOfPair(const FieldInfo& f) {
    if (f.kind != FieldKind::Flag || f.partner.isEmpty())
        return false;
    const FieldInfo* first = FindField(f.partner);
    // The partner counts as first only when FindField's entry lies at a lower address than f, that
    // is, earlier in the same field list. A partner that is not found leaves f to be reported
    // itself.
    return first && first < &f;
}

void CompareFields(const DeviceSettings& a, const DeviceSettings& b, std::vector<Difference>& out) {
    // Marks the rows already reported, so a row with several changed fields gives one difference,
    // named by its first changed control.
    std::set<std::pair<Table, int>> rowsDone;
    for (const FieldInfo& f : SettingsFields()) {
        if (IsSecondOfPair(f))
            continue;
        const QVariant va = f.get(a);
        const QVariant vb = f.get(b);
        if (va == vb)
            continue;
        int row = 0;
        const Table table = TableOf(f.name, &row);
        if (table != Table::None) {
            // Erasing the mark when the row texts match lets a later field of the same row be
            // tried again.
            if (rowsDone.insert({table, row}).second) {
                Difference d = RowDifference(table, row, a, b, f.name);
                // A change the row's text does not show (a deletion moment
                // of a key that is not temporary) is not a difference.
                if (d.left != d.right)
                    out.push_back(std::move(d));
                else
                    rowsDone.erase({table, row});
            }
            continue;
        }
        const FieldPlace place = PlaceOfField(f.name);
        Difference d;
        d.page = place.page;
        d.pageTitle = place.pageTitle;
        d.caption = place.caption;
        d.control = f.name;
        d.left = DisplayValue(f, va);
        d.right = DisplayValue(f, vb);
        // Text, number and time fields also keep their raw strings. DifferenceLine quotes these,
        // and DifferencesJson exports them instead of the display values.
        if (f.kind == FieldKind::Text || f.kind == FieldKind::Number || f.kind == FieldKind::Time) {
            d.typed = true;
            d.leftTyped = va.toString();
            d.rightTyped = vb.toString();
        }
        out.push_back(std::move(d));
    }
}

// Which of bytes 0-1455 belong to a field (a record counts for all its bytes).
std::array<bool, kImageChecksumOffset> OwnedBytes() {
    // Only offsets below kImageChecksumOffset are marked, so a field reaching into the checksum is
    // clipped there.
    std::array<bool, kImageChecksumOffset> owned{};
    for (const ImageSection& section : ImageSections())
        for (const ImageField& f : section.fields)
            for (int i = f.offset; i < f.offset + f.width && i < kImageChecksumOffset; ++i)
                owned[std::size_t(i)] = true;
    return owned;
}

QString HexBytes(const ConfigImage& image, int first, int last) {
    QStringList bytes;
    for (int i = first; i <= last; ++i)
        bytes << QStringLiteral("%1").arg(image[std::size_t(i)], 2, 16, QLatin1Char('0')).toUpper();
    return bytes.join(QLatin1Char(' '));
}

void CompareLooseBytes(const ConfigImage& a, const ConfigImage& b, std::vector<Difference>& out) {
    // The ownership map depends only on the layout, so it is built once, on first use.
    static const std::array<bool, kImageChecksumOffset> owned = OwnedBytes();
    for (int i = 0; i < kImageChecksumOffset; ++i) {
        if (owned[std::size_t(i)] || a[std::size_t(i)] == b[std::size_t(i)])
            continue;
        // Grows the run while the next byte is also unowned and different. If bytes 100 and 101
        // differ and 102 matches, one difference covers 100-101 and the loop resumes at 102.
        int last = i;
        while (last + 1 < kImageChecksumOffset && !owned[std::size_t(last + 1)] &&
               a[std::size_t(last + 1)] != b[std::size_t(last + 1)])
            ++last;
        Difference d;
        d.caption = i == last
                        ? QStringLiteral("Байт %1 образа, не принадлежащий ни одному полю").arg(i)
                        : QStringLiteral("Байты %1-%2 образа, не принадлежащие ни одному полю")
                              .arg(i)
                              .arg(last);
        d.left = HexBytes(a, i, last);
        d.right = HexBytes(b, i, last);
        out.push_back(std::move(d));
        i = last;
    }
}

void CompareVoice(const VoiceTableBlock& a, const VoiceTableBlock& b,
                  std::vector<Difference>& out) {
    for (int entry = 1; entry <= kVoiceEntryCount; ++entry) {
        const QString left = EntryToName(a, entry);
        const QString right = EntryToName(b, entry);
        if (left == right)
            continue;
        auto shown = [](const QString& name) { return name.isEmpty() ? kEmptyText : name; };
        // The braces fill Difference's members in order: page, page title, caption, control, the
        // entry number as row, the shown names, typed, then the raw names. Reordering Difference's
        // members changes what this line sets.
        out.push_back({kVoicePage, kVoicePageTitle,
                       QStringLiteral("Сообщение %1: %2").arg(entry).arg(VoiceEventText(entry)),
                       QStringLiteral("sgVoiceConf"), entry, shown(left), shown(right), true, left,
                       right});
    }
}

} // namespace

std::vector<Difference> CompareImages(const ConfigImage& left, const ConfigImage& right,
                                      const VoiceTableBlock* leftVoice,
                                      const VoiceTableBlock* rightVoice) {
    DeviceSettings a;
    DeviceSettings b;
    ApplyImage(left, a);
    ApplyImage(right, b);
    std::vector<Difference> out;
    CompareFields(a, b, out);
    CompareLooseBytes(left, right, out);
    // Voice tables are compared only when both sides supply one. If either is null, the list holds
    // only field and byte differences.
    if (leftVoice && rightVoice)
        CompareVoice(*leftVoice, *rightVoice, out);
    return out;
}

QString DifferenceLine(const Difference& d) {
    // Builds "page title / caption (control): left -> right", dropping the title or control when
    // empty. Typed values appear in quotes, or as kEmptyText when empty.
    QString where =
        d.pageTitle.isEmpty() ? d.caption : QStringLiteral("%1 / %2").arg(d.pageTitle, d.caption);
    if (!d.control.isEmpty())
        where += QStringLiteral(" (%1)").arg(d.control);
    auto shown = [&](const QString& value, const QString& typed) {
        if (!d.typed)
            return EscapeControls(value);
        return typed.isEmpty() ? kEmptyText
                               : QLatin1Char('"') + EscapeControls(typed) + QLatin1Char('"');
    };
    return QStringLiteral("%1: %2 -> %3")
        .arg(EscapeControls(where), shown(d.left, d.leftTyped), shown(d.right, d.rightTyped));
}

QByteArray DifferencesJson(const std::vector<Difference>& differences) {
    QJsonArray array;
    for (const Difference& d : differences) {
        array.append(QJsonObject{{QStringLiteral("page"), d.page},
                                 {QStringLiteral("pageTitle"), d.pageTitle},
                                 {QStringLiteral("caption"), d.caption},
                                 {QStringLiteral("control"), d.control},
                                 {QStringLiteral("row"), d.row},
                                 {QStringLiteral("left"), d.typed ? d.leftTyped : d.left},
                                 {QStringLiteral("right"), d.typed ? d.rightTyped : d.right}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace kavel
