/*
 * Converts between QString and single-byte code page 1251, parses the decimal text of numeric
 * edits, and makes user text printable in messages. ByteOf and FromCp1251 share one table for the
 * upper half of the code page, so the two directions agree byte for byte. ToCp1251 gives one byte
 * per UTF-16 unit and flags any without a byte. QuoteInput and NotIntegerMessage rely on
 * EscapeControls, which in turn relies on the same IsControl test as HasControls.
 */
#include "Encoding.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kavel {

namespace {

// Code page 1251's upper half, byte 0x80 + i to the character. The table is
// the program's own rather than the system's converter: Qt converts code
// pages through ICU, which Windows builds of Qt go without. 0x98, which the
// code page leaves unassigned, stands for U+0098 both ways, as ICU has it.
// clang-format off
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// clang-format on

// The byte of a character, or -1 when the code page has none.
int ByteOf(char16_t c) {
    // ASCII maps to itself; the two checks before the table keep the search short.
    if (c < 0x80)
        return c;
    // The Cyrillic alphabet without Ё and ё, in order from 0xC0.
    if (c >= 0x0410 && c <= 0x044F)
        return 0xC0 + (c - 0x0410);
    // Only the first 0x40 entries (bytes 0x80-0xBF) are searched, since the range check above
    // already covers 0xC0-0xFF; the unassigned 0x98 entry is found here too, so U+0098
    // round-trips.
    const auto* end = kUpperHalf.begin() + 0x40;
    const auto* at = std::find(kUpperHalf.begin(), end, c);
    return at == end ? -1 : 0x80 + static_cast<int>(at - kUpperHalf.begin());
}

} // namespace

QByteArray ToCp1251(const QString& text, bool* ok) {
    QByteArray out;
    // One output byte per UTF-16 unit, so the text's size is exact; a surrogate half never matches
    // and becomes '?'.
    out.reserve(text.size());
    bool allMapped = true;
    for (const QChar c : text) {
        const int byte = ByteOf(c.unicode());
        if (byte < 0)
            allMapped = false;
        // Unmapped characters still take a byte, so the output length always equals text.size()
        // whatever ok says.
        out.append(static_cast<char>(byte < 0 ? '?' : byte));
    }
    if (ok)
        *ok = allMapped;
    return out;
}

bool IsCp1251Text(const QString& text) {
    bool ok = false;
    ToCp1251(text, &ok);
    return ok;
}

// Never fails: every byte value has a character, the upper half through the table.
QString FromCp1251(const char* data, int size) {
    QString text(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        text[i] = QChar(byte < 0x80 ? char16_t(byte) : kUpperHalf[byte - 0x80]);
    }
    return text;
}

bool ParseInteger(const QString& text, int* value) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    // Only blanks before the sign are skipped; a blank after it or after the digits makes the text
    // invalid.
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Empty text, only blanks, or a lone sign ("-", "+") is not a number.
    if (i == n)
        return false;
    long long v = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
        // One past INT_MAX is let through so that "-2147483648" parses: v reaches 2147483648, is
        // negated to INT_MIN and passes the range test below, while "2147483648" fails there. The
        // early stop also keeps long digit strings from overflowing v.
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    *value = static_cast<int>(v);
    return true;
}

QString NotIntegerMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(QuoteInput(text));
}

QString QuoteInput(const QString& text) {
    // The cut is made before escaping, so an escaped quote may be longer than 60 characters; "..."
    // is added only when text was cut.
    constexpr qsizetype kShownChars = 60;
    if (text.size() <= kShownChars)
        return EscapeControls(text);
    return EscapeControls(text.left(kShownChars)) + QStringLiteral("...");
}

namespace {

bool IsControl(char16_t c) {
    // C0 controls, DEL (0x7F) and the C1 range 0x80-0x9F.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

bool HasControls(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return IsControl(c.unicode()); });
}

QString EscapeControls(const QString& text) {
    // Returns the text unchanged, without building a copy, when nothing needs escaping.
    if (!HasControls(text))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (!IsControl(c)) {
            shown.append(qc);
            continue;
        }
        switch (c) {
        case u'\n':
            shown += QStringLiteral("\\n");
            break;
        case u'\r':
            shown += QStringLiteral("\\r");
            break;
        case u'\t':
            shown += QStringLiteral("\\t");
            break;
        case 0x1B:
            shown += QStringLiteral("\\e");
            break;
        case 0x07:
            shown += QStringLiteral("\\a");
            break;
        default:
            shown += c < 0x80 ? QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'))
                              : QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

} // namespace kavel
