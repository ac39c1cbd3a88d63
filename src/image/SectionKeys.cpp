// Touch-memory keys 1-10 (28 bytes each from 476) and validity templates 1-5
// with rules 1-5 (5 bytes a rule from 351). A record's bytes depend on whether
// its row is used or its rule enabled, so these sections have steps of their own.
#include "Encoding.h"
#include "ImageLayout.h"
#include "KeyCode.h"
#include "SectionSpans.h"
#include "ValueRules.h"

#include <algorithm>

namespace kavel {

namespace {
constexpr int kKeyUsed = 0;
constexpr int kKeyTemporary = 1;
constexpr int kKeySeconds = 2; // always 0
constexpr int kKeyMinute = 3;
constexpr int kKeyHour = 4;
constexpr int kKeyDay = 5;
constexpr int kKeyMonth = 6;
constexpr int kKeyYear = 7;
constexpr int kKeyTemplateEnable = 8;
constexpr int kKeyTemplateNum = 9;
constexpr int kKeyCode = 10; // code byte 0 at 10 up to byte 7 at 17
// The name runs from +18 to the record's last byte, +27.
constexpr int kKeyName = 18;

constexpr int kRuleSize = 5;
// The rules must fill a template exactly, otherwise RuleBase would let one template's last rule
// spill into the next template.
static_assert(kRuleSize * kRuleCount == kTemplateSize);
constexpr int kRuleEnable = 0;
constexpr int kRuleStartMinute = 1;
constexpr int kRuleStartHour = 2;
constexpr int kRuleEndMinute = 3;
constexpr int kRuleEndHour = 4;

// Deletion moment "HH:MM   DD.MM.YY" and rule "HH:MM-HH:MM": where each
// two-digit value starts in the text.
constexpr int kDelHourAt = 0, kDelMinuteAt = 3, kDelDayAt = 8, kDelMonthAt = 11, kDelYearAt = 14;
constexpr int kRuleStartHourAt = 0, kRuleStartMinuteAt = 3, kRuleEndHourAt = 6,
              kRuleEndMinuteAt = 9;

// Rows count from 1: row 2 starts at 476 + 28 = 504 and row 10 at 728, ending at 755 just before
// the inputs.
int KeyBase(int row) {
    return kTouchKeysFirst + kTouchKeyRecordSize * (row - 1);
}
// Template 2, rule 3 starts at 351 + 25 + 10 = 386.
int RuleBase(int t, int r) {
    return kTemplatesFirst + kTemplateSize * (t - 1) + kRuleSize * (r - 1);
}

// Two digits, each converted on its own (a blank is not a digit here).
std::optional<BuildError> TwoDigitValue(const QString& text, int at, const QString& field,
                                        std::uint8_t* out) {
    // Each character is parsed alone, so "7 " fails on the blank instead of reading 7, while "09"
    // gives 0*10 + 9 = 9.
    int value = 0;
    for (int i = at; i < at + 2; ++i) {
        const QString digit = text.mid(i, 1);
        int d = 0;
        if (!ParseInteger(digit, &d))
            return BuildError{NotIntegerMessage(digit), field};
        value = value * 10 + d;
    }
    *out = static_cast<std::uint8_t>(value & 0xFF);
    return std::nullopt;
}

std::optional<BuildError> EncodeKey(const TouchKeySettings& key, int row, ConfigImage& image) {
    std::uint8_t* r = image.data() + KeyBase(row);
    std::fill(r, r + kTouchKeyRecordSize, 0); // a free row, and the bytes after the name's 0
    if (!key.used())
        return std::nullopt;

    KeyCodeBytes code{};
    QString badGroup;
    // The code is checked before the name, so a row with both a bad code and a bad name reports
    // the code. The error is built from the first group that failed.
    if (!ParseKeyCodeText(key.code, &code, &badGroup))
        return BuildError{NotIntegerMessage(badGroup), KeyRowKey(row, KeyRowField::Code)};
    // Code byte 0, the text's last group, lands at +10, and byte 7 lands at +17.
    std::copy(code.begin(), code.end(), r + kKeyCode);

    const QString name = key.name.left(kNameChars);
    const QString nameField = KeyRowKey(row, KeyRowField::Name);
    if (auto e = CheckCp1251(name, nameField))
        return e;
    WriteText(image, KeyBase(row) + kKeyName, name, kNameChars);

    // Bytes written so far stay in the image if a later check of this row returns an error.
    r[kKeyUsed] = 1;
    r[kKeySeconds] = 0;
    const QString delField = KeyRowKey(row, KeyRowField::DelKeyTime);
    const QString& t = key.meTouchDelKeyTime;
    // The minute is parsed before the hour. For "ab:cd   01.01.24" the error is therefore built
    // from "c", not "a".
    for (auto [at, offset] : {std::pair{kDelMinuteAt, kKeyMinute}, std::pair{kDelHourAt, kKeyHour},
                              std::pair{kDelDayAt, kKeyDay}, std::pair{kDelMonthAt, kKeyMonth},
                              std::pair{kDelYearAt, kKeyYear}}) {
        if (auto e = TwoDigitValue(t, at, delField, r + offset))
            return e;
    }
    // Range checks run only after all five values have parsed as digits, and each error message is
    // given the whole text t.
    if (!IsValidTimeOfDay(r[kKeyHour], r[kKeyMinute]))
        return BuildError{BadTimeMessage(t, delField), delField};
    if (!IsValidKeyDate(r[kKeyDay], r[kKeyMonth], r[kKeyYear]))
        return BuildError{BadDateMessage(t, delField), delField};
    r[kKeyTemporary] = key.cbTouchTempEnable ? 1 : 0;
    r[kKeyTemplateEnable] = key.cbTouchTemplateEnable ? 1 : 0;
    int number = 0;
    // Only the low 8 bits of the number are kept: 260 is stored as 4.
    if (!ParseInteger(key.eTouchTamplateNum, &number))
        return BuildError{NotIntegerMessage(key.eTouchTamplateNum),
                          KeyRowKey(row, KeyRowField::TemplateNum)};
    r[kKeyTemplateNum] = static_cast<std::uint8_t>(number & 0xFF);
    return std::nullopt;
}

void DecodeKey(const ConfigImage& image, int row, TouchKeySettings& key) {
    const std::uint8_t* r = image.data() + KeyBase(row);
    // Only a state byte of exactly 1 marks a used row; any other value resets the whole row.
    if (r[kKeyUsed] != 1) {
        // A free row: empty cells, boxes clear, the emptied number shown as "1".
        key = TouchKeySettings{};
        return;
    }
    KeyCodeBytes code{};
    std::copy(r + kKeyCode, r + kKeyCode + kKeyCodeBytes, code.begin());
    // KeyCodeText prints byte 7 first, so the text reads the record from +17 down to +10.
    key.code = KeyCodeText(code);
    key.name = ReadText(image, KeyBase(row) + kKeyName, kNameFieldBytes);
    // Bytes 9, 5, 1, 12, 24 for hour, minute, day, month and year give "09:05   01.12.24", the
    // layout EncodeKey parses. A byte of 100 or more gives three digits and moves every later
    // value.
    key.meTouchDelKeyTime = TwoDigits(r[kKeyHour]) + QLatin1Char(':') + TwoDigits(r[kKeyMinute]) +
                            QStringLiteral("   ") + TwoDigits(r[kKeyDay]) + QLatin1Char('.') +
                            TwoDigits(r[kKeyMonth]) + QLatin1Char('.') + TwoDigits(r[kKeyYear]);
    key.cbTouchTempEnable = r[kKeyTemporary] == 1;
    key.cbTouchTemplateEnable = r[kKeyTemplateEnable] == 1;
    key.eTouchTamplateNum =
        FieldEditRule(QString::number(r[kKeyTemplateNum]), kTemplateNumMax, kTemplateNumDefault);
}

std::optional<BuildError> EncodeKeys(const DeviceSettings& s, ConfigImage& image) {
    for (int row = 1; row <= kTouchKeyCount; ++row) {
        // The first failing row stops the build. Rows before it are written, and rows after it
        // keep their old bytes.
        if (auto e = EncodeKey(s.touchKeys[row - 1], row, image))
            return e;
    }
    return std::nullopt;
}

void DecodeKeys(const ConfigImage& image, DeviceSettings& s) {
    for (int row = 1; row <= kTouchKeyCount; ++row)
        DecodeKey(image, row, s.touchKeys[row - 1]);
}

std::optional<BuildError> EncodeTemplates(const DeviceSettings& s, ConfigImage& image) {
    for (int t = 1; t <= kTemplateCount; ++t) {
        for (int ru = 1; ru <= kRuleCount; ++ru) {
            const TemplateRuleSettings& rule = s.templates[t - 1][ru - 1];
            std::uint8_t* b = image.data() + RuleBase(t, ru);
            // A disabled rule stays as five zero bytes, which DecodeTemplates shows as
            // "00:00-00:00" with the box clear.
            std::fill(b, b + kRuleSize, 0);
            if (!rule.cbTamplateRuleEnable)
                continue;
            const QString field = RuleTimeKey(t, ru);
            // The enable byte is set before the times are parsed. A rule with a bad time therefore
            // leaves enable at 1, and the values parsed so far, in the image when the error
            // returns.
            b[kRuleEnable] = 1;
            // For "08:30-17:45" the loop stores 30, 8, 45 and 17 at +1 to +4.
            for (auto [at, offset] : {std::pair{kRuleStartMinuteAt, kRuleStartMinute},
                                      std::pair{kRuleStartHourAt, kRuleStartHour},
                                      std::pair{kRuleEndMinuteAt, kRuleEndMinute},
                                      std::pair{kRuleEndHourAt, kRuleEndHour}}) {
                if (auto e = TwoDigitValue(rule.meTamplateRule, at, field, b + offset))
                    return e;
            }
            // Start and end are each checked only as a time of day, so an end earlier than the
            // start is accepted.
            if (!IsValidTimeOfDay(b[kRuleStartHour], b[kRuleStartMinute]) ||
                !IsValidTimeOfDay(b[kRuleEndHour], b[kRuleEndMinute]))
                return BuildError{BadTimeMessage(rule.meTamplateRule, field), field};
        }
    }
    return std::nullopt;
}

void DecodeTemplates(const ConfigImage& image, DeviceSettings& s) {
    for (int t = 1; t <= kTemplateCount; ++t) {
        for (int ru = 1; ru <= kRuleCount; ++ru) {
            TemplateRuleSettings& rule = s.templates[t - 1][ru - 1];
            const std::uint8_t* b = image.data() + RuleBase(t, ru);
            // A disabled rule shows its bytes too (00:00-00:00 once built).
            rule.cbTamplateRuleEnable = b[kRuleEnable] == 1;
            rule.meTamplateRule = TwoDigits(b[kRuleStartHour]) + QLatin1Char(':') +
                                  TwoDigits(b[kRuleStartMinute]) + QLatin1Char('-') +
                                  TwoDigits(b[kRuleEndHour]) + QLatin1Char(':') +
                                  TwoDigits(b[kRuleEndMinute]);
        }
    }
}

} // namespace

QString KeyCodeText(const KeyCodeBytes& bytes) {
    QString text;
    text.reserve(kKeyCodeTextLength);
    // The loop walks from byte 7 down to byte 0, with a blank before every group but the first.
    // bytes[7] = 0xAB and bytes[0] = 0x01, the rest 0, give "AB 00 00 00 00 00 00 01", which is
    // 8*2 + 7 = 23 characters.
    for (int i = kKeyCodeBytes - 1; i >= 0; --i) {
        if (i != kKeyCodeBytes - 1)
            text += QLatin1Char(' ');
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

bool ParseKeyCodeText(const QString& text, KeyCodeBytes* bytes, QString* badGroup) {
    for (int g = 0; g < kKeyCodeBytes; ++g) {
        // Group g starts at position 3g. The characters between groups are not checked, and a text
        // too short gives a group under two characters, which fails.
        const QString group = text.mid(3 * g, 2);
        bool ok = group.size() == 2;
        for (QChar c : group)
            ok = ok && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('f')));
        if (!ok) {
            if (badGroup)
                *badGroup = group;
            return false;
        }
        (*bytes)[kKeyCodeBytes - 1 - g] = static_cast<std::uint8_t>(group.toUInt(nullptr, 16));
    }
    return true;
}

ImageSection TouchKeysSection() {
    ImageSection s{QStringLiteral("touchKeys"),
                   kTouchKeysFirst,
                   kTouchKeyRecordSize * kTouchKeyCount,
                   {},
                   EncodeKeys,
                   DecodeKeys};
    // The Record spans give the overlap check each row's 28 bytes; EncodeKeys and DecodeKeys move
    // the data.
    for (int row = 1; row <= kTouchKeyCount; ++row)
        s.fields.push_back(
            RecordSpan(QStringLiteral("touchKey%1").arg(row), KeyBase(row), kTouchKeyRecordSize));
    return s;
}

ImageSection TemplatesSection() {
    ImageSection s{QStringLiteral("templates"),
                   kTemplatesFirst,
                   kTemplateSize * kTemplateCount,
                   {},
                   EncodeTemplates,
                   DecodeTemplates};
    // There is one 5-byte span per rule, named by template and rule, for example template2Rule3 at
    // 386.
    for (int t = 1; t <= kTemplateCount; ++t) {
        for (int ru = 1; ru <= kRuleCount; ++ru)
            s.fields.push_back(RecordSpan(QStringLiteral("template%1Rule%2").arg(t).arg(ru),
                                          RuleBase(t, ru), kRuleSize));
    }
    return s;
}

} // namespace kavel
