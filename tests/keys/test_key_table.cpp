// The key-table operations behind "Добавить запись", "Удалить запись" and a
// learned fob, and how their results reach the image.
#include "image/ConfigImage.h"
#include "keys/KeyTable.h"
#include "monitor/Monitor.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// Builds an eight-byte code text whose last byte is n in two decimal digits, so Code(7) gives "00
// 00 00 00 00 00 00 07" and any two n below 100 give different codes.
QString Code(int n) {
    return QStringLiteral("00 00 00 00 00 00 00 %1").arg(n, 2, 10, QLatin1Char('0'));
}

// Fills rows 1 to count in order through AddKey and expects each add to return i, the row it took.
// On a fresh DeviceSettings each add lands in the next row, and a failed add prints AddKey's
// message.
DeviceSettings WithKeys(int count) {
    DeviceSettings s;
    for (int i = 1; i <= count; ++i) {
        QString message;
        EXPECT_EQ(AddKey(s, Code(i), QStringLiteral("user%1").arg(i), &message), i)
            << message.toStdString();
    }
    return s;
}

// The payload's byte seven (0x87) is shown first. The text goes back to the image with byte zero
// at offset 10 of the first row, which starts at 476, and byte seven at offset 17. A seven-byte
// payload gives no text at all.
TEST(KeyTable, KeyReadFrameShowsByteSevenFirstAndStoresByteZeroAtOffsetTen) {
    const QByteArray payload("\x10\x21\x32\x43\x54\x65\x76\x87", 8);
    const QString text = KeyCodeTextFromPayload(payload);
    EXPECT_EQ(text, QStringLiteral("87 76 65 54 43 32 21 10"));
    EXPECT_TRUE(KeyCodeTextFromPayload(QByteArray(7, '\0')).isEmpty());

    DeviceSettings s;
    ASSERT_EQ(AddKey(s, text, QStringLiteral("user"), nullptr), 1);
    ConfigImage image{};
    // The tests expect BuildImage to return false for these settings.
    ASSERT_FALSE(BuildImage(s, image));
    EXPECT_EQ(image[476 + 10], 0x10);
    EXPECT_EQ(image[476 + 17], 0x87);
    DeviceSettings back;
    ApplyImage(image, back);
    EXPECT_EQ(back.touchKeys[0].code, text);
    EXPECT_EQ(back.touchKeys[0].meTouchDelKeyTime, kNewKeyDelKeyTime);
    EXPECT_EQ(back.touchKeys[0].eTouchTamplateNum, QStringLiteral("1"));
}

TEST(KeyTable, AddRefusesFullTableDuplicateCodeThenDuplicateName) {
    // Ten keys fill the table, so FindFreeKeyRow answers 0 and AddKey refuses with the no-room
    // message.
    DeviceSettings full = WithKeys(10);
    QString message;
    EXPECT_EQ(FindFreeKeyRow(full), 0);
    EXPECT_EQ(AddKey(full, Code(99), QStringLiteral("new"), &message), 0);
    EXPECT_EQ(message, QStringLiteral("Нет места для записи нового ключа"));

    DeviceSettings s = WithKeys(5);
    // Kept so the refused adds can be shown to leave every filled row's code unchanged.
    const DeviceSettings before = s;
    // The code test comes first and names the row that holds the code.
    EXPECT_EQ(AddKey(s, Code(4), QStringLiteral("user1"), &message), 0);
    EXPECT_EQ(message, QStringLiteral("Ключ уже записан, Имя = user4"));
    EXPECT_EQ(AddKey(s, Code(77), QStringLiteral("user2"), &message), 0);
    EXPECT_EQ(message, QStringLiteral("Это имя ключа уже используется !"));
    // Comparisons are exact: another letter case is another name.
    EXPECT_EQ(AddKey(s, Code(78), QStringLiteral("USER2"), &message), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.touchKeys[i].code, before.touchKeys[i].code);
}

TEST(KeyTable, DeletedRowIsTheNextOneFilled) {
    // Row numbers are one-based: DeleteKeyRow(s, 3) clears touchKeys[2] and resets its fields to
    // the empty-row values. Because FindFreeKeyRow takes the lowest free row, the next add fills
    // row 3 rather than row 6.
    DeviceSettings s = WithKeys(5);
    s.touchKeys[2].cbTouchTempEnable = true;
    s.touchKeys[2].eTouchTamplateNum = QStringLiteral("4");
    DeleteKeyRow(s, 3);
    EXPECT_FALSE(s.touchKeys[2].used());
    EXPECT_FALSE(s.touchKeys[2].cbTouchTempEnable);
    EXPECT_TRUE(s.touchKeys[2].meTouchDelKeyTime.isEmpty());
    EXPECT_EQ(s.touchKeys[2].eTouchTamplateNum, QStringLiteral("1"));
    EXPECT_EQ(s.touchKeys[3].code, Code(4)); // the other rows do not move
    EXPECT_EQ(FindFreeKeyRow(s), 3);
    EXPECT_EQ(AddKey(s, Code(50), QStringLiteral("late"), nullptr), 3);
    // A deleted row builds as 28 zero bytes.
    DeleteKeyRow(s, 3);
    ConfigImage image;
    // With every byte at 0x11, zeros at 476 + 28 * 2 (row 3) can only come from the build writing
    // the deleted row.
    image.fill(0x11);
    ASSERT_FALSE(BuildImage(s, image));
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(image[476 + 28 * 2 + i], 0) << i;
}

TEST(KeyTable, DialogNeedsANameAndACode) {
    EXPECT_TRUE(KeyDialogInputValid(Code(1), QStringLiteral("u")));
    EXPECT_FALSE(KeyDialogInputValid(Code(1), QString()));
    // A code of spaces counts as missing, just as an empty one does.
    EXPECT_FALSE(KeyDialogInputValid(QStringLiteral("   "), QStringLiteral("u")));
    EXPECT_FALSE(KeyDialogInputValid(QString(), QStringLiteral("u")));
}

TEST(FobTable, LearnedFobReportNamesTheSlotInItsLowNibble) {
    const struct {
        QByteArray payload;
        int slot;
    } cases[] = {{QByteArray("\x23", 1), 3}, {QByteArray("\x03", 1), 3}, {QByteArray("\x07", 1), 7},
                 {QByteArray("\x00", 1), 0}, {QByteArray("\x08", 1), 0}, {QByteArray("\xF0", 1), 0},
                 {QByteArray("\x0F", 1), 0}, {QByteArray(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(LearnedFobSlot(c.payload), c.slot) << c.payload.toHex().constData();
}

TEST(FobTable, LearnedFobFillsItsSlot) {
    DeviceSettings s;
    // StoreLearnedFob takes a one-based slot, so slot 3 fills fobs[2]. It returns the slot, or 0
    // when the slot is outside 1 to 7.
    EXPECT_EQ(StoreLearnedFob(s, 3, QStringLiteral("Иван")), 3);
    EXPECT_EQ(s.fobs[2].name, QStringLiteral("Иван"));
    EXPECT_TRUE(s.fobs[2].cbKEELOQEnable);
    // A slot already used is replaced and allowed again.
    s.fobs[2].cbKEELOQEnable = false;
    EXPECT_EQ(StoreLearnedFob(s, 3, QStringLiteral("Пётр")), 3);
    EXPECT_EQ(s.fobs[2].name, QStringLiteral("Пётр"));
    EXPECT_TRUE(s.fobs[2].cbKEELOQEnable);
    for (const int bad : {0, 8, -1, 15})
        EXPECT_EQ(StoreLearnedFob(s, bad, QStringLiteral("x")), 0);
    EXPECT_EQ(FobStateText(true), QStringLiteral("Разрешен"));
    EXPECT_EQ(FobStateText(false), QStringLiteral("Запрещен"));
}

TEST(FobTable, ClearedAllowBoxAndErase) {
    DeviceSettings s;
    StoreLearnedFob(s, 2, QStringLiteral("u2"));
    s.fobs[1].cbKEELOQEnable = false;
    ConfigImage image{};
    ASSERT_FALSE(BuildImage(s, image));
    EXPECT_EQ(image[1384], 1);
    EXPECT_EQ(image[1385], 0);

    // Bytes 1371 and 1456 sit just outside the region 1372 to 1455. They are marked to show that
    // ClearFobRegion writes nothing beyond it.
    image[1371] = 0x42;
    image[1456] = 0x43;
    ClearFobRegion(image);
    for (int b = 1372; b < 1456; ++b)
        EXPECT_EQ(image[b], 0) << b;
    EXPECT_EQ(image[1371], 0x42);
    EXPECT_EQ(image[1456], 0x43);
    // Reading the cleared region back leaves the fob stored in slot 2 unused.
    ApplyImage(image, s);
    EXPECT_FALSE(s.fobs[1].used());
}

} // namespace
} // namespace kavel
