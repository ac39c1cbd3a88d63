// The default configuration: its image bytes and what it shows.
#include "image/SettingsFields.h"
#include "project/Project.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace kavel {
namespace {

// The default image written out, not computed: inputs lie from 756 in records
// of 52 bytes, outputs and relays from 1276 in records of 16. Every byte not
// listed is 0.
struct TextFact {
    // The image offset where the text starts.
    int offset;
    const char* text; // its bytes, then zeros to the field's end
    const char* field;
};
// Input n starts at 756 + 1 + 52 × (n − 1); outputs and then relays start at 1276 + 1 + 16 × (n −
// 1). So IN2 is at 809, OUT2 at 1293, and RELAY1, the fifth record, at 1341.
const TextFact kDefaultTexts[] = {
    {2, "9654", "ePIN"},
    {12, "58163", "eSMSPass"},
    {22, "58163", "eDTMFPass"},
    {36, "*111#", "eBalansCode"},
    {757, "IN1", "eInp1Name"},
    {767, "HIGH", "eInp1HighStateName"},
    {777, "LOW", "eInp1LowStateName"},
    {809, "IN2", "eInp2Name"},
    {819, "HIGH", "eInp2HighStateName"},
    {829, "LOW", "eInp2LowStateName"},
    {861, "IN3", "eInp3Name"},
    {871, "HIGH", "eInp3HighStateName"},
    {881, "LOW", "eInp3LowStateName"},
    {913, "IN4", "eInp4Name"},
    {923, "HIGH", "eInp4HighStateName"},
    {933, "LOW", "eInp4LowStateName"},
    {965, "IN5", "eInp5Name"},
    {975, "HIGH", "eInp5HighStateName"},
    {985, "LOW", "eInp5LowStateName"},
    {1017, "IN6", "eInp6Name"},
    {1027, "HIGH", "eInp6HighStateName"},
    {1037, "LOW", "eInp6LowStateName"},
    {1069, "IN7", "eInp7Name"},
    {1079, "HIGH", "eInp7HighStateName"},
    {1089, "LOW", "eInp7LowStateName"},
    {1121, "IN8", "eInp8Name"},
    {1131, "HIGH", "eInp8HighStateName"},
    {1141, "LOW", "eInp8LowStateName"},
    {1173, "IN9", "eInp9Name"},
    {1183, "HIGH", "eInp9HighStateName"},
    {1193, "LOW", "eInp9LowStateName"},
    {1225, "IN10", "eInp10Name"},
    {1235, "HIGH", "eInp10HighStateName"},
    {1245, "LOW", "eInp10LowStateName"},
    {1277, "OUT1", "eOutp1Name"},
    {1293, "OUT2", "eOutp2Name"},
    {1309, "OUT3", "eOutp3Name"},
    {1325, "OUT4", "eOutp4Name"},
    {1341, "RELAY1", "eRele1Name"},
    {1357, "RELAY2", "eRele2Name"},
};

struct ByteFact {
    int offset;
    std::uint8_t value;
    const char* field;
};
// Single bytes the default sets; some have no control and only pass through the image, and one
// byte at 336 carries four flags at once.
const ByteFact kDefaultBytes[] = {
    {0, 0x01, "start mark place"},
    {1, 0x02, "start mark place"},
    {34, 1, "cbGSMLowBalance"},
    {35, 5, "eGSMLowBalance"},
    {333, 5, "no control; travels unchanged"},
    {336, 0x0F, "cbTouch, cbSMS, cbDTMF, cbKEELOQ"},
    {338, 40, "eHighLevTimeout"},
    {794, 5, "eInp1RecTime"},
    {846, 5, "eInp2RecTime"},
    {898, 5, "eInp3RecTime"},
    {950, 5, "eInp4RecTime"},
    {1002, 5, "eInp5RecTime"},
    {1054, 5, "eInp6RecTime"},
    {1106, 5, "eInp7RecTime"},
    {1158, 5, "eInp8RecTime"},
    {1210, 5, "eInp9RecTime"},
    {1262, 5, "eInp10RecTime"},
    {1289, 2, "eOut1ImpulseLen"},
    {1290, 1, "cbOutp1EnSMSControl"},
    {1291, 1, "cbOutp1EnDTMFControl"},
    {1305, 2, "eOut2ImpulseLen"},
    {1306, 1, "cbOutp2EnSMSControl"},
    {1307, 1, "cbOutp2EnDTMFControl"},
    {1321, 2, "eOut3ImpulseLen"},
    {1322, 1, "cbOutp3EnSMSControl"},
    {1323, 1, "cbOutp3EnDTMFControl"},
    {1337, 2, "eOut4ImpulseLen"},
    {1338, 1, "cbOutp4EnSMSControl"},
    {1339, 1, "cbOutp4EnDTMFControl"},
    {1353, 2, "eRele1ImpulseLen"},
    {1354, 1, "cbRele1EnSMSControl"},
    {1355, 1, "cbRele1EnDTMFControl"},
    {1369, 2, "eRele2ImpulseLen"},
    {1370, 1, "cbRele2EnSMSControl"},
    {1371, 1, "cbRele2EnDTMFControl"},
};

TEST(DefaultConfig, ImageBytesAreExactlyTheTable) {
    // The expected image is both tables merged, with one byte for each character of a text.
    std::map<int, std::uint8_t> expected;
    for (const ByteFact& f : kDefaultBytes)
        expected[f.offset] = f.value;
    for (const TextFact& f : kDefaultTexts)
        for (int i = 0; f.text[i]; ++i)
            expected[f.offset + i] = std::uint8_t(f.text[i]);

    const auto& image = DefaultImage();
    for (const ByteFact& f : kDefaultBytes)
        EXPECT_EQ(image[f.offset], f.value) << f.field;
    // Each text is compared together with its terminating zero, so the byte after it must be 0.
    for (const TextFact& f : kDefaultTexts)
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data()) + f.offset,
                             int(std::strlen(f.text)) + 1),
                  QByteArray(f.text, int(std::strlen(f.text)) + 1))
            << f.field;
    // Every device byte missing from the tables must be zero, which catches defaults the tables do
    // not list.
    for (int b = 0; b < kImageDeviceBytes; ++b) {
        const auto it = expected.find(b);
        EXPECT_EQ(image[b], it == expected.end() ? 0 : it->second) << "byte " << b;
    }
}

TEST(DefaultConfig, NewProjectShowsTheDefaultsAndKeepsTheTail) {
    // Filled with marker values, so bytes that NewProject leaves alone stay recognisable.
    ConfigImage image;
    image.fill(0x99);
    VoiceTableBlock voice;
    voice.fill(0x98);
    DeviceSettings s;
    // A leftover fob name that the new project must clear; keeloq1Name below reads empty.
    s.fobs[0].name = QStringLiteral("old");
    NewProject(image, voice, s);

    // Byte 1456 is rewritten while 1457 onward keeps 0x99: NewProject writes only the device
    // bytes.
    EXPECT_EQ(image[1456], 0);
    EXPECT_EQ(image[1457], 0x99); // beyond the device bytes nothing changes
    EXPECT_EQ(image[2047], 0x99);
    // Voice byte 561 keeps its 0x98 while entry 1 is set, so the tail of the voice table is left
    // alone too.
    EXPECT_EQ(voice[561], 0x98);
    EXPECT_EQ(EntryToName(voice, 1), QStringLiteral("PASS_ENT.WAV"));

    // Values as GetField reports them: text and numeric edit boxes as strings, checkboxes and
    // radio buttons as bools.
    const std::map<QString, QVariant> shown{
        {QStringLiteral("ePIN"), QStringLiteral("9654")},
        {QStringLiteral("eSMSPass"), QStringLiteral("58163")},
        {QStringLiteral("eDTMFPass"), QStringLiteral("58163")},
        {QStringLiteral("cbGSMLowBalance"), true},
        {QStringLiteral("eGSMLowBalance"), QStringLiteral("5")},
        {QStringLiteral("eBalansCode"), QStringLiteral("*111#")},
        {QStringLiteral("cbTouch"), true},
        {QStringLiteral("cbKEELOQ"), true},
        {QStringLiteral("eHighLevTimeout"), QStringLiteral("40")},
        {QStringLiteral("eInp10Name"), QStringLiteral("IN10")},
        {QStringLiteral("eInp3HighStateName"), QStringLiteral("HIGH")},
        {QStringLiteral("eInp3LowStateName"), QStringLiteral("LOW")},
        {QStringLiteral("eInp7RecTime"), QStringLiteral("5")},
        {QStringLiteral("eOutp4Name"), QStringLiteral("OUT4")},
        {QStringLiteral("eRele2Name"), QStringLiteral("RELAY2")},
        {QStringLiteral("eRele2ImpulseLen"), QStringLiteral("2")},
        {QStringLiteral("cbRele1EnSMSControl"), true},
        {QStringLiteral("cbOutp3EnDTMFControl"), true},
        {QStringLiteral("cbEnOutp1"), false},
        {QStringLiteral("rbOut1Level"), true},
        {QStringLiteral("cbLink1En"), false},
        {QStringLiteral("eTelNumLink1"), QString()},
        {QStringLiteral("meCtrlTime1"), QStringLiteral("00:00")},
        {QStringLiteral("keeloq1Name"), QString()},
        {QStringLiteral("touchKey1Code"), QString()},
        {QStringLiteral("eTouch1TamplateNum"), QStringLiteral("1")},
    };
    for (const auto& [name, value] : shown)
        EXPECT_EQ(GetField(s, name), value) << name.toStdString();

    // Built back, the defaults change only the start mark.
    ConfigImage built = image;
    // BuildImage returns no value on success.
    ASSERT_FALSE(BuildImage(s, built));
    // The build writes the start mark over the two bytes the default holds there.
    EXPECT_EQ(built[0], 0x55);
    EXPECT_EQ(built[1], 0xAA);
    // Every other byte, including the 0x99 tail up to kImageSize, comes back as NewProject left
    // it.
    for (int b = 2; b < kImageSize; ++b)
        EXPECT_EQ(built[b], image[b]) << "byte " << b;
}

} // namespace
} // namespace kavel
