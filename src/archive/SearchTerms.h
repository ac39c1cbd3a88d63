#pragma once
// What an entry can be found by, besides its time: its serial, its project
// file's name, the telephone numbers the controller calls and texts, and the
// names of its inputs, touch keys and fobs. They are taken from the image
// when the entry is written and kept in a table of their own, so a search
// never decodes an image.

#include "ArchiveEntry.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace kavel {

// The kinds of term, as numbers stored beside each (they never change). The
// serial needs none: the entries are indexed by it.
enum class TermKind { Phone = 1, Name = 2, File = 3 };

struct SearchTerm {
    TermKind kind;
    QString term;
    bool operator==(const SearchTerm&) const = default;
};

// Every term of an entry, each once.
QList<SearchTerm> EntrySearchTerms(const ArchiveEntry& entry);

// A telephone number as a term: its digits alone, and of a longer number
// only the last ten, so "+7 912 345-67-89", "8 (912) 345-67-89" and
// "79123456789" are one term. Empty when the text has no digit.
QString PhoneTerm(const QString& text);
// A name or a file name as a term: spaces trimmed and letter case folded.
QString NameTerm(const QString& text);

// The day a search text names: "2024-05-31" or "31.05.2024".
std::optional<QDate> SearchDay(const QString& text);
// Whether a search text reads as a telephone number: digits with the
// signs people write numbers with (+, spaces, -, parentheses).
bool LooksLikePhone(const QString& text);

} // namespace kavel
