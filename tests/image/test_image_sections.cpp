// BuildImage and ApplyImage against the bytes of the field-table sections: the
// encodings, their edge cases and failures that leave the image alone.

#include "ImagePasses.h"

#include "image/ConfigImage.h"
#include "image/SettingsFields.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

using namespace test;

TEST(BuildImage, WritesTheStartMarkWhateverWasThere) {
    ConfigImage image{};
    image[0] = 0x01;
    image[1] = 0x02;
    image = Build(ZeroSettings(), image);
    // The mark 0x55, 0xAA goes into bytes 0 and 1 on every build, over whatever they held.
    EXPECT_EQ(image[0], 0x55);
    EXPECT_EQ(image[1], 0xAA);
}

TEST(BuildImage, PaddedTextKeepsBytesItDoesNotOwn) {
    ConfigImage image{};
    image.fill(0xEE);
    DeviceSettings s = ZeroSettings();
    // The PIN field is the 10 bytes from offset 2.
    s.gsm.ePIN.clear();
    image = Build(s, image);
    // An empty PIN writes only its first byte, a zero, and the other nine keep 0xEE.
    EXPECT_EQ(Bytes(image, 2, 10), QByteArray("\x00\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE", 10));

    image.fill(0xEE);
    s.gsm.ePIN = QStringLiteral("9654");
    image = Build(s, image);
    // "9654" writes four characters and a zero. The field's last byte at offset 11 is always
    // zeroed, and the bytes in between keep 0xEE.
    EXPECT_EQ(Bytes(image, 2, 10), QByteArray("9654\x00\xEE\xEE\xEE\xEE\x00", 10));

    // Nine characters fill the field up to its always-zero last byte; more are dropped.
    s.inputs[0].eInpName = QStringLiteral("ABCDEFGHIJK");
    // Input 1's name is the 10 bytes from 757, and eleven characters go in.
    image = Build(s, image);
    EXPECT_EQ(Bytes(image, 757, 10), QByteArray("ABCDEFGHI\x00", 10));
}

TEST(BuildImage, NineCharacterBalanceCodeHasNoTerminatorAndSparesConnectionOne) {
    ConfigImage image{};
    // The balance code fills bytes 36 to 44 exactly.
    Put(image, 36, "*100*1234");
    // Byte 45 is the first byte of the connection block, right after the code.
    image[45] = 1; // connection 1 enabled
    DeviceSettings s = Apply(image);
    EXPECT_EQ(s.gsm.eBalansCode, QStringLiteral("*100*1234"));
    EXPECT_TRUE(s.connections[0].cbLinkEn);
    const ConfigImage built = Build(s, image);
    // A nine-character code gets no zero after it, so byte 45 keeps the 1 that enables connection
    // 1.
    EXPECT_EQ(Bytes(built, 36, 10), QByteArray("*100*1234\x01", 10));
}

TEST(ApplyImage, FlagsReadOnlyOneAsTicked) {
    ConfigImage image{};
    // A 2 is not read as ticked, and the build writes the flag back as 0.
    image[32] = 2;   // cbDTMFListOnly
    image[33] = 1;   // cbSMSListOnly
    image[1287] = 2; // output 1 inversion
    // Unlike the flags, the switching type counts any non-zero value as a pulse, and the build
    // stores it as 1.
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

void FillConnections(ConfigImage& image, std::uint8_t value) {
    // Covers the whole connection block, bytes 45 to 314.
    std::fill(image.begin() + 45, image.begin() + 315, value);
}

TEST(ImagePasses, ConnectionNumbersAndMasks) {
    ConfigImage image{};
    FillConnections(image, 0xEE);
    DeviceSettings s = ZeroSettings();
    // Connection 1's number starts at 46.
    s.connections[0].eTelNumLink = QStringLiteral("+7912345678901"); // 14 characters
    ConfigImage built = Build(s, image);
    // Fourteen characters and a zero are written, and the three bytes after them keep 0xEE.
    EXPECT_EQ(Bytes(built, 46, 18), QByteArray("+7912345678901\x00\xEE\xEE\xEE", 18));

    // Clearing a number writes only its first byte.
    Put(image, 46, "8912345678");
    // A zero after ten digits ends the number when it is read.
    image[56] = 0;
    s = Apply(image);
    EXPECT_EQ(s.connections[0].eTelNumLink, QStringLiteral("8912345678"));
    s.connections[0].eTelNumLink.clear();
    built = Build(s, image);
    // Clearing the number zeroes only byte 46, so the old digits behind it remain.
    EXPECT_EQ(Bytes(built, 46, 11), QByteArray("\x00"
                                               "912345678\x00",
                                               11));

    // Sixteen characters read back, fourteen written.
    Put(image, 46, "1234567890ABCDEF");
    image[62] = 0xEE;
    s = Apply(image);
    // Sixteen characters are read, stopping at byte 62.
    EXPECT_EQ(s.connections[0].eTelNumLink, QStringLiteral("1234567890ABCDEF"));
    built = Build(s, image);
    // Only the first fourteen are written, with a zero at 60. The 'F' at 61 and the 0xEE at 62
    // stay as they were.
    EXPECT_EQ(Bytes(built, 46, 18), QByteArray("1234567890ABCD\x00"
                                               "F\xEE\xEE",
                                               18));

    // Mask bytes are rebuilt whole; +20 and +21 are not touched.
    FillConnections(image, 0xFF);
    // With every byte at 0xFF, every flag of connection 1 reads as set.
    s = Apply(image);
    EXPECT_TRUE(s.connections[0].cbCallEnInp[9]);
    EXPECT_TRUE(s.connections[0].cbCallEnSecON && s.connections[0].cbCallEnPowerFail);
    EXPECT_TRUE(s.connections[0].cbSMSEnTestMess && s.connections[0].cbSMSEnBalansMess);
    s.connections[0].eTelNumLink.clear();
    built = Build(s, image);
    EXPECT_EQ(built[45 + 22], 0xFF);
    // The mask bytes are rebuilt from the flags alone. Bits that no flag owns come back clear,
    // which gives 0x0F here and 0x3F at +26.
    EXPECT_EQ(built[45 + 23], 0x0F);
    EXPECT_EQ(built[45 + 25], 0xFF);
    EXPECT_EQ(built[45 + 26], 0x3F);
    // These two bytes are kept as they were, whatever the flags hold.
    EXPECT_EQ(built[45 + 20], 0xFF);
    EXPECT_EQ(built[45 + 21], 0xFF);
}

TEST(ImagePasses, TestPointsPowerAndModes) {
    DeviceSettings s = ZeroSettings();
    // A blank tens digit in the hour is accepted as zero.
    s.testPoints[0].meCtrlTime = QStringLiteral(" 7:05");
    s.testPoints[1].meCtrlTime = QStringLiteral("23:59");
    s.testPoints[4].cbAlertTypePoint = 3;
    s.modes.cbKEELOQ = true;
    s.modes.cbTouch = true;
    s.modes.eHighLevTimeout = QStringLiteral("40");
    s.modes.DoWhenSecOff[5] = 2;
    ConfigImage built = Build(s);
    // Each test point's time takes two bytes from 315, hour first: " 7:05" gives 7 and 5, and
    // "23:59" gives 0x17 and 0x3B.
    EXPECT_EQ(Bytes(built, 315, 4), QByteArray("\x07\x05\x17\x3B", 4));
    // The alert type of point k is at 325+k, so point 5 is at 330.
    EXPECT_EQ(built[330], 3);
    // The mode bits for KEELOQ and touch together make 0x09.
    EXPECT_EQ(built[336], 0x09);
    EXPECT_EQ(built[338], 40);
    // DoWhenSecOn[0] is at 339, and DoWhenSecOff[5] is at 350.
    EXPECT_EQ(built[350], 2);
    const DeviceSettings back = Apply(built);
    // The hour is read back with a leading zero.
    EXPECT_EQ(back.testPoints[0].meCtrlTime, QStringLiteral("07:05"));
    EXPECT_EQ(back.testPoints[1].meCtrlTime, QStringLiteral("23:59"));

    // Out-of-list choices show no selection and come back as 255; spare mode bits drop.
    ConfigImage image{};
    // A 4 is not among point 1's alert choices, and a 3 is not among the reaction choices at 339.
    image[326] = 4;
    // 0x1F sets a fifth bit that no mode owns.
    image[336] = 0x1F;
    image[339] = 3;
    s = Apply(image);
    EXPECT_EQ(s.testPoints[0].cbAlertTypePoint, -1);
    EXPECT_EQ(s.modes.DoWhenSecOn[0], -1);
    EXPECT_TRUE(s.modes.cbTouch && s.modes.cbSMS && s.modes.cbDTMF && s.modes.cbKEELOQ);
    built = Build(s, image);
    EXPECT_EQ(built[326], 255);
    EXPECT_EQ(built[339], 255);
    // The four mode bits are written back and the spare bit is dropped, giving 0x0F.
    EXPECT_EQ(built[336], 0x0F);
}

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
    // "-1" is written as 255, its low byte, and " 12" is written as 12 despite the leading space.
    EXPECT_EQ(built[1292 + 13], 255);
    EXPECT_EQ(built[860 + 32], 12);
}

TEST(ImagePasses, ThresholdsAreWordsInOrder) {
    DeviceSettings s = ZeroSettings();
    s.inputs[0].tbHighBorderInp = 3000;
    s.inputs[0].tbLowBorderInp = 1000;
    ConfigImage built = Build(s);
    // The two thresholds are little-endian words, upper then lower: 3000=0x0BB8 gives B8 0B, and
    // 1000=0x03E8 gives E8 03.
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
    s = Apply(image);
    // The lower value of 2000 is above the upper value of 1000, so both are shown as 2000.
    EXPECT_EQ(s.inputs[0].tbHighBorderInp, 2000);
    EXPECT_EQ(s.inputs[0].tbLowBorderInp, 2000);
    EXPECT_EQ(s.inputs[1].tbHighBorderInp, 4095);
    built = Build(s, image);
    EXPECT_EQ(Bytes(built, 789, 4), QByteArray("\xD0\x07\xD0\x07", 4));
    EXPECT_EQ(Bytes(built, 841, 2), QByteArray("\xFF\x0F", 2));
}

TEST(ImagePasses, ApplyResultDoesNotDependOnEarlierSettings) {
    // The threshold rule runs against whatever the bars held; the result must not.
    ConfigImage image{};
    image[789] = 100; // upper 100, lower 50
    image[791] = 50;
    DeviceSettings s = ZeroSettings();
    s.inputs[0].tbHighBorderInp = 4000;
    s.inputs[0].tbLowBorderInp = 3000;
    // The old settings of 4000 and 3000 would clash with the image if the rule compared against
    // them. The result must come only from the 100/50 pair in the image.
    ApplyImage(image, s);
    EXPECT_EQ(s.inputs[0].tbHighBorderInp, 100);
    EXPECT_EQ(s.inputs[0].tbLowBorderInp, 50);
}

TEST(ImagePasses, TextsLongerThanTheirCapacity) {
    ConfigImage image{};
    Put(image, 757, "ABCDEFGHIJ"); // ten characters, no 0 byte
    // Byte 767 lies past the 10-character field and is not read as part of the name.
    image[767] = 'X';
    const DeviceSettings s = Apply(image);
    // All ten characters are read, even with no zero among them.
    EXPECT_EQ(s.inputs[0].eInpName, QStringLiteral("ABCDEFGHIJ"));
    const ConfigImage built = Build(s, image);
    // On writing, the name is cut to nine characters and the field's last byte is zeroed.
    EXPECT_EQ(Bytes(built, 757, 10), QByteArray("ABCDEFGHI\x00", 10));
}

TEST(ImagePasses, Cp1251TextsBothWays) {
    DeviceSettings s = ZeroSettings();
    s.inputs[0].eInpName = QStringLiteral("Дверь");
    const ConfigImage built = Build(s);
    // The name is stored in Windows-1251, one byte per letter, followed by a zero.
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
        DeviceSettings s = ZeroSettings();
        // Set the raw text: the edit rule would leave these as typed anyway.
        FindField(QString::fromLatin1(c.field))->set(s, c.value);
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
            // Where no exact message is given, the message must quote both the value that failed
            // and the field's name.
            EXPECT_TRUE(error->message.contains(c.value.toString()))
                << error->message.toStdString();
            EXPECT_TRUE(error->message.contains(QString::fromLatin1(c.field)))
                << error->message.toStdString();
        }
        EXPECT_EQ(image, before) << c.field;
    }
}

} // namespace
} // namespace kavel
