// The table of differences: each opening shows every row with its columns
// sized to their texts, whatever filter an earlier table was left with; the
// count says how many rows the filter leaves; the setting is named by its
// caption, its control's name in the tip.
#include "shell/CompareDialog.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace kavel {
namespace {

std::vector<Difference> Differences(int count, const QString& prefix) {
    std::vector<Difference> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({QStringLiteral("tsInp%1").arg(i), QStringLiteral("Вход %1").arg(i),
                       QStringLiteral("%1 длинное название настройки %2").arg(prefix).arg(i),
                       QStringLiteral("eInp%1Name").arg(i), 0, QStringLiteral("IN%1").arg(i),
                       QStringLiteral("Значение на устройстве %1").arg(i)});
    return out;
}

QString Summary(const CompareDialog& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("lSummary"))->text();
}

TEST(CompareDialog, EachOpeningStartsUnfilteredWithColumnsSizedToTheirTexts) {
    CompareDialog dialog;
    dialog.ShowDifferences(QStringLiteral("Сравнение"), Differences(5, QStringLiteral("Первое")),
                           QStringLiteral("Проект"), QStringLiteral("Устройство"));
    EXPECT_TRUE(Summary(dialog).startsWith(QStringLiteral("Различий: 5.")));
    dialog.Filter()->setText(QStringLiteral("вход 3"));
    EXPECT_EQ(dialog.VisibleRows(), 1);
    EXPECT_TRUE(Summary(dialog).startsWith(QStringLiteral("Различий: 1 из 5.")))
        << Summary(dialog).toStdString();
    dialog.Filter()->setText(QStringLiteral("нет такого"));
    EXPECT_EQ(dialog.VisibleRows(), 0);

    // The check after a write opens the same dialog with rows of its own.
    dialog.ShowDifferences(QStringLiteral("Проверка записи: различия"),
                           Differences(3, QStringLiteral("Второе")), QStringLiteral("Записано"),
                           QStringLiteral("Прочитано"));
    EXPECT_TRUE(dialog.Filter()->text().isEmpty());
    EXPECT_EQ(dialog.VisibleRows(), 3);
    EXPECT_TRUE(Summary(dialog).startsWith(QStringLiteral("Различий: 3.")));
    QTableWidget* table = dialog.Table();
    const QFontMetrics metrics(table->font());
    for (int c = 0; c + 1 < table->columnCount(); ++c) {
        int widest = 0;
        for (int r = 0; r < table->rowCount(); ++r)
            widest = std::max(widest, metrics.horizontalAdvance(table->item(r, c)->text()));
        EXPECT_GE(table->columnWidth(c), widest) << "column " << c;
    }
}

TEST(CompareDialog, TheElementIsTheCaptionWithTheControlInItsTip) {
    CompareDialog dialog;
    dialog.ShowDifferences(QStringLiteral("Сравнение"), Differences(1, QStringLiteral("Одно")),
                           QStringLiteral("Проект"), QStringLiteral("Устройство"));
    QTableWidget* table = dialog.Table();
    ASSERT_EQ(table->columnCount(), 4);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Элемент"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("Одно длинное название настройки 1"));
    EXPECT_TRUE(table->item(0, 1)->toolTip().contains(QStringLiteral("eInp1Name")));
    for (int c = 0; c < table->columnCount(); ++c)
        EXPECT_NE(table->item(0, c)->text(), QStringLiteral("eInp1Name")) << "column " << c;
}

} // namespace
} // namespace kavel
