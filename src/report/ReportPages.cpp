// The report laid out on pages: A4 at a fixed resolution, with rows kept
// whole and headings kept with what they head, then printed or saved as a PDF.
#include "ReportDocument.h"
#include "SiteReport.h"

#include "files/LocalFile.h"
#include "image/Encoding.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kavel {

using report::BuildReport;
using report::PageBreaks;
using report::ReportDocument;

namespace {

// The report's font: fonts-dejavu-core is installed with the program and
// holds Cyrillic, so no fallback font is left to chance.
const QString kFontFamily = QStringLiteral("DejaVu Sans");
constexpr int kFontPoints = 9;

// The report's pages: A4 with 2 cm margins, laid out at a fixed resolution
// whatever the screen, so the pages are the same on every printer.
constexpr int kLayoutDpi = 300;
constexpr double kMmPerInch = 25.4;
constexpr double kMarginMm = 20;
// Each pass moves one row or heading; a report never needs near this many.
constexpr int kPaginationPasses = 200;

QImage& LayoutDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = int(kLayoutDpi / kMmPerInch * 1000 + 0.5);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

// The vertical extent of a table's row in the document.
std::pair<qreal, qreal> RowExtent(const QTextDocument& doc, QTextTable* table, int row) {
    qreal top = std::numeric_limits<qreal>::max();
    qreal bottom = 0;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (!cell.isValid())
            continue;
        for (QTextBlock b = doc.findBlock(cell.firstPosition());
             b.isValid() && b.position() <= cell.lastPosition(); b = b.next()) {
            const QRectF rect = doc.documentLayout()->blockBoundingRect(b);
            top = std::min(top, rect.top());
            bottom = std::max(bottom, rect.bottom());
        }
    }
    return {top, bottom};
}

// The first place where the laid-out document breaks a page badly, as the
// break that mends it: a row split between two pages, a table going on
// without its heading row, a heading row left alone at the bottom of a
// page, or a heading without at least two rows of its table under it.
std::optional<PageBreaks> FirstBadBreak(const QTextDocument& doc, const ReportDocument& report,
                                        const std::vector<std::pair<int, int>>& tables) {
    const qreal pageHeight = doc.pageSize().height();
    auto page = [pageHeight](qreal y) { return int(y / pageHeight); };
    // Headings not yet followed by what they head: their number and top.
    std::vector<std::pair<int, qreal>> pending;
    int heading = 0;
    std::size_t tableIndex = 0;
    auto headingBreak = [&](qreal bottom) -> std::optional<PageBreaks> {
        for (const auto& [number, top] : pending) {
            if (page(top) != page(bottom - 1) && number > 0) {
                PageBreaks fix;
                fix.beforeHeading.insert(pending.front().first);
                return fix;
            }
        }
        return std::nullopt;
    };
    QTextFrame* root = doc.rootFrame();
    for (QTextFrame::iterator it = root->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            auto* table = qobject_cast<QTextTable*>(frame);
            if (!table || tableIndex >= tables.size())
                continue;
            const auto [number, firstRow] = tables[tableIndex++];
            const int head = report.HasHead(number) ? 1 : 0;
            const int rows = table->rows();
            // Under a heading: the heading row and two rows at least.
            const int kept = std::min(rows, head + 2);
            if (kept > 0) {
                if (auto fix = headingBreak(RowExtent(doc, table, kept - 1).second))
                    return fix;
            }
            pending.clear();
            for (int r = 0; r < rows; ++r) {
                const auto [top, bottom] = RowExtent(doc, table, r);
                const bool split = page(top) != page(bottom - 1);
                const bool moved = r > 0 && page(top) != page(RowExtent(doc, table, r - 1).first);
                if (!split && !moved)
                    continue;
                // A heading row never stands alone: the table starts on the
                // next page with it.
                const int row = std::max(r - head, 0) + firstRow;
                PageBreaks fix;
                fix.beforeRow.insert({number, r < head + 1 ? firstRow : row});
                return fix;
            }
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const QRectF rect = doc.documentLayout()->blockBoundingRect(block);
        if (block.blockFormat().headingLevel() > 0) {
            pending.push_back({heading++, rect.top()});
        } else if (!block.text().trimmed().isEmpty()) {
            if (auto fix = headingBreak(rect.bottom()))
                return fix;
            pending.clear();
        }
    }
    return std::nullopt;
}

} // namespace

QString SiteReportHtml(const SiteReportInput& in) {
    return BuildReport(in).Html({}, nullptr);
}

void FillSiteReport(QTextDocument& doc, const SiteReportInput& in) {
    QFont font(kFontFamily);
    font.setPointSize(kFontPoints);
    doc.setDefaultFont(font);
    doc.documentLayout()->setPaintDevice(&LayoutDevice());
    // The page holds the text alone: the margins are left around it when
    // it is printed (lengths in the document scale with the device, the
    // page size does not).
    const QSizeF mm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    const qreal dotsPerMm = kLayoutDpi / kMmPerInch;
    doc.setPageSize(QSizeF((mm.width() - 2 * kMarginMm) * dotsPerMm,
                           (mm.height() - 2 * kMarginMm) * dotsPerMm));
    doc.setDocumentMargin(0);
    const ReportDocument report = BuildReport(in);
    PageBreaks breaks;
    for (int pass = 0; pass < kPaginationPasses; ++pass) {
        std::vector<std::pair<int, int>> tables;
        doc.setHtml(report.Html(breaks, &tables));
        const auto fix = FirstBadBreak(doc, report, tables);
        if (!fix)
            break;
        // A break already made that did not mend it (a row taller than a
        // page) is left as the layout has it.
        const std::size_t before = breaks.beforeHeading.size() + breaks.beforeRow.size();
        breaks.beforeHeading.insert(fix->beforeHeading.begin(), fix->beforeHeading.end());
        breaks.beforeRow.insert(fix->beforeRow.begin(), fix->beforeRow.end());
        if (breaks.beforeHeading.size() + breaks.beforeRow.size() == before)
            break;
    }
    doc.setMetaInformation(QTextDocument::DocumentTitle, kSiteReportTitle);
}

void PrintSiteReport(const SiteReportInput& in, QPagedPaintDevice* device) {
    QTextDocument doc;
    FillSiteReport(doc, in);
    QPainter painter(device);
    if (!painter.isActive())
        return;
    // The pages as laid out, within their margins, scaled to the device's
    // page; the page's number at its foot, in the bottom margin.
    const QSizeF page = doc.pageSize();
    const qreal margin = kMarginMm * kLayoutDpi / kMmPerInch;
    const QSizeF sheet(page.width() + 2 * margin, page.height() + 2 * margin);
    const qreal scale =
        std::min(device->width() / sheet.width(), device->height() / sheet.height());
    const int pages = doc.pageCount();
    // In the layout's pixels: the painter scales them to the device.
    QFont numberFont = doc.defaultFont();
    numberFont.setPixelSize(qRound(kFontPoints * kLayoutDpi / 72.0));
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            device->newPage();
        painter.save();
        painter.scale(scale, scale);
        painter.translate(margin, margin - i * page.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, i * page.height(), page.width(), page.height());
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.setClipRect(context.clip);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.save();
        painter.scale(scale, scale);
        painter.setFont(numberFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(margin, sheet.height() - margin, page.width(), margin / 2),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1 / %2").arg(i + 1).arg(pages));
        painter.restore();
    }
}

std::optional<QString> SaveSiteReportPdf(const QString& path, const SiteReportInput& in) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The text keeps the 2 cm margins QTextDocument::print gives a page.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setTitle(kSiteReportTitle);
        writer.setCreator(QStringLiteral("Kavel"));
        PrintSiteReport(in, &writer);
    }
    if (buffer.data().isEmpty())
        return QStringLiteral("Не удалось сохранить файл %1: отчёт не сформирован")
            .arg(QuoteInput(path));
    return SaveFileWhole(path, buffer.data());
}

} // namespace kavel
