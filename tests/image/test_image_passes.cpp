// BuildImage and ApplyImage against the bytes: the encodings of every
// section, their edge cases, failures that leave the image alone, and the
// fixed point of apply and build over random images.
#include "image/ConfigImage.h"
#include "image/ImageLayout.h"
#include "image/KeyCode.h"
#include "image/SettingsFields.h"

#include <gtest/gtest.h>

#include <random>

namespace kavel {
namespace {

// Settings as a zero image shows them: every text converts, no key, no rule.
DeviceSettings ZeroSettings() {
    // Tests ApplyImage, which reads image bytes into DeviceSettings, and BuildImage, which writes
    // settings into an existing image and returns an error naming the field when a value cannot be
    // stored. The small helpers build settings from an all-zero image, build while expecting
    // success, apply into fresh settings, and poke or slice raw bytes. Section tests trace exact
    // bytes for texts, flags, masks, choices, numbers, thresholds, times and the key, fob and rule
    // records, and check that a failing build leaves the image as it was. Randomised tests check
    // that one apply-build pass from any valid image reaches a fixed point, that bytes no field
    // writes survive, and that randomly typed settings come back from their image.
    ConfigImage zero{};
    DeviceSettings s;
    ApplyImage(zero, s);
    return s;
}

// The image is taken by value and used as the base: BuildImage writes its fields into it, so bytes
// it does not own keep what the caller put there. EXPECT rather than ASSERT lets the image still
// be returned after an error is reported.
ConfigImage Build(const DeviceSettings& s, ConfigImage image = {}) {
    const auto error = BuildImage(s, image);
    EXPECT_FALSE(error) << (error ? error->message.toStdString() + " " + error->field.toStdString()
                                  : "");
    return image;
}

DeviceSettings Apply(const ConfigImage& image) {
    DeviceSettings s;
    ApplyImage(image, s);
    return s;
}

// Copies the characters without the terminating zero, so the byte after the text keeps its
// previous value; tests use this to store texts that have no terminator.
void Put(ConfigImage& image, int offset, const char* text) {
    for (int i = 0; text[i]; ++i)
        image[offset + i] = static_cast<std::uint8_t>(text[i]);
}

// No bounds check: offset plus count must stay inside the image.
QByteArray Bytes(const ConfigImage& image, int offset, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data() + offset), count);
}

// The bytes 0x55 0xAA at offsets 0 and 1 are written on every build, even over other values.
TEST(BuildImage, WritesTheStartMarkWhateverWasThere) {
    ConfigImage image{};
    image[0] = 0x01;
    image[1] = 0x02;
    image = Build(ZeroSettings(), image);
    EXPECT_EQ(image[0], 0x55);
    EXPECT_EQ(image[1], 0xAA);
}

// For a 10-byte padded text at offset 2, an empty text writes a single zero at the first byte.
// "9654" writes four characters and a zero at position 4, leaves positions 5 to 8 as they were,
// and zeroes position 9.
TEST(BuildImage, PaddedTextKeepsBytesItDoesNotOwn) {
    ConfigImage image{};
    image.fill(0xEE);
    DeviceSettings s = ZeroSettings();
    s.gsm.ePIN.clear();
    image = Build(s, image);
    EXPECT_EQ(Bytes(image, 2, 10), QByteArray("\x00\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE", 10));

    image.fill(0xEE);
    s.gsm.ePIN = QStringLiteral("9654");
    image = Build(s, image);
    EXPECT_EQ(Bytes(image, 2, 10), QByteArray("9654\x00\xEE\xEE\xEE\xEE\x00", 10));

    // Nine characters fill the field up to its always-zero last byte; more are dropped.
    s.inputs[0].eInpName = QStringLiteral("ABCDEFGHIJK");
    // The 11-character name is cut to nine characters and the always-zero tenth byte.
    image = Build(s, image);
    EXPECT_EQ(Bytes(image, 757, 10), QByteArray("ABCDEFGHI\x00", 10));
}

// eBalansCode is nine bytes wide (36 to 44), so nine characters leave no room for a zero. Byte 45,
// cbLink1En, must keep its 1 after the build.
TEST(BuildImage, NineCharacterBalanceCodeHasNoTerminatorAndSparesConnectionOne) {
    ConfigImage image{};
    Put(image, 36, "*100*1234");
    image[45] = 1; // connection 1 enabled
    DeviceSettings s = Apply(image);
    EXPECT_EQ(s.gsm.eBalansCode, QStringLiteral("*100*1234"));
    EXPECT_TRUE(s.connections[0].cbLinkEn);
    const ConfigImage built = Build(s, image);
    EXPECT_EQ(Bytes(built, 36, 10), QByteArray("*100*1234\x01", 10));
}

// Flag fields read only the value 1 as ticked, so 2 reads as clear and is rebuilt as 0. The
// NonZeroFlag at 1288 reads 2 as set and rebuilds it as 1.
TEST(ApplyImage, FlagsReadOnlyOneAsTicked) {
    ConfigImage image{};
    image[32] = 2;   // cbDTMFListOnly
    image[33] = 1;   // cbSMSListOnly
    image[1287] = 2; // output 1 inversion
    image[1288] = 2; // output 1 switching type: any non-zero is a pulse
    const DeviceSettings s = Apply(image);
    EXPECT_FALSE(s.gsm.cbDTMFListOnly);
    EXPECT_TRUE(s.gsm.cbSMSListOnly);
    EXPECT_FALSE(s.outputs[0].cbOutpInv);
    EXPECT_TRUE(s.outputs[0].rbOutImpulse);
    const ConfigImage built = Build(s, image);
    EXPECT_EQ(built[32], 0);
    EXPECT_EQ(built[33], 1);
    EXPECT_EQ(built[1287], 0);
    EXPECT_EQ(built[1288], 1);
}

// Covers the connection section from 45 up to but not including 315: 270 bytes, or ten records of
// 27.
void FillConnections(ConfigImage& image, std::uint8_t value) {
    std::fill(image.begin() + 45, image.begin() + 315, value);
}

// The number field at 46 is 18 bytes wide. Fourteen characters plus a zero fill bytes 46 to 60,
// and bytes 61 to 63 keep their 0xEE.
TEST(ImagePasses, ConnectionNumbersAndMasks) {
    ConfigImage image{};
    FillConnections(image, 0xEE);
    DeviceSettings s = ZeroSettings();
    s.connections[0].eTelNumLink = QStringLiteral("+7912345678901"); // 14 characters
    ConfigImage built = Build(s, image);
    EXPECT_EQ(Bytes(built, 46, 18), QByteArray("+7912345678901\x00\xEE\xEE\xEE", 18));

    // Clearing a number writes only its first byte.
    Put(image, 46, "8912345678");
    // Puts the zero after the ten characters (46 + 10), so Apply reads exactly "8912345678".
    image[56] = 0;
    s = Apply(image);
    EXPECT_EQ(s.connections[0].eTelNumLink, QStringLiteral("8912345678"));
    s.connections[0].eTelNumLink.clear();
    built = Build(s, image);
    EXPECT_EQ(Bytes(built, 46, 11), QByteArray("\x00"
                                               "912345678\x00",
                                               11));

    // Sixteen characters read back, fourteen written.
    Put(image, 46, "1234567890ABCDEF");
    // With no zero in the first sixteen bytes, Apply reads sixteen characters. Build then writes
    // fourteen and a zero at 60, and leaves 'F' at 61 and 0xEE at 62 and 63.
    image[62] = 0xEE;
    s = Apply(image);
    EXPECT_EQ(s.connections[0].eTelNumLink, QStringLiteral("1234567890ABCDEF"));
    built = Build(s, image);
    EXPECT_EQ(Bytes(built, 46, 18), QByteArray("1234567890ABCD\x00"
                                               "F\xEE\xEE",
                                               18));

    // Mask bytes are rebuilt whole; +20 and +21 are not touched.
    FillConnections(image, 0xFF);
    s = Apply(image);
    EXPECT_TRUE(s.connections[0].cbCallEnInp[9]);
    EXPECT_TRUE(s.connections[0].cbCallEnSecON && s.connections[0].cbCallEnPowerFail);
    EXPECT_TRUE(s.connections[0].cbSMSEnTestMess && s.connections[0].cbSMSEnBalansMess);
    s.connections[0].eTelNumLink.clear();
    built = Build(s, image);
    EXPECT_EQ(built[45 + 22], 0xFF);
    EXPECT_EQ(built[45 + 23], 0x0F);
    EXPECT_EQ(built[45 + 25], 0xFF);
    EXPECT_EQ(built[45 + 26], 0x3F);
    EXPECT_EQ(built[45 + 20], 0xFF);
    EXPECT_EQ(built[45 + 21], 0xFF);
}

// A time is stored as two binary bytes, hour then minute: " 7:05" becomes 07 05 and "23:59"
// becomes 17 3B at 315. Apply writes the hour back with two digits. Modes byte 336 holds cbTouch
// in bit 0 and cbKEELOQ in bit 3, giving 0x09. DoWhenSecOff[5] sits at 345 + 5 = 350.
TEST(ImagePasses, TestPointsPowerAndModes) {
    DeviceSettings s = ZeroSettings();
    s.testPoints[0].meCtrlTime = QStringLiteral(" 7:05");
    s.testPoints[1].meCtrlTime = QStringLiteral("23:59");
    s.testPoints[4].cbAlertTypePoint = 3;
    s.modes.cbKEELOQ = true;
    s.modes.cbTouch = true;
    s.modes.eHighLevTimeout = QStringLiteral("40");
    s.modes.DoWhenSecOff[5] = 2;
    ConfigImage built = Build(s);
    EXPECT_EQ(Bytes(built, 315, 4), QByteArray("\x07\x05\x17\x3B", 4));
    EXPECT_EQ(built[330], 3);
    EXPECT_EQ(built[336], 0x09);
    EXPECT_EQ(built[338], 40);
    EXPECT_EQ(built[350], 2);
    const DeviceSettings back = Apply(built);
    EXPECT_EQ(back.testPoints[0].meCtrlTime, QStringLiteral("07:05"));
    EXPECT_EQ(back.testPoints[1].meCtrlTime, QStringLiteral("23:59"));

    // Out-of-list choices show no selection and come back as 255; spare mode bits drop.
    ConfigImage image{};
    // 4 is past the end of the alert type list and 3 past the end of the output action list, so
    // both read as -1, no selection. 0x1F sets bit 4, which no mode owns.
    image[326] = 4;
    image[336] = 0x1F;
    image[339] = 3;
    s = Apply(image);
    EXPECT_EQ(s.testPoints[0].cbAlertTypePoint, -1);
    EXPECT_EQ(s.modes.DoWhenSecOn[0], -1);
    EXPECT_TRUE(s.modes.cbTouch && s.modes.cbSMS && s.modes.cbDTMF && s.modes.cbKEELOQ);
    built = Build(s, image);
    // A choice with no selection is stored as 255, and bit 4 of the modes byte is not written
    // back.
    EXPECT_EQ(built[326], 255);
    EXPECT_EQ(built[339], 255);
    EXPECT_EQ(built[336], 0x0F);
}

// A SmallNumber read above its field's max is shown at the max: 120 becomes "99". A value within
// the max, like the recovery time of 250, is kept.
TEST(ImagePasses, NumbersPassTheEditRule) {
    ConfigImage image{};
    image[35] = 120;  // low balance above its limit of 99
    image[794] = 250; // input 1 recovery time
    DeviceSettings s = Apply(image);
    EXPECT_EQ(s.gsm.eGSMLowBalance, QStringLiteral("99"));
    EXPECT_EQ(s.inputs[0].eInpRecTime, QStringLiteral("250"));
    ConfigImage built = Build(s, image);
    EXPECT_EQ(built[35], 99);
    EXPECT_EQ(built[794], 250);

    // No lower bound: a negative number is stored as its low 8 bits.
    s.outputs[1].eOutImpulseLen = QStringLiteral("-1");
    s.inputs[2].eInpMaxAlCount = QStringLiteral(" 12");
    built = Build(s, image);
    EXPECT_EQ(built[1292 + 13], 255);
    EXPECT_EQ(built[860 + 32], 12);
}

// Thresholds are little-endian words: 3000 = 0x0BB8 is stored B8 0B and 1000 = 0x03E8 is stored E8
// 03.
TEST(ImagePasses, ThresholdsAreWordsInOrder) {
    DeviceSettings s = ZeroSettings();
    s.inputs[0].tbHighBorderInp = 3000;
    s.inputs[0].tbLowBorderInp = 1000;
    ConfigImage built = Build(s);
    EXPECT_EQ(Bytes(built, 789, 4), QByteArray("\xB8\x0B\xE8\x03", 4));

    // Lower above upper: both come back at the lower value.
    ConfigImage image{};
    image[789] = 0xE8; // upper 1000
    image[790] = 0x03;
    image[791] = 0xD0; // lower 2000
    image[792] = 0x07;
    // Above the scale: shown at its end.
    image[841] = 0xFF;
    image[842] = 0xFF;
    // Apply clamps each word to 4095 (0xFFFF gives 0x0FFF) and raises the upper value to the lower
    // when the lower is larger, so 1000/2000 becomes 2000/2000.
    s = Apply(image);
    EXPECT_EQ(s.inputs[0].tbHighBorderInp, 2000);
    EXPECT_EQ(s.inputs[0].tbLowBorderInp, 2000);
    EXPECT_EQ(s.inputs[1].tbHighBorderInp, 4095);
    built = Build(s, image);
    EXPECT_EQ(Bytes(built, 789, 4), QByteArray("\xD0\x07\xD0\x07", 4));
    EXPECT_EQ(Bytes(built, 841, 2), QByteArray("\xFF\x0F", 2));
}

// The settings already hold 4000/3000 before the apply. Had the upper value of 100 been checked
// against the stale lower value of 3000, it would have been raised to 3000.
TEST(ImagePasses, ApplyResultDoesNotDependOnEarlierSettings) {
    // The threshold rule runs against whatever the bars held; the result must not.
    ConfigImage image{};
    image[789] = 100; // upper 100, lower 50
    image[791] = 50;
    DeviceSettings s = ZeroSettings();
    s.inputs[0].tbHighBorderInp = 4000;
    s.inputs[0].tbLowBorderInp = 3000;
    ApplyImage(image, s);
    EXPECT_EQ(s.inputs[0].tbHighBorderInp, 100);
    EXPECT_EQ(s.inputs[0].tbLowBorderInp, 50);
}

TEST(ImagePasses, TextsLongerThanTheirCapacity) {
    ConfigImage image{};
    // Byte 767 is the next field's first byte and is non-zero, so the name field holds ten
    // characters and no terminator.
    Put(image, 757, "ABCDEFGHIJ"); // ten characters, no 0 byte
    image[767] = 'X';
    const DeviceSettings s = Apply(image);
    EXPECT_EQ(s.inputs[0].eInpName, QStringLiteral("ABCDEFGHIJ"));
    const ConfigImage built = Build(s, image);
    EXPECT_EQ(Bytes(built, 757, 10), QByteArray("ABCDEFGHI\x00", 10));
}

// Texts use the single-byte cp1251 encoding: the five Cyrillic letters take one byte each,
// followed by a zero, and read back unchanged.
TEST(ImagePasses, Cp1251TextsBothWays) {
    DeviceSettings s = ZeroSettings();
    s.inputs[0].eInpName = QStringLiteral("Дверь");
    const ConfigImage built = Build(s);
    EXPECT_EQ(Bytes(built, 757, 6), QByteArray("\xC4\xE2\xE5\xF0\xFC\x00", 6));
    EXPECT_EQ(Apply(built).inputs[0].eInpName, QStringLiteral("Дверь"));
}

TEST(BuildImage, FailuresLeaveTheImageUntouchedAndNameTheField) {
    struct Case {
        const char* field;
        QVariant value;
        const char* message;
    } cases[] = {
        {"eInp3RecTime", QStringLiteral("1x"), "'1x' is not a valid integer value"},
        {"eGSMLowBalance", QStringLiteral("-"), "'-' is not a valid integer value"},
        {"eRele2ImpulseLen", QStringLiteral("  "), "'  ' is not a valid integer value"},
        {"meCtrlTime1", QStringLiteral("  :05"), "'  ' is not a valid integer value"},
        {"meCtrlTime5", QStringLiteral("12:  "), "'  ' is not a valid integer value"},
        {"eInp1Name", QStringLiteral("中"), nullptr},
        {"eTelNumLink2", QStringLiteral("+7\u4E2D"), nullptr},
    };
    for (const Case& c : cases) {
        // Each case sets the raw text through FindField, so the value reaches BuildImage exactly
        // as written in the table.
        DeviceSettings s = ZeroSettings();
        // Set the raw text: the edit rule would leave these as typed anyway.
        FindField(QString::fromLatin1(c.field))->set(s, c.value);
        // ePIN at offset 2 would be written before any failing field, so an unchanged image shows
        // that the build writes nothing when any field fails.
        s.gsm.ePIN = QStringLiteral("1111"); // an earlier field that would be written first
        ConfigImage image{};
        image.fill(0x33);
        const ConfigImage before = image;
        const auto error = BuildImage(s, image);
        ASSERT_TRUE(error) << c.field;
        EXPECT_EQ(error->field, QString::fromLatin1(c.field));
        if (c.message) {
            EXPECT_EQ(error->message, QString::fromLatin1(c.message));
        } else {
            // For texts that cp1251 cannot hold, only the offending value and the field name are
            // required in the message.
            EXPECT_TRUE(error->message.contains(c.value.toString()))
                << error->message.toStdString();
            EXPECT_TRUE(error->message.contains(QString::fromLatin1(c.field)))
                << error->message.toStdString();
        }
        EXPECT_EQ(image, before) << c.field;
    }
}

// --- keys, templates and fobs ---------------------------------------------

TouchKeySettings Key(const char* code, const char* name) {
    TouchKeySettings k;
    k.code = QString::fromLatin1(code);
    k.name = QString::fromUtf8(name);
    // A converting all-zero deletion moment, in the same "HH:MM   DD.MM.YY" layout the record
    // stores, so the helper's rows build unless a test changes them.
    k.meTouchDelKeyTime = QStringLiteral("00:00   00.00.00");
    return k;
}

// Row layout traced from the expected bytes: byte 0 is 1 for used, bytes 3 to 7 hold minute 0x3B,
// hour 0x17, day 0x1F, month 0x0C and year 0x1A, byte 8 is template enable and byte 9 the template
// number. Bytes 10 to 17 hold the code in reverse order of its text, and bytes 18 to 27 hold the
// name, nine characters and a zero.
TEST(TouchKeys, RecordBytes) {
    DeviceSettings s = ZeroSettings();
    s.touchKeys[0] = Key("07 06 05 04 03 02 01 AB", "ABCDEFGHI");
    s.touchKeys[0].meTouchDelKeyTime = QStringLiteral("23:59   31.12.26");
    s.touchKeys[0].cbTouchTempEnable = false; // the moment is stored anyway
    s.touchKeys[0].cbTouchTemplateEnable = true;
    s.touchKeys[0].eTouchTamplateNum = QStringLiteral("0");
    ConfigImage image{};
    image.fill(0x77);
    const ConfigImage built = Build(s, image);
    const QByteArray expected("\x01\x00\x00\x3B\x17\x1F\x0C\x1A\x01\x00"
                              "\xAB\x01\x02\x03\x04\x05\x06\x07"
                              "ABCDEFGHI\x00",
                              28);
    EXPECT_EQ(Bytes(built, 476, 28), expected);
    // A free row is written as 28 zeros over the 0x77 filler.
    EXPECT_EQ(Bytes(built, 504, 28), QByteArray(28, '\0')); // free row: all zero

    const DeviceSettings back = Apply(built);
    EXPECT_EQ(back.touchKeys[0].code, QStringLiteral("07 06 05 04 03 02 01 AB"));
    EXPECT_EQ(back.touchKeys[0].name, QStringLiteral("ABCDEFGHI"));
    EXPECT_EQ(back.touchKeys[0].meTouchDelKeyTime, QStringLiteral("23:59   31.12.26"));
    EXPECT_FALSE(back.touchKeys[0].cbTouchTempEnable);
    EXPECT_TRUE(back.touchKeys[0].cbTouchTemplateEnable);
    EXPECT_EQ(back.touchKeys[0].eTouchTamplateNum, QStringLiteral("0"));
    EXPECT_FALSE(back.touchKeys[1].used());
    EXPECT_EQ(back.touchKeys[1].eTouchTamplateNum, QStringLiteral("1"));
}

// A stored template number of 9 is shown as "5" through the edit rule and rebuilt as 5. Only a
// first byte of exactly 1 marks a row used; row 2 starts with 2, so its 'Z' is ignored and the row
// rebuilds as zeros.
TEST(TouchKeys, ApplyShowsTemplateNumberThroughTheRuleAndFreesOtherRows) {
    ConfigImage image{};
    image[476] = 1;
    image[476 + 9] = 9;
    image[504] = 2; // not 1: a free row whatever else it holds
    image[504 + 18] = 'Z';
    const DeviceSettings s = Apply(image);
    EXPECT_EQ(s.touchKeys[0].eTouchTamplateNum, QStringLiteral("5"));
    EXPECT_EQ(s.touchKeys[0].code, QStringLiteral("00 00 00 00 00 00 00 00"));
    EXPECT_FALSE(s.touchKeys[1].used());
    EXPECT_TRUE(s.touchKeys[1].name.isEmpty());
    const ConfigImage built = Build(s, image);
    EXPECT_EQ(built[476 + 9], 5);
    EXPECT_EQ(Bytes(built, 504, 28), QByteArray(28, '\0'));
}

// Rule bytes are enable, start minute, start hour, end minute, end hour: "08:30-17:45" gives 01 1E
// 08 2D 11. A disabled rule stores five zeros, whatever its text, and reads back as "00:00-00:00".
TEST(Templates, DisabledRuleIsZeroWhateverItsText) {
    DeviceSettings s = ZeroSettings();
    s.templates[0][0] = {true, QStringLiteral("08:30-17:45")};
    s.templates[4][4] = {false, QStringLiteral("  :  -  :  ")}; // untouched edit, box clear
    const ConfigImage built = Build(s);
    EXPECT_EQ(Bytes(built, 351, 5), QByteArray("\x01\x1E\x08\x2D\x11", 5));
    EXPECT_EQ(Bytes(built, 471, 5), QByteArray(5, '\0'));
    const DeviceSettings back = Apply(built);
    EXPECT_EQ(back.templates[0][0].meTamplateRule, QStringLiteral("08:30-17:45"));
    EXPECT_TRUE(back.templates[0][0].cbTamplateRuleEnable);
    EXPECT_EQ(back.templates[4][4].meTamplateRule, QStringLiteral("00:00-00:00"));
    EXPECT_FALSE(back.templates[4][4].cbTamplateRuleEnable);
}

// Field names in errors count rows from 1, so touchKeys[1] reports as touchKey2Code. A code with
// only two pairs fails on the first missing pair, reported as an empty text.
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
             s.templates[1][2] = {true, QStringLiteral("  :  -  :  ")};
         },
         "' ' is not a valid integer value"},
        {"keeloq4Name",
         [](DeviceSettings& s) {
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
        // As with settings fields, a failed key, rule or fob leaves the zero image unchanged.
        EXPECT_EQ(image, ConfigImage{});
    }
    // A free row's deletion moment and number are not looked at.
    DeviceSettings s = ZeroSettings();
    // Row 6 was never given a code, so it stays free, and its unconvertible texts produce no
    // error.
    s.touchKeys[5].meTouchDelKeyTime = QStringLiteral("garbage");
    s.touchKeys[5].eTouchTamplateNum = QStringLiteral("x");
    ConfigImage image{};
    EXPECT_FALSE(BuildImage(s, image));
}

// Fob rows are 12 bytes: used, allowed, then a 10-byte name ending in a zero. Row 1 is untouched
// and stored as zeros. Row 2 has a name but is not allowed, giving 01 00. Row 7 is allowed, giving
// 01 01.
TEST(Fobs, RecordBytes) {
    DeviceSettings s = ZeroSettings();
    s.fobs[1] = {QStringLiteral("ABCDEFGHI"), false};
    s.fobs[6] = {QStringLiteral("u7"), true};
    ConfigImage image{};
    image.fill(0x55);
    const ConfigImage built = Build(s, image);
    EXPECT_EQ(Bytes(built, 1372, 12), QByteArray(12, '\0'));
    EXPECT_EQ(Bytes(built, 1384, 12), QByteArray("\x01\x00"
                                                 "ABCDEFGHI\x00",
                                                 12));
    EXPECT_EQ(Bytes(built, 1444, 12), QByteArray("\x01\x01"
                                                 "u7\x00\x00\x00\x00\x00\x00\x00\x00",
                                                 12));

    ConfigImage other{};
    other[1372] = 1;
    // As with flags, only 1 reads as allowed, and only 1 in the first byte marks the row used, so
    // the row at 1384 is free despite its name.
    other[1373] = 2; // used, allowed byte not 1: shown forbidden
    Put(other, 1374, "Fob");
    other[1384] = 3; // not used
    Put(other, 1386, "Ghost");
    const DeviceSettings back = Apply(other);
    EXPECT_EQ(back.fobs[0].name, QStringLiteral("Fob"));
    EXPECT_FALSE(back.fobs[0].cbKEELOQEnable);
    EXPECT_FALSE(back.fobs[1].used());
}

// --- the fixed point -------------------------------------------------------

// A random image that every pass can rebuild: times below 100, so that their
// two-character texts convert back (a device never stores more).
ConfigImage RandomImage(std::mt19937& rng) {
    ConfigImage image;
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> small(0, 99);
    std::uniform_int_distribution<int> coin(0, 3);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(byte(rng));
    // Bias flags and choices toward their meaningful values now and then.
    for (int i = 0; i < 1456; ++i) {
        // About a quarter of bytes are replaced by 0 to 3, so flags read 1 and choices fall inside
        // their lists often enough to be exercised.
        if (coin(rng) == 0)
            image[i] = static_cast<std::uint8_t>(coin(rng));
    }
    // Times and dates that exist: an image holding others cannot be built
    // again (tested on its own below).
    std::uniform_int_distribution<int> hour(0, 23), minute(0, 59), day(1, 28), month(1, 12);
    // Overwrites one byte with a draw from the given range, so times and dates land only on values
    // that exist.
    auto put = [&](int offset, std::uniform_int_distribution<int>& d) {
        image[offset] = static_cast<std::uint8_t>(d(rng));
    };
    for (int i = 315; i < 325; i += 2) {
        put(i, hour);
        put(i + 1, minute);
    }
    // Each 28-byte key row gets a valid minute, hour, day, month and a year below 100 at +3 to +7.
    for (int row = 0; row < kTouchKeyCount; ++row) {
        const int r = 476 + 28 * row;
        put(r + 3, minute);
        put(r + 4, hour);
        put(r + 5, day);
        put(r + 6, month);
        put(r + 7, small);
    }
    // Each of the five-byte template rules gets valid start and end times at +1 to +4.
    for (int rule = 0; rule < kTemplateCount * kRuleCount; ++rule) {
        const int r = 351 + 5 * rule;
        put(r + 1, minute);
        put(r + 2, hour);
        put(r + 3, minute);
        put(r + 4, hour);
    }
    return image;
}

// Index of the first zero among count bytes from offset, or count when there is none.
int FirstZero(const ConfigImage& image, int offset, int count) {
    for (int i = 0; i < count; ++i) {
        if (image[offset + i] == 0)
            return i;
    }
    return count;
}

// What the first build may change in a field of the sections with field
// tables, given the bytes it came from.
void ExpectOnlyTheListedChanges(const ConfigImage& in, const ConfigImage& out) {
    std::set<int> owned;
    std::map<int, int> maskBits;
    for (const ImageSection& section : ImageSections()) {
        for (const ImageField& f : section.fields) {
            for (int b = f.offset; b < f.offset + f.width; ++b)
                owned.insert(b);
            const auto name = f.name.toStdString();
            const int o = f.offset;
            switch (f.codec) {
            case Codec::Flag:
                EXPECT_EQ(out[o], in[o] == 1 ? 1 : 0) << name;
                break;
            case Codec::NonZeroFlag:
                EXPECT_EQ(out[o], in[o] != 0 ? 1 : 0) << name;
                break;
            case Codec::Bit:
                maskBits[o] |= 1 << f.bit;
                break;
            case Codec::Choice:
                EXPECT_EQ(out[o], in[o] < f.info->items.size() ? in[o] : 255) << name;
                break;
            case Codec::SmallNumber:
                EXPECT_EQ(out[o], std::min<int>(in[o], f.info->max)) << name;
                break;
            case Codec::Word:
                break; // checked per input below
            case Codec::TimeOfDay:
                EXPECT_EQ(Bytes(out, o, 2), Bytes(in, o, 2)) << name;
                break;
            case Codec::PaddedText: {
                ConfigImage expected = in;
                // A non-empty padded text gets its last byte zeroed, while an empty one changes
                // nothing, matching the single written zero.
                if (in[o] != 0)
                    expected[o + 9] = 0; // position 9 cleared after a non-empty text
                EXPECT_EQ(Bytes(out, o, f.width), Bytes(expected, o, f.width)) << name;
                break;
            }
            case Codec::CountedText: {
                ConfigImage expected = in;
                const int n = FirstZero(in, o, 16);
                // n > 14 means no zero in the first fifteen bytes. A zero is then put at position
                // 14, and the bytes after it are left as they were.
                if (n > 14)
                    expected[o + 14] = 0; // cut to fourteen characters
                EXPECT_EQ(Bytes(out, o, f.width), Bytes(expected, o, f.width)) << name;
                break;
            }
            case Codec::Record:
                break;
            }
        }
    }
    // A mask byte keeps only the union of its fields' bits; for example, 0xFF with bits 0 to 5
    // owned becomes 0x3F.
    for (auto [offset, bits] : maskBits)
        EXPECT_EQ(out[offset], in[offset] & bits) << "mask byte " << offset;
    for (int n = 0; n < kInputCount; ++n) {
        // Thresholds sit at +33 of each input record, 789 for input 1. Each word is clamped to
        // 4095, and the upper one is raised to the lower when it is below it.
        const int o = 756 + 52 * n + 33;
        const int high = std::min(in[o] | (in[o + 1] << 8), 4095);
        const int low = std::min(in[o + 2] | (in[o + 3] << 8), 4095);
        const int expectHigh = low > high ? low : high;
        EXPECT_EQ(out[o] | (out[o + 1] << 8), expectHigh) << "input " << n + 1;
        EXPECT_EQ(out[o + 2] | (out[o + 3] << 8), low) << "input " << n + 1;
    }
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(out[1], 0xAA);
    for (int b = 2; b < kImageSize; ++b) {
        if (!owned.count(b)) {
            EXPECT_EQ(out[b], in[b]) << "byte " << b << " belongs to no field";
        }
    }
}

// Fixed seed and 300 rounds. The first pass may change only what the helper above allows. The
// second pass must give identical bytes, and the settings read from it must match field by field.
TEST(ImagePasses, ApplyAndBuildReachAFixedPointAtOnce) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < 300; ++round) {
        const ConfigImage original = RandomImage(rng);
        ConfigImage first = original;
        const DeviceSettings s1 = Apply(first);
        ASSERT_FALSE(BuildImage(s1, first)) << "round " << round;
        ExpectOnlyTheListedChanges(original, first);

        ConfigImage second = first;
        const DeviceSettings s2 = Apply(second);
        ASSERT_FALSE(BuildImage(s2, second));
        ASSERT_EQ(second, first) << "round " << round;
        // The settings themselves are stable too.
        const DeviceSettings s3 = Apply(second);
        for (const FieldInfo& f : SettingsFields())
            ASSERT_EQ(f.get(s3), f.get(s2)) << f.name.toStdString();
    }
}

// Five apply-build passes with an edit in between. Connection offsets +16 to +18 are the last
// three bytes of the number field (61 to 63 for connection 1), which a build never reaches because
// it writes at most fourteen characters and a zero.
TEST(ImagePasses, UnownedBytesSurviveManyPasses) {
    std::mt19937 rng(7);
    ConfigImage image = RandomImage(rng);
    const ConfigImage original = image;
    DeviceSettings s;
    for (int pass = 0; pass < 5; ++pass) {
        ApplyImage(image, s);
        s.gsm.ePIN = QStringLiteral("12%1").arg(pass); // edits in between change nothing else
        ASSERT_FALSE(BuildImage(s, image));
    }
    std::vector<int> unowned{325, 333, 335};
    for (int n = 0; n < kConnectionCount; ++n) {
        for (int rel : {16, 17, 18, 20, 21})
            unowned.push_back(45 + 27 * n + rel);
    }
    for (int n = 0; n < kInputCount; ++n)
        unowned.push_back(756 + 52 * n + 39);
    // Bytes from the checksum place to the end of the image are never written by a build either.
    for (int b = kImageChecksumOffset; b < kImageSize; ++b)
        unowned.push_back(b);
    for (int b : unowned)
        EXPECT_EQ(image[b], original[b]) << "byte " << b;
}

} // namespace
} // namespace kavel

namespace kavel {
namespace {

// Settings as an installer could type them, for the other direction of the
// round trip: every field set to a random value its control accepts.
DeviceSettings RandomSettings(std::mt19937& rng) {
    // pick is inclusive at both ends. The alphabet mixes ASCII with characters that cp1251 holds,
    // so every text should build.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const QString alphabet = QStringLiteral("abcXYZ019 *#+-ЖжЁё№€");
    auto text = [&](int maxLength) {
        QString t;
        for (int i = pick(0, maxLength); i > 0; --i)
            t += alphabet.at(pick(0, int(alphabet.size()) - 1));
        return t;
    };
    auto two = [&](int hi) { return TwoDigits(pick(0, hi)); };

    DeviceSettings s = ZeroSettings();
    for (const FieldInfo& f : SettingsFields()) {
        QVariant v;
        switch (f.kind) {
        case FieldKind::Flag:
            v = pick(0, 1) == 1;
            break;
        case FieldKind::Choice:
            v = pick(-1, int(f.items.size()) - 1);
            break;
        case FieldKind::Number:
            v = QString::number(pick(0, f.max));
            break;
        case FieldKind::Word:
            v = pick(0, 4095);
            break;
        case FieldKind::Text:
            // Lengths stop at what a build stores in full: 14 for numbers, 9 for other texts.
            v = text(f.name.startsWith(QLatin1String("eTelNum")) ? 14 : 9);
            break;
        case FieldKind::Time: {
            auto time = [&] { return two(23) + QLatin1Char(':') + two(59); };
            // Test point times are "HH:MM", key deletion moments add three spaces and a date with
            // days up to 28, and rule texts are two times joined by '-'.
            if (f.name.startsWith(QLatin1String("meCtrlTime")))
                v = time();
            else if (f.name.startsWith(QLatin1String("meTouch")))
                v = time() + QStringLiteral("   ") + TwoDigits(pick(1, 28)) + QLatin1Char('.') +
                    TwoDigits(pick(1, 12)) + QLatin1Char('.') + two(99);
            else
                v = time() + QLatin1Char('-') + time();
            break;
        }
        }
        EXPECT_TRUE(SetField(s, f, v)) << f.name.toStdString();
    }
    // Key rows: a used row has a code; a free row has nothing else either.
    for (TouchKeySettings& k : s.touchKeys) {
        // About a third of key rows are reset to a default free row. The rest get a random
        // eight-byte code in its text form, so the row counts as used.
        if (pick(0, 2) == 0) {
            k = TouchKeySettings{};
            continue;
        }
        KeyCodeBytes code{};
        for (auto& b : code)
            b = static_cast<std::uint8_t>(pick(0, 255));
        k.code = KeyCodeText(code);
    }
    // These fix-ups keep typed values that a build would not store: an enabled fob with no name,
    // and the text of a disabled rule, which is stored as zeros and read back as "00:00-00:00".
    for (FobSettings& f : s.fobs) {
        if (f.name.isEmpty())
            f.cbKEELOQEnable = false;
    }
    for (auto& t : s.templates) {
        for (TemplateRuleSettings& r : t) {
            if (!r.cbTamplateRuleEnable)
                r.meTamplateRule = QStringLiteral("00:00-00:00");
        }
    }
    return s;
}

// Each of 100 random settings must build into a zero image without error. Every registered field
// read back from that image must equal what was typed.
TEST(ImagePasses, TypedSettingsComeBackFromTheImage) {
    std::mt19937 rng(99);
    for (int round = 0; round < 100; ++round) {
        const DeviceSettings typed = RandomSettings(rng);
        ConfigImage image{};
        const auto error = BuildImage(typed, image);
        ASSERT_FALSE(error) << error->field.toStdString() << ": " << error->message.toStdString();
        const DeviceSettings back = Apply(image);
        for (const FieldInfo& f : SettingsFields())
            ASSERT_EQ(f.get(back), f.get(typed)) << f.name.toStdString() << " round " << round;
    }
}

} // namespace
} // namespace kavel
