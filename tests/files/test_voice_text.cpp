// The voice table as a text of 40 lines, for the command line.
#include "files/AudioTransfer.h"
#include "files/VoiceTable.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

TEST(VoiceText, RoundTripAndShortTexts) {
    VoiceTableBlock block{};
    LoadDefaultVoiceTable(block);
    const QString text = VoiceTableToText(block);
    EXPECT_EQ(text.count(QLatin1Char('\n')), kVoiceEntryCount);
    VoiceTableBlock back{};
    ASSERT_FALSE(VoiceTableFromText(text, back));
    for (int e = 1; e <= kVoiceEntryCount; ++e)
        EXPECT_EQ(EntryToName(back, e), EntryToName(block, e)) << e;

    // Fewer lines leave the other entries empty; Windows line ends are taken.
    ASSERT_FALSE(VoiceTableFromText(QStringLiteral("A.WAV\r\n\r\nC.WAV"), back));
    EXPECT_EQ(EntryToName(back, 1), QStringLiteral("A.WAV"));
    EXPECT_EQ(EntryToName(back, 2), QString());
    EXPECT_EQ(EntryToName(back, 3), QStringLiteral("C.WAV"));
    EXPECT_EQ(EntryToName(back, 4), QString());
}

TEST(VoiceText, BadLinesAreNamedAndChangeNothing) {
    struct Case {
        QString text;
        const char* mentions;
    } cases[] = {
        {QStringLiteral("OK.WAV\nTHIRTEEN_CHAR"), "строка 2"},
        {QStringLiteral("\u4E2D.WAV"), "строка 1"},
        {QStringLiteral("A\tB"), "строка 1"},
        {QString(QStringLiteral("X\n")).repeated(41), "40"},
    };
    for (const Case& c : cases) {
        VoiceTableBlock block{};
        LoadDefaultVoiceTable(block);
        const VoiceTableBlock before = block;
        const auto error = VoiceTableFromText(c.text, block);
        ASSERT_TRUE(error) << c.mentions;
        EXPECT_TRUE(error->contains(QString::fromUtf8(c.mentions))) << error->toStdString();
        EXPECT_EQ(block, before);
    }
}

// A file name with a character code page 1251 lacks is refused in the same
// words wherever it is typed: in the voice table and for the device.
TEST(VoiceText, NamesOutsideCodePage1251AreRefusedInTheSameWords) {
    const QString name = QString::fromUtf8("日本.wav");
    const auto inTable = CheckVoiceName(name);
    const auto onDevice = DeviceNameProblem(name);
    ASSERT_TRUE(inTable);
    ASSERT_TRUE(onDevice);
    EXPECT_EQ(*inTable, QString::fromUtf8("имя файла '日本.wav' содержит символ, которого нет в "
                                          "кодовой странице 1251"));
    EXPECT_EQ(*onDevice, QString::fromUtf8("Имя файла 日本.wav содержит символ, которого нет в "
                                           "кодовой странице 1251"));
}

} // namespace
} // namespace kavel
