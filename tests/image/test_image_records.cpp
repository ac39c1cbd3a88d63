// The record sections against their bytes: touch keys, validity templates and
// KeeLoq fobs.

#include "ImagePasses.h"

#include "image/ConfigImage.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

using namespace test;

// Gives each row a deletion moment made only of digits, so in the failure cases below only the
// field a case changes can stop the build.
TouchKeySettings Key(const char* code, const char* name) {
    TouchKeySettings k;
    // The code is read as Latin-1 and the name as UTF-8, so a case can put non-Latin characters
    // into a name.
    k.code = QString::fromLatin1(code);
    k.name = QString::fromUtf8(name);
    k.meTouchDelKeyTime = QStringLiteral("00:00   00.00.00");
    return k;
}

TEST(TouchKeys, RecordBytes) {
    DeviceSettings s = ZeroSettings();
    // The code text lists its eight bytes from the last one to the first, with AB as the lowest
    // byte.
    s.touchKeys[0] = Key("07 06 05 04 03 02 01 AB", "ABCDEFGHI");
    s.touchKeys[0].meTouchDelKeyTime = QStringLiteral("23:59   31.12.26");
    // The moment is written even though the box beside it is clear, and it reads back unchanged.
    s.touchKeys[0].cbTouchTempEnable = false; // the moment is stored anyway
    s.touchKeys[0].cbTouchTemplateEnable = true;
    s.touchKeys[0].eTouchTamplateNum = QStringLiteral("0");
    ConfigImage image{};
    // Every byte starts at 0x77, so any byte the row does not write would show up in the
    // comparison.
    image.fill(0x77);
    const ConfigImage built = Build(s, image);
    // Trace of the row. Byte 0 is 1 for a row in use, byte 1 is the cleared box, and byte 2 is
    // zero. Then come 0x3B=59 minutes, 0x17=23 hours, 0x1F=31, 0x0C=12 and 0x1A=26 from "23:59
    // 31.12.26". Next are the ticked template box and number 0. The code bytes follow with AB
    // first, then nine name characters and a zero, 28 bytes in all.
    const QByteArray expected("\x01\x00\x00\x3B\x17\x1F\x0C\x1A\x01\x00"
                              "\xAB\x01\x02\x03\x04\x05\x06\x07"
                              "ABCDEFGHI\x00",
                              28);
    // Touch-key rows start at 476 and are 28 bytes apart, so row 2 starts at 504.
    EXPECT_EQ(Bytes(built, 476, 28), expected);
    // Row 2 was never set, yet its 0x77 fill comes out as zeros, so a free row clears all 28 of
    // its bytes.
    EXPECT_EQ(Bytes(built, 504, 28), QByteArray(28, '\0')); // free row: all zero

    const DeviceSettings back = Apply(built);
    EXPECT_EQ(back.touchKeys[0].code, QStringLiteral("07 06 05 04 03 02 01 AB"));
    EXPECT_EQ(back.touchKeys[0].name, QStringLiteral("ABCDEFGHI"));
    EXPECT_EQ(back.touchKeys[0].meTouchDelKeyTime, QStringLiteral("23:59   31.12.26"));
    EXPECT_FALSE(back.touchKeys[0].cbTouchTempEnable);
    EXPECT_TRUE(back.touchKeys[0].cbTouchTemplateEnable);
    EXPECT_EQ(back.touchKeys[0].eTouchTamplateNum, QStringLiteral("0"));
    EXPECT_FALSE(back.touchKeys[1].used());
    // A free row's template number still reads back as "1".
    EXPECT_EQ(back.touchKeys[1].eTouchTamplateNum, QStringLiteral("1"));
}

TEST(TouchKeys, ApplyShowsTemplateNumberThroughTheRuleAndFreesOtherRows) {
    ConfigImage image{};
    // Byte 0 equal to 1 marks the row as used, and offset 9 holds a template number of 9.
    image[476] = 1;
    image[476 + 9] = 9;
    image[504] = 2; // not 1: a free row whatever else it holds
    image[504 + 18] = 'Z';
    const DeviceSettings s = Apply(image);
    // The stored 9 is shown as "5" once it passes the number's edit rule, and the build then
    // writes that 5 back.
    EXPECT_EQ(s.touchKeys[0].eTouchTamplateNum, QStringLiteral("5"));
    // Eight zero code bytes are shown as eight "00" pairs separated by spaces.
    EXPECT_EQ(s.touchKeys[0].code, QStringLiteral("00 00 00 00 00 00 00 00"));
    EXPECT_FALSE(s.touchKeys[1].used());
    EXPECT_TRUE(s.touchKeys[1].name.isEmpty());
    const ConfigImage built = Build(s, image);
    EXPECT_EQ(built[476 + 9], 5);
    // Row 2 is written back as zeros, which wipes the stray 'Z' at offset 18.
    EXPECT_EQ(Bytes(built, 504, 28), QByteArray(28, '\0'));
}

TEST(Templates, DisabledRuleIsZeroWhateverItsText) {
    DeviceSettings s = ZeroSettings();
    s.templates[0][0] = {true, QStringLiteral("08:30-17:45")};
    s.templates[4][4] = {false, QStringLiteral("  :  -  :  ")}; // untouched edit, box clear
    const ConfigImage built = Build(s);
    // Rules are 5 bytes each from 351, ordered by template and then rule, so [4][4] lands at
    // 351+(4*5+4)*5=471, just before the touch keys. "08:30-17:45" gives 1, then 0x1E=30, 8,
    // 0x2D=45 and 0x11=17: each time is stored with minutes before hours.
    EXPECT_EQ(Bytes(built, 351, 5), QByteArray("\x01\x1E\x08\x2D\x11", 5));
    EXPECT_EQ(Bytes(built, 471, 5), QByteArray(5, '\0'));
    const DeviceSettings back = Apply(built);
    EXPECT_EQ(back.templates[0][0].meTamplateRule, QStringLiteral("08:30-17:45"));
    EXPECT_TRUE(back.templates[0][0].cbTamplateRuleEnable);
    // The cleared rule comes back as zeros, not as the blank mask it was built from.
    EXPECT_EQ(back.templates[4][4].meTamplateRule, QStringLiteral("00:00-00:00"));
    EXPECT_FALSE(back.templates[4][4].cbTamplateRuleEnable);
}

// Each case breaks one field of otherwise zero settings. The build must name that field, give the
// message when one is listed, and write nothing at all.
TEST(KeysAndTemplates, TextsThatDoNotConvertStopTheBuild) {
    struct Case {
        const char* field;
        std::function<void(DeviceSettings&)> edit;
        const char* message;
    } cases[] = {
        {"touchKey2Code",
         [](DeviceSettings& s) { s.touchKeys[1] = Key("01 02 0G 04 05 06 07 08", "u"); },
         "'0G' is not a valid integer value"},
        {"touchKey2Code", [](DeviceSettings& s) { s.touchKeys[1] = Key("01 02", "u"); },
         "'' is not a valid integer value"},
        {"meTouch3DelKeyTime",
         [](DeviceSettings& s) {
             s.touchKeys[2] = Key("01 02 03 04 05 06 07 08", "u");
             // The hour starts with a space, and the error quotes just that space.
             s.touchKeys[2].meTouchDelKeyTime = QStringLiteral(" 1:00   01.01.26");
         },
         "' ' is not a valid integer value"},
        {"eTouch1TamplateNum",
         [](DeviceSettings& s) {
             s.touchKeys[0] = Key("01 02 03 04 05 06 07 08", "u");
             s.touchKeys[0].eTouchTamplateNum = QStringLiteral("x");
         },
         "'x' is not a valid integer value"},
        {"meTamplate2Rule3",
         [](DeviceSettings& s) {
             // An enabled rule left as a blank mask fails on its first blank digit.
             s.templates[1][2] = {true, QStringLiteral("  :  -  :  ")};
         },
         "' ' is not a valid integer value"},
        {"keeloq4Name",
         [](DeviceSettings& s) {
             // The name holds a character the build cannot store, so only the field name is
             // checked, not the wording of the message.
             s.fobs[3] = {QStringLiteral("\u263A"), true};
         },
         nullptr},
    };
    for (const Case& c : cases) {
        DeviceSettings s = ZeroSettings();
        c.edit(s);
        ConfigImage image{};
        const auto error = BuildImage(s, image);
        ASSERT_TRUE(error) << c.field;
        EXPECT_EQ(error->field, QString::fromLatin1(c.field));
        if (c.message) {
            EXPECT_EQ(error->message, QString::fromLatin1(c.message));
        }
        // The image stays all zero, not even getting its start mark, so a failed build writes no
        // byte.
        EXPECT_EQ(image, ConfigImage{});
    }
    // A free row's deletion moment and number are not looked at.
    DeviceSettings s = ZeroSettings();
    // Neither text would convert, yet the build succeeds, because row 6 is free.
    s.touchKeys[5].meTouchDelKeyTime = QStringLiteral("garbage");
    s.touchKeys[5].eTouchTamplateNum = QStringLiteral("x");
    ConfigImage image{};
    EXPECT_FALSE(BuildImage(s, image));
}

TEST(Fobs, RecordBytes) {
    DeviceSettings s = ZeroSettings();
    s.fobs[1] = {QStringLiteral("ABCDEFGHI"), false};
    s.fobs[6] = {QStringLiteral("u7"), true};
    ConfigImage image{};
    image.fill(0x55);
    const ConfigImage built = Build(s, image);
    // Fob records are 12 bytes from 1372. Unused fob 0 comes out all zero despite the 0x55 fill.
    EXPECT_EQ(Bytes(built, 1372, 12), QByteArray(12, '\0'));
    // Byte 0 marks the fob as used and byte 1 holds the cleared allowed box, followed by nine name
    // characters and a zero.
    EXPECT_EQ(Bytes(built, 1384, 12), QByteArray("\x01\x00"
                                                 "ABCDEFGHI\x00",
                                                 12));
    // Fob 6 sits at 1372+6*12=1444. Its short name is padded with zeros to the end of the record,
    // so none of the 0x55 fill is left.
    EXPECT_EQ(Bytes(built, 1444, 12), QByteArray("\x01\x01"
                                                 "u7\x00\x00\x00\x00\x00\x00\x00\x00",
                                                 12));

    ConfigImage other{};
    other[1372] = 1;
    other[1373] = 2; // used, allowed byte not 1: shown forbidden
    Put(other, 1374, "Fob");
    // Any byte 0 other than 1 leaves the fob unused, so the "Ghost" name is ignored.
    other[1384] = 3; // not used
    Put(other, 1386, "Ghost");
    const DeviceSettings back = Apply(other);
    EXPECT_EQ(back.fobs[0].name, QStringLiteral("Fob"));
    EXPECT_FALSE(back.fobs[0].cbKEELOQEnable);
    EXPECT_FALSE(back.fobs[1].used());
}

} // namespace
} // namespace kavel
