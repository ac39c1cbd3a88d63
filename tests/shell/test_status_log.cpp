// The status log: its scroll width and the line it shows.

#include "shell/StatusLog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QScrollBar>

namespace kavel {
namespace {

TEST(StatusLogTest, ScrollWidthGrowsWithWiderLinesAndNeverShrinks) {
    StatusLog log;
    log.resize(200, 120);
    log.show();
    const QFontMetrics fm(log.font());
    const QString wide = QString(120, QLatin1Char('W'));
    const QString narrow = QStringLiteral("Файл закрыт");

    log.AddLogLine(narrow);
    EXPECT_EQ(log.HorizontalExtent(), fm.horizontalAdvance(narrow) + 16);
    log.AddLogLine(wide);
    const int wideExtent = fm.horizontalAdvance(wide) + 16;
    EXPECT_EQ(log.HorizontalExtent(), wideExtent);
    // The scroll range is the extent less the viewport width, so the right end of the widest line
    // can be scrolled into view.
    EXPECT_EQ(log.horizontalScrollBar()->maximum(), wideExtent - log.viewport()->width());

    // A narrower line after the wide one leaves the extent where it was: it keeps the widest line
    // seen so far.
    log.AddLogLine(narrow);
    EXPECT_EQ(log.HorizontalExtent(), wideExtent);
    EXPECT_EQ(log.horizontalScrollBar()->maximum(), wideExtent - log.viewport()->width());
    // The list view recomputes its ranges on resize; the extent survives it.
    log.resize(260, 120);
    // Processing events lets the resize's layout pass recompute the ranges before the maximum is
    // checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.horizontalScrollBar()->maximum(), wideExtent - log.viewport()->width());
}

TEST(StatusLogTest, NewLineIsAppendedMadeCurrentAndLeftUnselected) {
    StatusLog log;
    log.resize(300, 60);
    log.show();
    // Thirty lines cannot fit in a 60-pixel-high view, so the first and last lines cannot both be
    // visible, and the scroll checks below depend on that.
    for (int i = 0; i < 30; ++i)
        log.AddLogLine(QStringLiteral("Загрузка блока %1").arg(i));
    ASSERT_EQ(log.count(), 30);
    EXPECT_EQ(log.item(29)->text(), QStringLiteral("Загрузка блока 29"));
    EXPECT_EQ(log.currentRow(), 29);
    EXPECT_TRUE(log.selectedItems().isEmpty());
    // Scrolled to the newest line.
    EXPECT_TRUE(log.viewport()->rect().intersects(log.visualItemRect(log.item(29))));
    EXPECT_FALSE(log.viewport()->rect().intersects(log.visualItemRect(log.item(0))));
}

} // namespace
} // namespace kavel
