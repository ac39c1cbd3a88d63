// The default configuration: its image bytes and what it shows.
#include "image/SettingsFields.h"
#include "project/Project.h"

#include <gtest/gtest.h>

#include <map>

namespace kavel {
namespace {

TEST(DefaultConfig, ImageBytesAreExactlyTheTable) {
    std::map<int, std::uint8_t> expected{{0, 0x01}, {1, 0x02},   {34, 1},  {35, 5},
                                         {333, 5},  {336, 0x0F}, {338, 40}};
    auto text = [&](int offset, const QByteArray& t) {
        for (int i = 0; i < t.size(); ++i)
            expected[offset + i] = static_cast<std::uint8_t>(t[i]);
    };
    text(2, "9654");
    text(12, "58163");
    text(22, "58163");
    text(36, "*111#");
    for (int n = 1; n <= 10; ++n) {
        const int base = 756 + 52 * (n - 1);
        text(base + 1, "IN" + QByteArray::number(n));
        text(base + 11, "HIGH");
        text(base + 21, "LOW");
        expected[base + 38] = 5;
    }
    const char* names[] = {"OUT1", "OUT2", "OUT3", "OUT4", "RELAY1", "RELAY2"};
    for (int m = 0; m < 6; ++m) {
        const int base = 1276 + 16 * m;
        text(base + 1, names[m]);
        expected[base + 13] = 2;
        expected[base + 14] = 1;
        expected[base + 15] = 1;
    }
    const auto& image = DefaultImage();
    for (int b = 0; b < kImageDeviceBytes; ++b) {
        const auto it = expected.find(b);
        EXPECT_EQ(image[b], it == expected.end() ? 0 : it->second) << "byte " << b;
    }
}

TEST(DefaultConfig, NewProjectShowsTheDefaultsAndKeepsTheTail) {
    ConfigImage image;
    image.fill(0x99);
    VoiceTableBlock voice;
    voice.fill(0x98);
    DeviceSettings s;
    s.fobs[0].name = QStringLiteral("old");
    NewProject(image, voice, s);

    EXPECT_EQ(image[1456], 0);
    EXPECT_EQ(image[1457], 0x99); // beyond the device bytes nothing changes
    EXPECT_EQ(image[2047], 0x99);
    EXPECT_EQ(voice[561], 0x98);
    EXPECT_EQ(EntryToName(voice, 1), QStringLiteral("PASS_ENT.WAV"));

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
    ASSERT_FALSE(BuildImage(s, built));
    EXPECT_EQ(built[0], 0x55);
    EXPECT_EQ(built[1], 0xAA);
    for (int b = 2; b < kImageSize; ++b)
        EXPECT_EQ(built[b], image[b]) << "byte " << b;
}

} // namespace
} // namespace kavel
