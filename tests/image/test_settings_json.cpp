// The JSON form of the settings: export, and an import that takes exactly
// what typing takes, refuses the rest without touching anything, and says
// what the rules changed and what the image does not keep.
#include "image/ConfigImage.h"
#include "image/ImagePasses.h"
#include "image/SettingsFields.h"
#include "image/SettingsJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace kavel {
namespace {

// Starting settings for the JSON tests. The PIN gives the size test a value to check. Input 1's
// bars at 3000 over 2000 give the push cases a known partner to move.
DeviceSettings Defaults() {
    // A zero image with a few values, enough to tell a change from none.
    DeviceSettings s = test::ZeroSettings();
    s.gsm.ePIN = QStringLiteral("9654");
    s.inputs[0].tbHighBorderInp = 3000;
    s.inputs[0].tbLowBorderInp = 2000;
    return s;
}

// The whole export serves as a snapshot of every field. If two exports are equal, the import
// changed nothing anywhere.
QString ExportOf(const DeviceSettings& s) {
    return SettingsToJson(s);
}

// True when a single line holds a, and also b when b is given. An empty list gives false. Both
// must sit in the same line, so a warning must name the key and quote its kept value together.
bool AnyContains(const QStringList& lines, const QString& a, const QString& b = {}) {
    for (const QString& l : lines) {
        if (l.contains(a) && (b.isEmpty() || l.contains(b)))
            return true;
    }
    return false;
}

// Each case must be refused with its key named in an error, and it must leave the settings
// untouched. Two key pairs show that bars given together are refused when they cross, while a lone
// bar is pushed: a radio pair set both on or both off, and input 3's bars at low 3000 over high
// 1000. A root that is not an object must mention "object". Cut-off JSON must mention an offset.
TEST(SettingsJson, RefusedValuesNameTheKeyAndChangeNothing) {
    struct Case {
        const char* json;
        const char* key; // named in an error
    } cases[] = {
        {R"({"eTelNumLink1": "+7900123456789012345"})", "eTelNumLink1"},
        {R"({"eInp1Name": "a\u0000b"})", "eInp1Name"},
        {R"({"eInp1Name": "a\nb"})", "eInp1Name"},
        {R"({"eSMSPass": "12\t3"})", "eSMSPass"},
        {R"({"ePIN": "1234567890"})", "ePIN"},
        {R"({"meCtrlTime1": "25:00"})", "meCtrlTime1"},
        {R"({"meCtrlTime1": "90:90"})", "meCtrlTime1"},
        {R"({"meCtrlTime1": "12:345"})", "meCtrlTime1"},
        {R"({"meCtrlTime1": "-1:-1"})", "meCtrlTime1"},
        {R"({"meTamplate1Rule1": "08:00-25:00"})", "meTamplate1Rule1"},
        {R"({"meTouch1DelKeyTime": "10:00   31.02.25"})", "meTouch1DelKeyTime"},
        {R"({"meTouch1DelKeyTime": "10:00   99.99.99"})", "meTouch1DelKeyTime"},
        {R"({"eInp1RecTime": -1})", "eInp1RecTime"},
        {R"({"eInp1RecTime": "5"})", "eInp1RecTime"},
        {R"({"eInp1RecTime": 1000})", "eInp1RecTime"},
        {R"({"tbLowBorderInp2": -1})", "tbLowBorderInp2"},
        {R"({"tbLowBorderInp2": 1.5})", "tbLowBorderInp2"},
        {R"({"rbOut1Impulse": true, "rbOut1Level": true})", "rbOut1Impulse, rbOut1Level"},
        {R"({"rbRele2Impulse": false, "rbRele2Level": false})", "rbRele2Impulse, rbRele2Level"},
        {R"({"tbLowBorderInp3": 3000, "tbHighBorderInp3": 1000})",
         "tbHighBorderInp3, tbLowBorderInp3"},
        {R"({"touchKey1Code": "ZZ 00 00 00 00 00 00 00"})", "touchKey1Code"},
        {R"({"cbAlertTypePoint2": 4})", "cbAlertTypePoint2"},
        {R"({"cbLink1En": 1})", "cbLink1En"},
        {R"({"eNoSuch": 1})", "eNoSuch"},
        // A used key row whose deletion moment is left empty cannot be built.
        {R"({"touchKey1Code": "01 02 03 04 05 06 07 08", "meTouch1DelKeyTime": ""})",
         "meTouch1DelKeyTime"},
        {R"([1, 2])", "object"},
        {R"({"ePIN": )", "offset"},
    };
    // Fresh defaults for each case, so a write by one case cannot hide a change made by another.
    for (const Case& c : cases) {
        DeviceSettings s = Defaults();
        const QString before = ExportOf(s);
        const JsonImport r = ImportSettingsJson(QByteArray(c.json), s);
        // The message joins all errors, so a failure shows what the import reported instead.
        EXPECT_TRUE(AnyContains(r.errors, QString::fromLatin1(c.key)))
            << c.json << " -> " << r.errors.join(QStringLiteral(" | ")).toStdString();
        // The export must be identical, so a refused import applies none of its other keys either.
        EXPECT_EQ(ExportOf(s), before) << c.json;
    }
}

// The four faults are of different kinds: an unknown key, a number where text belongs, an hour
// past 23, and a negative number.
TEST(SettingsJson, EveryFaultIsListedNotJustTheFirst) {
    DeviceSettings s = Defaults();
    const JsonImport r = ImportSettingsJson(
        R"({"eNoSuch": 1, "ePIN": 5, "meCtrlTime1": "25:00", "eInp1RecTime": -3})", s);
    // Exactly four errors: one for each fault, none lost after the first, and none repeated.
    EXPECT_EQ(r.errors.size(), 4) << r.errors.join(QStringLiteral(" | ")).toStdString();
}

TEST(SettingsJson, OversizedInputIsRefusedBeforeParsing) {
    DeviceSettings s = Defaults();
    // The JSON is valid and its one value is a legal PIN. Only its length, over
    // kMaxSettingsJsonBytes by the key and braces, is at fault.
    QByteArray big = "{\"ePIN\": \"1\"" + QByteArray(kMaxSettingsJsonBytes, ' ') + "}";
    const JsonImport r = ImportSettingsJson(big, s);
    // One error alone, and the PIN still at 9654, show that the value was never applied.
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(s.gsm.ePIN, QStringLiteral("9654"));
}

// Each case is taken without error but warned about, with the value actually kept quoted in the
// warning. Examples: 150 becomes 99, 300 becomes 255, 6 becomes 5, and 5000 becomes 4095. A lone
// high bar of 1000 pushes input 1's low bar from 2000 down to 1000. The last four cases are values
// the image does not keep, so the warning quotes what an image round trip would give back.
TEST(SettingsJson, CorrectionsAndUnkeptValuesAreWarnings) {
    struct Case {
        const char* json;
        const char* key;  // named in a warning
        const char* kept; // the value kept, quoted in it
    } cases[] = {
        {R"({"eGSMLowBalance": 150})", "eGSMLowBalance", "99"},
        {R"({"eInp1RecTime": 300})", "eInp1RecTime", "255"},
        {R"({"eTouch1TamplateNum": 6})", "eTouch1TamplateNum", "5"},
        {R"({"tbHighBorderInp2": 5000})", "tbHighBorderInp2", "4095"},
        // Input 1 stands at 3000 / 2000: a lone bar pushes the other along.
        {R"({"tbHighBorderInp1": 1000})", "tbLowBorderInp1", "1000"},
        {R"({"tbLowBorderInp1": 3500})", "tbHighBorderInp1", "3500"},
        // Not kept by the image.
        {R"({"cbTamplate1Rule1Enable": false, "meTamplate1Rule1": "08:00-09:00"})",
         "meTamplate1Rule1", "00:00-00:00"},
        {R"({"touchKey3Name": "Иван"})", "touchKey3Name", "\"\""},
        {R"({"cbTouch3TempEnable": true})", "cbTouch3TempEnable", "false"},
        {R"({"cbKEELOQ2Enable": true})", "cbKEELOQ2Enable", "false"},
    };
    // Each case again starts from the same defaults, so input 1's bars stand at 3000 / 2000 every
    // time.
    for (const Case& c : cases) {
        DeviceSettings s = Defaults();
        const JsonImport r = ImportSettingsJson(QByteArray(c.json), s);
        // Corrections and unkept values never count as refusals.
        EXPECT_TRUE(r.errors.isEmpty()) << c.json << " -> " << r.errors.join(' ').toStdString();
        EXPECT_TRUE(AnyContains(r.warnings, QString::fromLatin1(c.key), QString::fromUtf8(c.kept)))
            << c.json << " -> " << r.warnings.join(QStringLiteral(" | ")).toStdString();
    }
}

// Values already within every rule pass without a word. These include bars given together in order
// (1000 over 500), a time with a leading blank, a lowercase key code, a low balance at exactly its
// maximum 99, and an enabled rule running past midnight.
TEST(SettingsJson, ValuesTakenAsTheyStandGiveNoWarning) {
    DeviceSettings s = Defaults();
    const JsonImport r = ImportSettingsJson(
        R"({"tbHighBorderInp1": 1000, "tbLowBorderInp1": 500, "rbOut2Impulse": true,
            "meCtrlTime1": " 7:05", "touchKey1Code": "0a 0b 0c 0d 0e 0f 10 11",
            "touchKey1Name": "x", "eGSMLowBalance": 99, "cbTamplate2Rule1Enable": true,
            "meTamplate2Rule1": "22:00-06:00"})",
        s);
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(' ').toStdString();
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(QStringLiteral(" | ")).toStdString();
    // Because the low bar comes in the same JSON as 500, lowering the high bar to 1000 pushes
    // nothing.
    EXPECT_EQ(s.inputs[0].tbHighBorderInp, 1000);
    EXPECT_EQ(s.inputs[0].tbLowBorderInp, 500);
    EXPECT_TRUE(s.outputs[1].rbOutImpulse);
    // The key code is stored uppercase, and that change brings no warning.
    EXPECT_EQ(s.touchKeys[0].code, QStringLiteral("0A 0B 0C 0D 0E 0F 10 11"));
}

// Giving a free row only a code makes the key used. Its other values are filled in as a new key's:
// an all-zero deletion moment, template number 1 and the temporary flag off.
TEST(SettingsJson, KeyAddedByItsCodeAloneStartsAsTheDialogStartsOne) {
    DeviceSettings s = Defaults();
    const JsonImport r = ImportSettingsJson(R"({"touchKey4Code": "01 02 03 04 05 06 07 08"})", s);
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join(' ').toStdString();
    const TouchKeySettings& key = s.touchKeys[3];
    EXPECT_TRUE(key.used());
    EXPECT_EQ(key.meTouchDelKeyTime, QStringLiteral("00:00   00.00.00"));
    EXPECT_EQ(key.eTouchTamplateNum, QStringLiteral("1"));
    EXPECT_FALSE(key.cbTouchTempEnable);
    // The row's own values in the same JSON win over the new key's.
    DeviceSettings t = Defaults();
    // The same key added again, this time with its own deletion moment and template number.
    ASSERT_TRUE(ImportSettingsJson(R"({"touchKey4Code": "01 02 03 04 05 06 07 08",
                                       "meTouch4DelKeyTime": "12:30   01.06.27",
                                       "eTouch4TamplateNum": 3})",
                                   t)
                    .errors.isEmpty());
    EXPECT_EQ(t.touchKeys[3].meTouchDelKeyTime, QStringLiteral("12:30   01.06.27"));
    EXPECT_EQ(t.touchKeys[3].eTouchTamplateNum, QStringLiteral("3"));
}

// Exporting and importing back must say nothing and reproduce the export exactly. So every
// exported value is one the import takes as it stands, including a Cyrillic name, a -1 choice and
// a fob flag.
TEST(SettingsJson, ExportImportsBackWithoutAWord) {
    DeviceSettings s = Defaults();
    s.gsm.eBalansCode = QStringLiteral("*111#");
    s.connections[2].eTelNumLink = QStringLiteral("+79001234567");
    s.touchKeys[1].code = QStringLiteral("01 02 03 04 05 06 07 08");
    s.touchKeys[1].name = QStringLiteral("Иван");
    s.touchKeys[1].meTouchDelKeyTime = QStringLiteral("10:20   01.02.27");
    s.fobs[4].name = QStringLiteral("fob");
    s.fobs[4].cbKEELOQEnable = true;
    s.testPoints[0].cbAlertTypePoint = -1;
    const QString json = ExportOf(s);
    // The export has exactly one key for each registry field.
    ASSERT_EQ(QJsonDocument::fromJson(json.toUtf8()).object().size(),
              qsizetype(SettingsFields().size()));

    DeviceSettings other; // every value different from s where it can be
    // Filling other from a zero ConfigImage gives every field a defined value before the import.
    ApplyImage(ConfigImage{}, other);
    const JsonImport r = ImportSettingsJson(json.toUtf8(), other);
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(' ').toStdString();
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(QStringLiteral(" | ")).toStdString();
    // The exports match, so every field was carried over and none was corrected on the way.
    EXPECT_EQ(ExportOf(other), json);
}

} // namespace
} // namespace kavel
