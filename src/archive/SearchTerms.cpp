/*
 * Derives an entry's search terms and reads search texts. The terms are the project file's name
 * and, from the decoded image, its telephone numbers and the names of its inputs, touch keys and
 * fobs, each normalised and kept once. A search text can also be read as a day or tested as a
 * telephone number.
 */
#include "SearchTerms.h"

#include "image/DeviceSettings.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace kavel {

namespace {

// PhoneTerm keeps at most this many trailing digits of a number.
inline constexpr int kPhoneTermDigits = 10;

// The image bytes as the decoder takes them: a shorter image (the bytes that
// travel) is padded with zeros, which no decoded field reads.
DeviceSettings DecodedSettings(const QByteArray& bytes) {
    // Value-initialised, so the bytes past a short input stay zero; input longer than kImageSize
    // is cut to it.
    ConfigImage image{};
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), kImageSize), image.begin());
    DeviceSettings settings;
    ApplyImage(image, settings);
    return settings;
}

void Add(QList<SearchTerm>& terms, TermKind kind, const QString& term) {
    // Empty terms are dropped and a kind-and-text pair already listed is not added again, so the
    // list keeps the order of first appearance.
    if (term.isEmpty())
        return;
    const SearchTerm t{kind, term};
    if (!terms.contains(t))
        terms.append(t);
}

} // namespace

QString PhoneTerm(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    // For example, "+7 912 345-67-89" gives 79123456789, eleven digits, which is cut to
    // 9123456789.
    return digits.size() > kPhoneTermDigits ? digits.right(kPhoneTermDigits) : digits;
}

QString NameTerm(const QString& text) {
    // simplified also collapses inner runs of whitespace into one space.
    return text.simplified().toCaseFolded();
}

QList<SearchTerm> EntrySearchTerms(const ArchiveEntry& entry) {
    QList<SearchTerm> terms;
    if (!entry.projectFile.isEmpty())
        Add(terms, TermKind::File, NameTerm(QFileInfo(entry.projectFile).fileName()));
    // Without image bytes, only the file term can come out.
    if (entry.image.isEmpty())
        return terms;
    const DeviceSettings s = DecodedSettings(entry.image);
    for (const ConnectionSettings& link : s.connections)
        Add(terms, TermKind::Phone, PhoneTerm(link.eTelNumLink));
    for (const InputSettings& input : s.inputs)
        Add(terms, TermKind::Name, NameTerm(input.eInpName));
    for (const TouchKeySettings& key : s.touchKeys)
        Add(terms, TermKind::Name, NameTerm(key.name));
    for (const FobSettings& fob : s.fobs)
        Add(terms, TermKind::Name, NameTerm(fob.name));
    return terms;
}

std::optional<QDate> SearchDay(const QString& text) {
    const QString t = text.trimmed();
    // The first format that yields a valid date for the whole trimmed text wins; anything else
    // gives nullopt.
    for (const char* format : {"yyyy-MM-dd", "dd.MM.yyyy"}) {
        const QDate day = QDate::fromString(t, QLatin1String(format));
        if (day.isValid())
            return day;
    }
    return std::nullopt;
}

bool LooksLikePhone(const QString& text) {
    // Requires at least one digit; apart from an optional leading plus, only digits, spaces,
    // parentheses and hyphens may appear.
    static const QRegularExpression phone(QStringLiteral("^\\+?[0-9 ()\\-]*[0-9][0-9 ()\\-]*$"));
    return phone.match(text.trimmed()).hasMatch();
}

} // namespace kavel
