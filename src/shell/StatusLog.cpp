#include "StatusLog.h"

#include <QFontMetrics>
#include <QScrollBar>

#include <algorithm>

namespace kavel {

StatusLog::StatusLog(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("HistoryListBox"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lines are shown whole; the scroll bar reaches their ends.
    setTextElideMode(Qt::ElideNone);
    setUniformItemSizes(true);
}

void StatusLog::AddLogLine(const QString& text) {
    const int width = QFontMetrics(font()).horizontalAdvance(text) + kLineMargin;
    if (extent_ < width) {
        extent_ = width;
        ApplyExtent();
    }
    addItem(text);
    setCurrentRow(count() - 1);
    scrollToItem(item(count() - 1));
    clearSelection();
}

void StatusLog::updateGeometries() {
    QListWidget::updateGeometries();
    ApplyExtent();
}

// The list view would size the range from its items; the log keeps its own
// extent, which only grows.
void StatusLog::ApplyExtent() {
    QScrollBar* bar = horizontalScrollBar();
    const int page = viewport()->width();
    bar->setPageStep(page);
    bar->setSingleStep(8);
    bar->setRange(0, std::max(0, std::max(extent_, contentsSize().width()) - page));
}

}  // namespace kavel
