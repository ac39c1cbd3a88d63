#include "ReportDocument.h"

namespace kavel::report {

// A text as a cell shows it: escaped, a dash for an empty one.
QString Cell(const QString& text) {
    return text.isEmpty() ? kNone : text.toHtmlEscaped();
}

namespace {

// Words of the report that differ from the pages' own captions: the pages
// keep the controller's texts as they are, the document handed to a
// customer reads them corrected. One table, one place.
const std::pair<const char*, const char*> kCorrections[] = {
    {"умравление", "управление"},
};

} // namespace

QString Corrected(QString text) {
    for (const auto& [wrong, right] : kCorrections)
        text.replace(QString::fromUtf8(wrong), QString::fromUtf8(right));
    return text;
}

} // namespace kavel::report
