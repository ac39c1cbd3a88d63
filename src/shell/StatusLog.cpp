#include "StatusLog.h"

#include <QFontMetrics>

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
}

void StatusLog::AddLogLine(const QString& text) {
    const int width = QFontMetrics(font()).horizontalAdvance(text) + kLineMargin;
    extent_ = std::max(extent_, width);
    auto* line = new QListWidgetItem(text);
    addItem(line);
    // The row keeps the height the style gives it; its width is the rule's.
    const int height = sizeHintForIndex(indexFromItem(line)).height();
    line->setSizeHint(QSize(width, height));
    setCurrentItem(line);
    scrollToItem(line);
    clearSelection();
}

} // namespace kavel
