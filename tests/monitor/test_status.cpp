// The status reply as the window and the command line show it.
#include "monitor/Status.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// Builds a full-size, all-zero status payload with the given offset and value pairs set; a later
// pair overwrites an earlier one at the same offset.
QByteArray Payload(std::initializer_list<std::pair<int, int>> bytes) {
    QByteArray p(kStatusPayloadSize, '\0');
    for (auto [at, value] : bytes)
        p[at] = static_cast<char>(value);
    return p;
}

// With the C locale the decimal separator is a dot in every test but the locale one.
const QLocale kC(QLocale::C);

TEST(Status, InputLevelsAndTheirPercent) {
    struct Case {
        int low, high;
        int level, gauge;
        const char* percent;
    } cases[] = {
        {0xFF, 0x0F, 4080, 4080, "99 %"}, {0xFF, 0xFF, 65280, 4095, "100 %"},
        {0x00, 0x00, 0, 0, "0 %"},        {0x28, 0x00, 40, 40, "0 %"},
        {0x10, 0x08, 2056, 2056, "50 %"},
    };
    for (const Case& c : cases) {
        for (int k : {0, 9}) {
            // Input k takes bytes 2k and 2k+1, and k = 0 and 9 probe the first and the last input.
            // The level is low + 255 × high: 0xFF, 0x0F gives 255 + 15 × 255 = 4080, and 0xFF,
            // 0xFF gives 65280.
            const auto r = DecodeStatus(Payload({{2 * k, c.low}, {2 * k + 1, c.high}}), kC);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->inputs[k].level, c.level) << c.low << "/" << c.high;
            // The gauge caps the level at 4095, so 65280 shows as 4095.
            EXPECT_EQ(r->inputs[k].gauge, c.gauge);
            // The percent is a whole number that is never rounded up: 4080 still reads 99 % and 40
            // reads 0 %; only 4095 reads 100 %.
            EXPECT_EQ(r->inputs[k].percent, QString::fromLatin1(c.percent));
        }
    }
}

TEST(Status, VoltagesClockSignalAndState) {
    // Raw 255 is 1.18 V; raw 2805 is 13.01 V, read "13V" (a zero decimal is
    // dropped); raw 2730 is 12.66 V.
    auto battery = [](int raw) {
        // The battery sits in bytes 20 and 21 with the same base-255 layout as the inputs, so raw
        // is split into the remainder and the quotient of 255.
        return DecodeStatus(Payload({{20, raw % 255}, {21, raw / 255}}), kC)->battery;
    };
    EXPECT_EQ(battery(255), QStringLiteral("1.2V"));
    EXPECT_EQ(battery(2805), QStringLiteral("13V"));
    EXPECT_EQ(battery(2730), QStringLiteral("12.7V"));
    EXPECT_EQ(battery(0), QStringLiteral("0V"));
    // The mains voltage sits in bytes 22 and 23 and scales like the battery.
    const auto mains = DecodeStatus(Payload({{22, 0xFF}, {23, 0x00}}), kC);
    EXPECT_EQ(mains->mains, QStringLiteral("1.2V"));
    // The decimal separator is the locale's.
    EXPECT_EQ(DecodeStatus(Payload({{20, 0xFF}}), QLocale(QLocale::Russian))->battery,
              QStringLiteral("1,2V"));

    // Bytes 24 to 29 are seconds, minutes, hours, day, month and year, each printed as two digits.
    const auto clock =
        DecodeStatus(Payload({{24, 5}, {25, 7}, {26, 9}, {27, 31}, {28, 12}, {29, 9}}), kC);
    EXPECT_EQ(clock->time, QStringLiteral("09:07:05"));
    EXPECT_EQ(clock->date, QStringLiteral("31.12.09"));

    struct SignalCase {
        int byte, gauge;
        const char* percent;
    } signal[] = {{30, 51, "100 %"}, {10, 20, "39 %"}, {0, 0, "0 %"}, {255, 51, "100 %"}};
    for (const SignalCase& c : signal) {
        const auto r = DecodeStatus(Payload({{30, c.byte}}), kC);
        EXPECT_EQ(r->signalGauge, c.gauge) << c.byte;
        EXPECT_EQ(r->signalPercent, QString::fromLatin1(c.percent)) << c.byte;
    }

    // The codes listed here read as initialization and 34 reads as a SIM card error; every other
    // code, probed from 0 up to 255, reads as waiting.
    for (int code : {11, 14, 15, 16, 22, 23, 24, 28, 29, 30, 31, 35})
        EXPECT_EQ(DeviceStateText(code), QStringLiteral("Инициализация")) << code;
    EXPECT_EQ(DeviceStateText(34), QStringLiteral("Ошибка SIM карты"));
    for (int code : {0, 12, 33, 36, 255})
        EXPECT_EQ(DeviceStateText(code), QStringLiteral("Ожидание")) << code;
}

TEST(Status, AShortReplyIsNotRead) {
    // A reply one byte short yields no record; a longer one still decodes.
    EXPECT_FALSE(DecodeStatus(QByteArray(kStatusPayloadSize - 1, '\0'), kC));
    EXPECT_TRUE(DecodeStatus(QByteArray(kStatusPayloadSize + 3, '\0'), kC));
}

} // namespace
} // namespace kavel
