// The voice table block: entries to names and back, the defaults, and the
// device-file test that colours the grid.
#include "files/VoiceTable.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// Entries are numbered from 1 and hold 14 bytes each, so entry e starts at byte 14 * (e - 1);
// entry 15 starts at byte 196.
QByteArray Entry(const VoiceTableBlock& block, int entry) {
    return QByteArray(reinterpret_cast<const char*>(block.data() + 14 * (entry - 1)), 14);
}

// The 0xAB fill shows which bytes loading the defaults writes: index 560 is zeroed, and index 561
// keeps the fill.
TEST(VoiceTable, DefaultsAreTheEventFilesThenZeros) {
    VoiceTableBlock block;
    block.fill(0xAB);
    LoadDefaultVoiceTable(block);
    EXPECT_EQ(Entry(block, 1), QByteArray("PASS_ENT.WAV\0\0", 14));
    EXPECT_EQ(Entry(block, 15), QByteArray("ALARM_10.WAV\0\0", 14));
    EXPECT_EQ(Entry(block, 3), QByteArray("MAIN_.WAV\0\0\0\0\0", 14));
    EXPECT_EQ(block[560], 0);
    EXPECT_EQ(block[561], 0xAB); // beyond the used bytes nothing changes
    for (int e = 1; e <= kVoiceEntryCount; ++e)
        EXPECT_EQ(EntryToName(block, e), DefaultVoiceFileName(e)) << e;
}

// Each entry has an event text and a default file name. Entries 0 and 41 are out of range and give
// an empty text.
TEST(VoiceTable, EventTextsAndFileNames) {
    struct Case {
        int entry;
        const char* text;
        const char* file;
    } cases[] = {
        {1, "Запрос пароля", "PASS_ENT.WAV"},
        {2, "Неверный пароль", "PASS_ERR.WAV"},
        {5, "Текущий режим работы - НАБЛЮДЕНИЕ", "ST_FREE.WAV"},
        {6, "Тревога по воходу 1", "ALARM_1.WAV"},
        {15, "Тревога по воходу 10", "ALARM_10.WAV"},
        {17, "Восстановления внешнего питания", "POW_GOOD.WAV"},
        {19, "Перекючения на внешний микрофон", "SEL_MIC.WAV"},
        {23, "Выбран выход 4", "SEL_OUT4.WAV"},
        {25, "Выбрано реле 2", "SEL_REL2.WAV"},
        {33, "Выход4 - неактивное состояние", "ST_O4_LO.WAV"},
        {36, "Реле2 - активное состояние", "ST_R2_HI.WAV"},
        {38, "Фраза при смене ражима работы", "SEL_ARM.WAV"},
        {40, "Тревога - установка устройства в режим НАБЛЮДЕНИЕ", "AL_ARM_F.WAV"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VoiceEventText(c.entry), QString::fromUtf8(c.text)) << c.entry;
        EXPECT_EQ(DefaultVoiceFileName(c.entry), QString::fromLatin1(c.file)) << c.entry;
    }
    EXPECT_TRUE(VoiceEventText(0).isEmpty());
    EXPECT_TRUE(VoiceEventText(41).isEmpty());
}

// The new name is followed by two zeros, and the rest of the old bytes stay. Entry 15 held
// "ALARM_10.WAV\0\0", so bytes 7 to 13 still read "0.WAV\0\0". Reading stops at the first zero, so
// the tail stays hidden, and entry 16 is untouched.
TEST(VoiceTable, ShorterNameKeepsTheOldTailAfterTwoZeros) {
    VoiceTableBlock block{};
    LoadDefaultVoiceTable(block);
    NameToEntry(block, 15, QStringLiteral("A.WAV"));
    EXPECT_EQ(Entry(block, 15), QByteArray("A.WAV\0\0"
                                           "0.WAV\0\0",
                                           14));
    EXPECT_EQ(EntryToName(block, 15), QStringLiteral("A.WAV"));
    EXPECT_EQ(Entry(block, 16), QByteArray("POW_FAIL.WAV\0\0", 14));

    // An empty name writes the two zeros at entry 2's start, bytes 14 and 15.
    NameToEntry(block, 2, QString());
    EXPECT_EQ(block[14], 0);
    EXPECT_EQ(block[15], 0);
    EXPECT_EQ(EntryToName(block, 2), QString());
}

TEST(VoiceTable, LongNamesStayInsideTheirEntry) {
    VoiceTableBlock block{};
    LoadDefaultVoiceTable(block);
    // Sixteen characters are cut to the first twelve, followed by two zeros. The next entry is
    // unchanged.
    NameToEntry(block, 1, QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(Entry(block, 1), QByteArray("ABCDEFGHIJKL\0\0", 14));
    EXPECT_EQ(EntryToName(block, 2), QStringLiteral("PASS_ERR.WAV"));
    // An entry without a zero reads as its 14 bytes.
    for (int i = 0; i < 14; ++i)
        block[i] = 'x';
    // Reading stops at the entry's fourteenth byte, never running into entry 2.
    EXPECT_EQ(EntryToName(block, 1), QString(14, QLatin1Char('x')));
    // Code page 1251 names.
    NameToEntry(block, 3, QStringLiteral("ЗВУК.WAV"));
    // Each Cyrillic letter takes one byte in code page 1251.
    EXPECT_EQ(Entry(block, 3).left(4), QByteArray("\xC7\xC2\xD3\xCA"));
    EXPECT_EQ(EntryToName(block, 3), QStringLiteral("ЗВУК.WAV"));
    // A character without a byte there becomes '?'; a pair of UTF-16 units
    // counts as two characters of the twelve and still stays inside.
    NameToEntry(block, 4, QStringLiteral("日本.WAV"));
    EXPECT_EQ(Entry(block, 4).left(8), QByteArray("??.WAV\0\0", 8));
    // The final character is one surrogate pair, two UTF-16 units. They become two '?' at
    // positions 10 and 11, filling the twelve.
    NameToEntry(block, 5, QString::fromUtf8("ABCDEFGHIJ\xF0\x9F\x94\x8A"));
    EXPECT_EQ(Entry(block, 5), QByteArray("ABCDEFGHIJ??\0\0", 14));
    EXPECT_EQ(EntryToName(block, 6), QStringLiteral("ALARM_1.WAV"));
}

// Only an exact match counts: a name differing in case, either way round, is not a device file,
// and an empty list matches nothing.
TEST(VoiceTable, DeviceFileTestIsCaseSensitive) {
    const QStringList list{QStringLiteral("ALARM_1.WAV"), QStringLiteral("main_.wav")};
    EXPECT_TRUE(IsDeviceFile(list, QStringLiteral("ALARM_1.WAV")));
    EXPECT_FALSE(IsDeviceFile(list, QStringLiteral("alarm_1.wav")));
    EXPECT_FALSE(IsDeviceFile(list, QStringLiteral("MAIN_.WAV")));
    EXPECT_FALSE(IsDeviceFile({}, QStringLiteral("ALARM_1.WAV")));
}

} // namespace
} // namespace kavel
