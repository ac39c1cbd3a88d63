#pragma once
// The report's document: headings, caption/value tables and tables with
// headings, kept as parts so that its HTML can be made again with page
// breaks where the layout needs them. Shared by the report's sections
// (SiteReport.cpp) and its pagination (ReportPages.cpp).

#include "SiteReport.h"

#include <QString>
#include <QStringList>

#include <set>
#include <utility>
#include <vector>

namespace kavel::report {

// What an empty cell shows.
inline const QString kNone = QStringLiteral("—");

// A text as a cell shows it: escaped, a dash for an empty one.
QString Cell(const QString& text);

// The report's own spelling of a caption (see kCorrections).
QString Corrected(QString text);

// Where a page must start: before a heading (counted from the title on) or
// before a row of a table (counted in the order the tables are built; a
// table's heading row is not counted).
struct PageBreaks {
    std::set<int> beforeHeading;
    std::set<std::pair<int, int>> beforeRow; // table, row
};

// Builds the HTML: headings, caption/value tables and tables with headings.
// Everything put in through Row and Table is escaped here; markup given as
// a cell goes through Raw. The parts are kept, so that the HTML can be made
// again with page breaks where the layout needs them (see PageBreaks).
class ReportDocument {
public:
    void Title(const QString& text) { AddHeading(1, text, false); }
    // newPage: the section starts a page of its own (a long table that
    // reads best unbroken from its top).
    void Heading(const QString& text, bool newPage = false) { AddHeading(2, text, newPage); }
    void SubHeading(const QString& text) { AddHeading(3, text, false); }
    void Paragraph(const QString& text) {
        parts_.push_back(
            MakePart(Part::Paragraph, QStringLiteral("<p>%1</p>\n").arg(text.toHtmlEscaped())));
    }

    // A table of caption and value, one row each.
    void BeginPairs() { parts_.push_back(MakePart(Part::Table)); }
    void Pair(const QString& caption, const QString& value) {
        parts_.back().rows << QStringLiteral("<tr><td width=\"60%\">%1</td><td>%2</td></tr>\n")
                                  .arg(Cell(Corrected(caption)), Cell(value));
    }
    void End() {}

    // A table with a heading row; cells are markup already (see Lines).
    // captionWidth > 0: the first column takes that per cent of the width
    // (captions in the first column) and the value columns share the rest
    // evenly; left to itself the layout gives a column the width of its
    // heading, and a word like "Уровень" would break in two.
    void BeginTable(const QStringList& headings, int captionWidth = 0) {
        QString head = QStringLiteral("<tr>");
        const qsizetype values = headings.size() - 1;
        for (qsizetype i = 0; i < headings.size(); ++i) {
            QString width;
            if (captionWidth > 0 && values > 0)
                width = QStringLiteral(" width=\"%1%\"")
                            .arg(i == 0 ? captionWidth : (100 - captionWidth) / int(values));
            // An empty heading stays empty: it heads the captions.
            const QString text =
                headings[i].isEmpty() ? QStringLiteral("&nbsp;") : headings[i].toHtmlEscaped();
            head += QStringLiteral("<th%1>%2</th>").arg(width, text);
        }
        head += QStringLiteral("</tr>\n");
        parts_.push_back(MakePart(Part::Table, {}, head));
    }
    void RawRow(const QStringList& cells) {
        QString row = QStringLiteral("<tr>");
        for (const QString& c : cells)
            row += QStringLiteral("<td>%1</td>").arg(c.isEmpty() ? kNone : c);
        parts_.back().rows << row + QStringLiteral("</tr>\n");
    }
    void Row(const QStringList& cells) {
        QStringList escaped;
        for (const QString& c : cells)
            escaped << Cell(c);
        RawRow(escaped);
    }

    // The document's HTML with pages broken where breaks says. A table
    // broken before a row goes on on the next page under its heading row
    // again. tables gets, for each table of the document in its order, the
    // table it belongs to and the first of its rows.
    QString Html(const PageBreaks& breaks, std::vector<std::pair<int, int>>* tables) const {
        static const QString kBreak = QStringLiteral(" style=\"page-break-before: always\"");
        QString html;
        int heading = 0;
        int table = 0;
        for (const Part& part : parts_) {
            switch (part.kind) {
            case Part::Heading: {
                const bool newPage = part.newPage || breaks.beforeHeading.count(heading) > 0;
                html += QStringLiteral("<h%1%2>%3</h%1>\n")
                            .arg(part.level)
                            .arg(newPage ? kBreak : QString(), Cell(part.html));
                ++heading;
                break;
            }
            case Part::Paragraph:
                html += part.html;
                break;
            case Part::Table: {
                // The table's pieces: from its first row and from each row
                // a page is broken before.
                std::vector<int> starts{0};
                for (int row = 1; row < part.rows.size(); ++row)
                    if (breaks.beforeRow.count({table, row}) > 0)
                        starts.push_back(row);
                starts.push_back(int(part.rows.size()));
                for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
                    const int first = starts[i];
                    const bool ownPage = breaks.beforeRow.count({table, first}) > 0;
                    html += TableStart(ownPage ? kBreak : QString()) + part.head;
                    for (int r = first; r < starts[i + 1]; ++r)
                        html += part.rows[r];
                    html += QStringLiteral("</table>\n");
                    if (tables)
                        tables->push_back({table, first});
                }
                ++table;
                break;
            }
            }
        }
        return QStringLiteral("<html><head><style>"
                              "h1 { font-size: 15pt; }"
                              "h2 { font-size: 12pt; margin-top: 14px; }"
                              "h3 { font-size: 10pt; }"
                              "table { border-collapse: collapse; border-color: #808080; }"
                              "th { background-color: #e8e8e8; text-align: left; }"
                              "</style></head><body>\n") +
               html + QStringLiteral("</body></html>\n");
    }
    // Whether the table (in the order built) has a heading row.
    bool HasHead(int table) const {
        int t = 0;
        for (const Part& part : parts_)
            if (part.kind == Part::Table && t++ == table)
                return !part.head.isEmpty();
        return false;
    }

private:
    struct Part {
        enum Kind { Heading, Paragraph, Table } kind = Paragraph;
        QString html; // a heading's text, a paragraph's markup
        QStringList rows;
        QString head; // a table's heading row
        int level = 0;
        bool newPage = false;
    };
    static Part MakePart(Part::Kind kind, const QString& html = {}, const QString& head = {}) {
        Part part;
        part.kind = kind;
        part.html = html;
        part.head = head;
        return part;
    }
    void AddHeading(int level, const QString& text, bool newPage) {
        Part part = MakePart(Part::Heading, text);
        part.level = level;
        part.newPage = newPage;
        parts_.push_back(part);
    }
    static QString TableStart(const QString& style) {
        return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                              "width=\"100%\"%1>\n")
            .arg(style);
    }
    std::vector<Part> parts_;
};

// The whole report, section by section.
ReportDocument BuildReport(const SiteReportInput& in);

} // namespace kavel::report
