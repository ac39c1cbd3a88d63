#include "Encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <limits>

namespace kavel {

namespace {

bool IsAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool IsAscii(const char* data, int size) {
    for (int i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QByteArray ToCp1251(const QString& text, bool* ok) {
    // Names and numbers are nearly always ASCII; the converter is only needed
    // for the rest, and opening it costs more than the whole field.
    if (IsAscii(text)) {
        if (ok)
            *ok = true;
        return text.toLatin1();
    }
    QStringEncoder whole("windows-1251", QStringConverter::Flag::Stateless);
    QByteArray out = whole(text);
    if (!whole.hasError() && out.size() == text.size()) {
        if (ok)
            *ok = true;
        return out;
    }
    // Some character has no byte: find which, one at a time.
    out.clear();
    bool allMapped = true;
    for (QChar c : text) {
        QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
        const QByteArray one = encoder(QStringView(&c, 1));
        if (encoder.hasError() || one.size() != 1) {
            allMapped = false;
            out.append('?');
        } else {
            out.append(one);
        }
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

QString FromCp1251(const char* data, int size) {
    if (IsAscii(data, size))
        return QString::fromLatin1(data, size);
    QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    return decoder(QByteArrayView(data, size));
}

bool ParseInteger(const QString& text, int* value) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == n)
        return false;
    long long v = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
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
    constexpr qsizetype kShownChars = 60;
    if (text.size() <= kShownChars)
        return EscapeControls(text);
    return EscapeControls(text.left(kShownChars)) + QStringLiteral("...");
}

namespace {

bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

bool HasControls(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return IsControl(c.unicode()); });
}

QString EscapeControls(const QString& text) {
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
