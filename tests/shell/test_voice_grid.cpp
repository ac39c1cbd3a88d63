// The voice-message grid: its cells, the file names' colours and the voice table.

#include "PagesHarness.h"

#include "files/VoiceTable.h"

#include <QTableWidget>

namespace kavel::test {
namespace {

TEST(VoiceGrid, FileNamesShowGreenWhenOnTheDeviceAndRedOtherwise) {
    PagesHarness h;
    LoadDefaultVoiceTable(h.state.voice);
    h.pages->VoiceTableToGrid();
    auto* grid = h.Find<QTableWidget>(QStringLiteral("sgVoiceConf"));
    ASSERT_EQ(grid->rowCount(), 41);
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("Имя файла"));
    EXPECT_EQ(grid->item(6, 1)->text(), VoiceEventText(6));
    EXPECT_EQ(grid->item(6, 2)->text(), QStringLiteral("ALARM_1.WAV"));
    EXPECT_EQ(grid->rowHeight(7), 16);
    // Event texts may widen their column past 250; the other two keep theirs.
    EXPECT_EQ(grid->columnWidth(0), 28);
    EXPECT_GE(grid->columnWidth(1), 250);
    EXPECT_EQ(grid->columnWidth(2), 139);

    const QColor green(0, 128, 0);
    const QColor red(255, 0, 0);
    auto colour = [grid](int row) { return grid->item(row, 2)->foreground().color(); };
    // No device list yet: every name is red.
    for (int row = 1; row <= kVoiceEntryCount; ++row)
        EXPECT_EQ(colour(row), red) << row;
    // Only the name cells are coloured.
    EXPECT_EQ(grid->item(6, 1)->data(Qt::ForegroundRole), QVariant());
    EXPECT_EQ(grid->item(0, 2)->data(Qt::ForegroundRole), QVariant());

    h.state.deviceFiles.names = {QStringLiteral("alarm_1.wav"), QStringLiteral("ST_ARM.WAV")};
    h.pages->ShowDeviceFiles();
    EXPECT_EQ(colour(6), red); // letter case counts
    EXPECT_EQ(colour(4), green);

    h.state.deviceFiles.names = {QStringLiteral("ALARM_1.WAV")};
    h.pages->ShowDeviceFiles();
    EXPECT_EQ(colour(6), green);
    EXPECT_EQ(colour(4), red);

    // A name changed in the grid takes its own colour at once.
    grid->item(4, 2)->setText(QStringLiteral("ALARM_1.WAV"));
    EXPECT_EQ(colour(4), green);
    grid->item(6, 2)->setText(QStringLiteral("ST_ARM.WAV"));
    EXPECT_EQ(colour(6), red);
}

TEST(VoiceGrid, GridWritesTheVoiceTable) {
    PagesHarness h;
    LoadDefaultVoiceTable(h.state.voice);
    h.pages->VoiceTableToGrid();
    auto* grid = h.Find<QTableWidget>(QStringLiteral("sgVoiceConf"));
    grid->item(15, 2)->setText(QStringLiteral("A.WAV"));
    grid->item(16, 2)->setText(QString());
    h.pages->GridToVoiceTable();
    EXPECT_EQ(EntryToName(h.state.voice, 15), QStringLiteral("A.WAV"));
    EXPECT_EQ(EntryToName(h.state.voice, 16), QString());
    EXPECT_EQ(EntryToName(h.state.voice, 14), QStringLiteral("ALARM_9.WAV"));
}

} // namespace
} // namespace kavel::test
