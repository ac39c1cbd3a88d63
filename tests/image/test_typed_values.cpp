// What a control can hold after typing, and times and dates that do not
// exist: refused by the value check and by the image build alike.
#include "image/ConfigImage.h"
#include "image/ImagePasses.h"
#include "image/SettingsFields.h"
#include "image/ValueRules.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

using test::ZeroSettings;

// CheckTypedValue returns a reason when a value is refused and nothing when it is taken. It checks
// only what the control could hold after typing: length, characters, digits, layout and real
// times. Limits such as 255 or 4095 are applied afterwards by the value rules.
TEST(TypedValues, WhatTheControlsTake) {
    struct Case {
        const char* field;
        QVariant value;
        bool taken;
    } cases[] = {
        // Texts: no longer than the edit takes, no control characters, code page 1251.
        {"eTelNumLink1", QStringLiteral("+7900123456789"), true},
        {"eTelNumLink1", QStringLiteral("+790012345678901234"), false},
        {"ePIN", QStringLiteral("123456789"), true},
        {"ePIN", QStringLiteral("1234567890"), false},
        {"eBalansCode", QStringLiteral("*100*22#"), true},
        {"eBalansCode", QStringLiteral("*100*222#"), false},
        {"eInp1Name", QStringLiteral("Дверь"), true},
        {"eInp1Name", QStringLiteral("a\nb"), false},
        {"eInp1Name", QString(QChar(0)), false},
        {"eInp1Name", QStringLiteral("a\u007Fb"), false},
        {"eInp1Name", QStringLiteral("\u4E2D"), false},
        {"ePIN", 1234, false},
        // Key codes: eight hexadecimal pairs, or none.
        {"touchKey1Code", QStringLiteral("01 23 45 67 89 AB CD EF"), true},
        {"touchKey1Code", QStringLiteral("01 23 45 67 89 ab cd ef"), true},
        {"touchKey1Code", QString(), true},
        {"touchKey1Code", QStringLiteral("01 23 45 67 89 AB CD EG"), false},
        {"touchKey1Code", QStringLiteral("0123456789ABCDEF"), false},
        // Numbers: digits only, no sign, no more than the edit takes.
        {"eInp1RecTime", 255, true},
        {"eInp1RecTime", 300, true}, // the limit applies later, as when typed
        {"eInp1RecTime", 1000, false},
        {"eInp1RecTime", -1, false},
        {"eInp1RecTime", QStringLiteral("-5"), false},
        {"eInp1RecTime", QStringLiteral("+5"), false},
        {"eInp1RecTime", QStringLiteral("5a"), false},
        {"eInp1RecTime", 2.5, false},
        {"eGSMLowBalance", 150, true},
        // Track bars: never negative.
        {"tbHighBorderInp1", 5000, true},
        {"tbHighBorderInp1", -1, false},
        // Lists and check boxes.
        {"cbAlertTypePoint1", -1, true},
        {"cbAlertTypePoint1", 4, false},
        {"cbLink1En", true, true},
        {"cbLink1En", 1, false},
        // Times of day: the mask's layout, 00:00 to 23:59.
        {"meCtrlTime1", QStringLiteral("23:59"), true},
        {"meCtrlTime1", QStringLiteral(" 7:05"), true},
        {"meCtrlTime1", QStringLiteral("24:00"), false},
        {"meCtrlTime1", QStringLiteral("25:00"), false},
        {"meCtrlTime1", QStringLiteral("90:90"), false},
        {"meCtrlTime1", QStringLiteral("12:60"), false},
        {"meCtrlTime1", QStringLiteral("12:345"), false},
        {"meCtrlTime1", QStringLiteral("-1:-1"), false},
        {"meCtrlTime1", QStringLiteral("12-30"), false},
        {"meTamplate1Rule1", QStringLiteral("22:00-06:30"), true},
        {"meTamplate1Rule1", QStringLiteral("08:00-24:00"), false},
        // Deletion moments: a real date, or the new key's 00.00.00.
        {"meTouch1DelKeyTime", QStringLiteral("00:00   00.00.00"), true},
        {"meTouch1DelKeyTime", QStringLiteral("10:20   29.02.24"), true},
        {"meTouch1DelKeyTime", QStringLiteral("10:20   29.02.25"), false},
        {"meTouch1DelKeyTime", QStringLiteral("10:20   31.02.25"), false},
        {"meTouch1DelKeyTime", QStringLiteral("10:20   99.99.99"), false},
        {"meTouch1DelKeyTime", QStringLiteral("10:20   00.05.25"), false},
        {"meTouch1DelKeyTime", QStringLiteral("25:20   01.05.25"), false},
        {"meTouch1DelKeyTime", QString(), true}, // a free row's empty edit
    };
    for (const Case& c : cases) {
        const FieldInfo* f = FindField(QString::fromLatin1(c.field));
        ASSERT_TRUE(f) << c.field;
        // why is empty when the value is taken, so !why is compared with the expected outcome.
        const auto why = CheckTypedValue(*f, c.value);
        EXPECT_EQ(!why, c.taken) << c.field << " = '" << c.value.toString().toStdString()
                                 << "': " << why.value_or(QString()).toStdString();
    }
}

// The image build must refuse a time or date that does not exist. Its error names the field, and
// its message holds the kind ("Время" or "Дата"), the value and the field name. The image must be
// left exactly as it was. Key 1 gets a code and template 2 rule 3 is enabled, so that their values
// are built into the image at all.
TEST(TypedValues, ImageBuildRefusesTimesAndDatesThatDoNotExist) {
    struct Case {
        const char* field;
        QString value;
        const char* word; // what the message says is wrong
    } cases[] = {
        {"meCtrlTime2", QStringLiteral("25:00"), "Время"},
        {"meCtrlTime2", QStringLiteral("12:60"), "Время"},
        {"meTamplate2Rule3", QStringLiteral("08:00-24:00"), "Время"},
        {"meTouch1DelKeyTime", QStringLiteral("24:00   01.01.25"), "Время"},
        {"meTouch1DelKeyTime", QStringLiteral("10:00   31.02.25"), "Дата"},
        {"meTouch1DelKeyTime", QStringLiteral("10:00   01.13.25"), "Дата"},
    };
    for (const Case& c : cases) {
        DeviceSettings s = ZeroSettings();
        s.touchKeys[0].code = QStringLiteral("01 02 03 04 05 06 07 08");
        s.touchKeys[0].meTouchDelKeyTime = QStringLiteral("00:00   00.00.00");
        s.templates[1][2].cbTamplateRuleEnable = true;
        // The case's value is written into the one field under test. Every other field keeps a
        // value the build accepts.
        FindField(QString::fromLatin1(c.field))->set(s, c.value);
        ConfigImage image{};
        // Filling the image with a marker byte makes any partial write visible in the comparison
        // below.
        image.fill(0x33);
        const ConfigImage before = image;
        const auto error = BuildImage(s, image);
        ASSERT_TRUE(error) << c.field << " " << c.value.toStdString();
        EXPECT_EQ(error->field, QString::fromLatin1(c.field));
        EXPECT_TRUE(error->message.contains(QString::fromUtf8(c.word)) &&
                    error->message.contains(c.value) && error->message.contains(error->field))
            << error->message.toStdString();
        // A refused build writes nothing, not even the fields before the bad one.
        EXPECT_EQ(image, before) << c.field;
    }
}

// Values that the image does not keep are not checked. These are a disabled rule's time and a free
// key row's deletion moment. Impossible values there must not stop the build.
TEST(TypedValues, TimesTheImageDoesNotKeepDoNotStopTheBuild) {
    DeviceSettings s = ZeroSettings();
    s.templates[0][0].cbTamplateRuleEnable = false;
    s.templates[0][0].meTamplateRule = QStringLiteral("99:99-99:99");
    s.touchKeys[3] = TouchKeySettings{};
    s.touchKeys[3].meTouchDelKeyTime = QStringLiteral("99:99   99.99.99");
    ConfigImage image{};
    EXPECT_FALSE(BuildImage(s, image));
}

TEST(TypedValues, ImageWithAnImpossibleTimeShowsItAndIsRefusedOnBuild) {
    // Read from a controller: shown as it stands, so the installer sees what to mend.
    ConfigImage image{};
    // The two bytes here read back as hour 25, minute 0 of the first check time.
    image[315] = 25;
    image[316] = 0;
    DeviceSettings s;
    ApplyImage(image, s);
    // ApplyImage keeps the impossible time as its text and does not correct it.
    EXPECT_EQ(s.testPoints[0].meCtrlTime, QStringLiteral("25:00"));
    // Building from those same settings is refused at that field.
    const auto error = BuildImage(s, image);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->field, QStringLiteral("meCtrlTime1"));
}

} // namespace
} // namespace kavel
