// The change rules of numeric edits and threshold bars, and the settings
// registry that the pages, the image passes and the JSON import share.
#include "image/Encoding.h"
#include "image/SettingsFields.h"
#include "image/ValueRules.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>

#include <set>

namespace kavel {
namespace {

// FieldEditRule changes only two cases. Empty text becomes the default, and an integer above max
// becomes max. Everything else stays as typed, including negatives, non-numbers and numbers too
// large for an int. Examples: "  7" with max 5 gives "5", because leading blanks parse. "1 "
// stays, because a trailing blank does not parse. "99999999999" stays, because it overflows.
TEST(FieldEditRule, CorrectsEmptyAndTooLargeOnly) {
    struct Case {
        const char* text;
        int max;
        const char* def;
        const char* expected;
    } cases[] = {
        {"300", 255, "0", "255"}, {"100", 99, "0", "99"}, {"6", 5, "1", "5"},
        {"", 255, "0", "0"},      {"", 5, "1", "1"},      {"255", 255, "0", "255"},
        {"99", 99, "0", "99"},    {"0", 5, "1", "0"},     {"-5", 5, "1", "-5"},
        {"  7", 5, "1", "5"},     {"+9", 5, "1", "5"},    {"abc", 255, "0", "abc"},
        {"-", 255, "0", "-"},     {"1 ", 0, "0", "1 "},   {"99999999999", 5, "1", "99999999999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldEditRule(QString::fromUtf8(c.text), c.max, QString::fromUtf8(c.def)),
                  QString::fromUtf8(c.expected))
            << c.text;
    }
}

// The rule applied twice gives the same text as once. Examples: "300" becomes "5" and stays "5",
// and "" becomes "1" and stays "1".
TEST(FieldEditRule, IsStableOnItsOwnOutput) {
    for (const char* t : {"", "300", "-1", "x", "5"}) {
        const QString once = FieldEditRule(QString::fromUtf8(t), 5, QStringLiteral("1"));
        EXPECT_EQ(FieldEditRule(once, 5, QStringLiteral("1")), once);
    }
}

// ParseInteger takes leading blanks, one sign and decimal digits, over the whole int range. The
// range runs to INT_MIN, but 2147483648 is one past INT_MAX.
TEST(ParseInteger, TakesLeadingBlanksAndSignOnly) {
    int v = 0;
    EXPECT_TRUE(ParseInteger(QStringLiteral(" 7"), &v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(ParseInteger(QStringLiteral("-2147483648"), &v));
    EXPECT_EQ(v, INT_MIN);
    // A blank-only string, a lone sign, trailing characters, hexadecimal, a fraction and overflow
    // are all refused.
    for (const char* bad : {"", " ", "  ", "-", "7 ", "1x", "0x10", "2147483648", "1.5"})
        EXPECT_FALSE(ParseInteger(QString::fromUtf8(bad), &v)) << bad;
}

// With true the high bar is the one that moved, so a low bar above it is pulled down to it. With
// false the low bar moved, so a high bar below it is pushed up to it.
TEST(ThresholdPair, EachBarPushesTheOther) {
    InputSettings in;
    in.tbLowBorderInp = 2000;
    in.tbHighBorderInp = 1000;
    ThresholdPair(in, true);
    EXPECT_EQ(in.tbLowBorderInp, 1000);
    in.tbLowBorderInp = 3000;
    ThresholdPair(in, false);
    EXPECT_EQ(in.tbHighBorderInp, 3000);
    in.tbHighBorderInp = 3500; // above the lower bar: nothing moves
    ThresholdPair(in, true);
    EXPECT_EQ(in.tbLowBorderInp, 3000);
}

// The percent is value * 100 / 4095, rounded down. Examples: 2047 gives 49.98, shown as 49. 1000
// gives 24.4, shown as 24. 40 gives 0.97, shown as 0.
TEST(ThresholdPercentText, RoundsDown) {
    EXPECT_EQ(ThresholdPercentText(4095), QStringLiteral("100 %"));
    EXPECT_EQ(ThresholdPercentText(2047), QStringLiteral("49 %"));
    EXPECT_EQ(ThresholdPercentText(40), QStringLiteral("0 %"));
    EXPECT_EQ(ThresholdPercentText(1000), QStringLiteral("24 %"));
}

// Every registry name must be unique and have both accessors. FindField must return the very entry
// of the registry, not a copy.
TEST(SettingsFields, NamesAreUniqueAndCoverEveryRepeatedControl) {
    std::set<QString> names;
    for (const FieldInfo& f : SettingsFields()) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name.toStdString();
        EXPECT_TRUE(f.get && f.set) << f.name.toStdString();
        EXPECT_EQ(FindField(f.name), &f);
    }
    // A sample of spellings that are easy to get wrong.
    for (const char* n : {"ePIN",
                          "eBalansCode",
                          "cbLink10En",
                          "eTelNumLink10",
                          "cbCallEnInp10Link10",
                          "cbCallEnSecONLink3",
                          "cbCallEnPowerFailLink1",
                          "cbSMSEnInp3Link1",
                          "cbSMSEnTestMessLink7",
                          "cbSMSEnBalansMessLink10",
                          "meCtrlTime5",
                          "cbAlertTypePoint5",
                          "cbCreatePowerFailMess",
                          "cbCreatePowerRecMess",
                          "cbCreateBattLowMess",
                          "cbTouch",
                          "cbSMS",
                          "cbDTMF",
                          "cbKEELOQ",
                          "cbUseSensor1ForARM",
                          "eHighLevTimeout",
                          "cbOutp1DoWhenSecOn",
                          "cbRele2DoWhenSecOff",
                          "cbEnInp10",
                          "eInp10Name",
                          "eInp3HighStateName",
                          "eInp3LowStateName",
                          "cbHighLevChoiceInp10",
                          "eInp1MaxAlCount",
                          "tbHighBorderInp10",
                          "tbLowBorderInp1",
                          "eInp10TimeoutHighLev",
                          "eInp10RecTime",
                          "cbOutp1DoWhenInp1On",
                          "cbRele2DoWhenInp10Off",
                          "cbEnOutp4",
                          "eOutp4Name",
                          "cbOutp4Inv",
                          "rbOut4Impulse",
                          "rbOut4Level",
                          "eOut4ImpulseLen",
                          "cbOutp4EnSMSControl",
                          "cbOutp4EnDTMFControl",
                          "cbEnRele2",
                          "eRele2Name",
                          "cbRele2Inv",
                          "rbRele2Impulse",
                          "rbRele2Level",
                          "eRele2ImpulseLen",
                          "cbRele2EnSMSControl",
                          "cbRele2EnDTMFControl",
                          "touchKey10Code",
                          "touchKey10Name",
                          "cbTouch10TempEnable",
                          "meTouch10DelKeyTime",
                          "cbTouch10TemplateEnable",
                          "eTouch10TamplateNum",
                          "cbTamplate5Rule5Enable",
                          "meTamplate5Rule5",
                          "keeloq7Name",
                          "cbKEELOQ7Enable"})
        EXPECT_NE(FindField(QString::fromLatin1(n)), nullptr) << n;
    // The registry holds outputs 1 to 4 and relays 1 to 2, so outputs past 4 and relays past 2 are
    // absent.
    EXPECT_EQ(FindField(QStringLiteral("cbEnOutp5")), nullptr);
    EXPECT_EQ(FindField(QStringLiteral("cbEnRele3")), nullptr);
}

// Number fields carry a max and a default, Word fields only a max, and Text and Time fields a
// maxLength. Some Number fields have a maxLength of 0, while the per-input and per-output edits
// have 3.
TEST(SettingsFields, LimitsOfTheNumericEditsAndLists) {
    struct Case {
        const char* name;
        FieldKind kind;
        int max;
        const char* def;
        int maxLength;
    } cases[] = {
        {"eHighLevTimeout", FieldKind::Number, 255, "0", 0},
        {"eInp4TimeoutHighLev", FieldKind::Number, 255, "0", 3},
        {"eInp4RecTime", FieldKind::Number, 255, "0", 3},
        {"eInp4MaxAlCount", FieldKind::Number, 255, "0", 3},
        {"eOut3ImpulseLen", FieldKind::Number, 255, "0", 3},
        {"eRele2ImpulseLen", FieldKind::Number, 255, "0", 3},
        {"eTouch7TamplateNum", FieldKind::Number, 5, "1", 0},
        {"eGSMLowBalance", FieldKind::Number, 99, "0", 0},
        {"tbLowBorderInp2", FieldKind::Word, 4095, "", 0},
        {"ePIN", FieldKind::Text, 0, "", 9},
        {"eBalansCode", FieldKind::Text, 0, "", 8},
        {"eTelNumLink2", FieldKind::Text, 0, "", 14},
        {"meCtrlTime2", FieldKind::Time, 0, "", 5},
        {"meTouch2DelKeyTime", FieldKind::Time, 0, "", 16},
        {"meTamplate2Rule3", FieldKind::Time, 0, "", 11},
    };
    int numbers = 0;
    for (const FieldInfo& f : SettingsFields())
        numbers += f.kind == FieldKind::Number;
    // Exactly 48 Number fields: the count of edits that pass through FieldEditRule.
    EXPECT_EQ(numbers, 48); // every numeric edit under the edit rule
    for (const Case& c : cases) {
        const FieldInfo* f = FindField(QString::fromLatin1(c.name));
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->kind, c.kind) << c.name;
        // max is compared only where the kind uses it, and def only for numeric edits.
        if (c.kind == FieldKind::Number || c.kind == FieldKind::Word) {
            EXPECT_EQ(f->max, c.max) << c.name;
        }
        if (c.kind == FieldKind::Number) {
            EXPECT_EQ(f->def, QString::fromLatin1(c.def)) << c.name;
        }
        EXPECT_EQ(f->maxLength, c.maxLength) << c.name;
    }
    // An entry's position in items is the value stored for it, and -1 stands for no entry chosen.
    EXPECT_EQ(FindField(QStringLiteral("cbHighLevChoiceInp1"))->items,
              QStringList({QStringLiteral("Низкий или высокий"), QStringLiteral("Низкий"),
                           QStringLiteral("Высокий"), QStringLiteral("Свободный")}));
    EXPECT_EQ(
        FindField(QStringLiteral("cbAlertTypePoint3"))->items,
        QStringList({QStringLiteral("Нет оповещания"), QStringLiteral("Каждый день"),
                     QStringLiteral("По четным числам"), QStringLiteral("По нечетным числам")}));
    EXPECT_EQ(FindField(QStringLiteral("cbRele1DoWhenInp5Off"))->items,
              QStringList({QStringLiteral("Нет реакции"), QStringLiteral("Включить"),
                           QStringLiteral("Выключить")}));
}

// SetField applies the same rules as typing. "300" is stored as "255", and the integer 100 is
// stored as the text "99". An empty value takes the field's default: "1" for a template number,
// "0" for an impulse length.
TEST(SetField, AppliesTheValueRules) {
    DeviceSettings s;
    ASSERT_TRUE(SetField(s, QStringLiteral("eInp3RecTime"), QStringLiteral("300")));
    EXPECT_EQ(s.inputs[2].eInpRecTime, QStringLiteral("255"));
    ASSERT_TRUE(SetField(s, QStringLiteral("eGSMLowBalance"), 100));
    EXPECT_EQ(s.gsm.eGSMLowBalance, QStringLiteral("99"));
    ASSERT_TRUE(SetField(s, QStringLiteral("eTouch4TamplateNum"), QString()));
    EXPECT_EQ(s.touchKeys[3].eTouchTamplateNum, QStringLiteral("1"));
    ASSERT_TRUE(SetField(s, QStringLiteral("eOut2ImpulseLen"), QString()));
    EXPECT_EQ(s.outputs[1].eOutImpulseLen, QStringLiteral("0"));

    // Thresholds: clamped, then ordered against the partner.
    ASSERT_TRUE(SetField(s, QStringLiteral("tbLowBorderInp5"), 2000));
    EXPECT_EQ(s.inputs[4].tbHighBorderInp, 2000);
    ASSERT_TRUE(SetField(s, QStringLiteral("tbHighBorderInp5"), 1000));
    EXPECT_EQ(s.inputs[4].tbLowBorderInp, 1000);
    // Out-of-range bars are clamped here: 9000 becomes 4095 and -3 becomes 0. CheckTypedValue, by
    // contrast, refuses a negative bar.
    ASSERT_TRUE(SetField(s, QStringLiteral("tbHighBorderInp5"), 9000));
    EXPECT_EQ(s.inputs[4].tbHighBorderInp, 4095);
    ASSERT_TRUE(SetField(s, QStringLiteral("tbLowBorderInp5"), -3));
    EXPECT_EQ(s.inputs[4].tbLowBorderInp, 0);

    // Radio pairs are complementary, for outputs and relays alike.
    ASSERT_TRUE(SetField(s, QStringLiteral("rbOut3Impulse"), true));
    EXPECT_TRUE(s.outputs[2].rbOutImpulse);
    EXPECT_FALSE(GetField(s, QStringLiteral("rbOut3Level")).toBool());
    ASSERT_TRUE(SetField(s, QStringLiteral("rbRele2Level"), true));
    EXPECT_FALSE(s.outputs[5].rbOutImpulse);
    EXPECT_FALSE(GetField(s, QStringLiteral("rbRele2Impulse")).toBool());
}

// Each refusal must name the field in its error. An unknown name, a number for a check box, a
// string for a number, a choice out of range or fractional, and a number for text are all refused.
TEST(SetField, RefusesUnknownNamesAndWrongTypesWithoutChange) {
    DeviceSettings s;
    const DeviceSettings before = s;
    struct Case {
        const char* name;
        QVariant value;
    } cases[] = {
        {"eNoSuchField", QVariant(1)},
        {"cbLink1En", QVariant(1)},
        {"cbLink1En", QVariant(QStringLiteral("true"))},
        {"cbAlertTypePoint1", QVariant(4)},
        {"cbAlertTypePoint1", QVariant(-2)},
        {"cbAlertTypePoint1", QVariant(1.5)},
        {"eInp1RecTime", QVariant(true)},
        {"tbHighBorderInp1", QVariant(QStringLiteral("5"))},
        {"ePIN", QVariant(1234)},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(SetField(s, QString::fromLatin1(c.name), c.value, &error)) << c.name;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.name))) << error.toStdString();
    }
    // Even after the out-of-range and fractional attempts, the choice and the PIN still hold their
    // earlier values.
    EXPECT_EQ(GetField(s, QStringLiteral("cbAlertTypePoint1")),
              GetField(before, QStringLiteral("cbAlertTypePoint1")));
    EXPECT_EQ(s.gsm.ePIN, before.gsm.ePIN);
    // A choice may be set to "no selection".
    EXPECT_TRUE(SetField(s, QStringLiteral("cbAlertTypePoint1"), -1));
    EXPECT_EQ(s.testPoints[0].cbAlertTypePoint, -1);
}

// IsCp1251Text is true only when every character has a byte. An empty string passes. A character
// outside the code page, or one beyond U+FFFF, fails.
TEST(Cp1251, RefusesCharactersWithoutAByte) {
    EXPECT_TRUE(IsCp1251Text(QStringLiteral("Вход №1 €")));
    EXPECT_TRUE(IsCp1251Text(QString()));
    EXPECT_FALSE(IsCp1251Text(QStringLiteral("中")));
    EXPECT_FALSE(IsCp1251Text(QStringLiteral("a\U0001F600")));
    bool ok = true;
    EXPECT_EQ(ToCp1251(QStringLiteral("Я1"), &ok), QByteArray("\xDF"
                                                              "1"));
    EXPECT_TRUE(ok);
    // Bytes 1 to 255 are all tried, and every one must come back unchanged after decoding and
    // encoding.
    const QByteArray all = [] {
        QByteArray b;
        for (int i = 1; i < 256; ++i)
            b.append(static_cast<char>(i));
        return b;
    }();
    // Every byte decodes to a character that encodes back to it.
    EXPECT_EQ(ToCp1251(FromCp1251(all.constData(), all.size()), &ok), all);
    EXPECT_TRUE(ok);
}

// The code page is the program's own table, the same on every system; where
// Qt has a converter for it (ICU, on Linux), both read every byte alike and
// refuse the same characters.
TEST(Cp1251, TheTableReadsAsTheSystemsConverter) {
    // The test is skipped where this Qt has no windows-1251 converter.
    QStringDecoder system("windows-1251", QStringConverter::Flag::Stateless);
    if (!system.isValid())
        GTEST_SKIP() << "no code page converter in this Qt";
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    const QString ours = FromCp1251(all.constData(), all.size());
    const QString theirs = system(all);
    // FromCp1251 yields one character for each byte, all 256 of them.
    ASSERT_EQ(ours.size(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(ours[i].unicode(), i < theirs.size() ? theirs[i].unicode() : 0) << "byte " << i;
    // Each character from U+0080 to U+21FF must be taken by IsCp1251Text exactly when the system
    // encodes it to a single byte without error. A fresh encoder for each character keeps one
    // character's error from carrying over to the next.
    for (char16_t c = 0x80; c < 0x2200; ++c) {
        QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
        const QChar one(c);
        const QByteArray byte = encoder(QStringView(&one, 1));
        const bool theirsHasIt = !encoder.hasError() && byte.size() == 1;
        EXPECT_EQ(IsCp1251Text(QString(one)), theirsHasIt) << "U+" << std::hex << int(c);
    }
}

// The words a user reads for a time or date that does not exist: naming the
// field for the image and the import, alone for the clock.
TEST(BadTimeAndDate, MessagesQuoteTheTextAndNameTheFieldWhenThereIsOne) {
    // Given a field name, the message names it after the quoted text. Without one, as for the
    // clock, the message quotes only the text. The time message adds the allowed range, while the
    // date message does not.
    struct Case {
        QString message;
        const char* expected;
    };
    const Case cases[] = {
        {BadTimeMessage(QStringLiteral("25:00"), QStringLiteral("meCtrlTime1")),
         "Время '25:00' поля meCtrlTime1 не существует: допустимо от 00:00 до 23:59"},
        {BadTimeMessage(QStringLiteral("25:00")),
         "Время '25:00' не существует: допустимо от 00:00 до 23:59"},
        {BadDateMessage(QStringLiteral("00:00   31.02.24"), QStringLiteral("meTouch1DelKeyTime")),
         "Дата в '00:00   31.02.24' поля meTouch1DelKeyTime не существует"},
        {BadDateMessage(QStringLiteral("31.02.24")), "Дата '31.02.24' не существует"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, QString::fromUtf8(c.expected));
}

} // namespace
} // namespace kavel
