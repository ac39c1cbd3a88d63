// Test-message points (315-330), power messages (331-335) and operating modes
// (336-350). Bytes 325, 333 and 335 belong to no field.
#include "ImageLayout.h"
#include "SectionSpans.h"

namespace kavel {

namespace {
constexpr int kTimesFirst = kTestPointsFirst; // hour, minute of point k at 315 + 2 (k - 1)
constexpr int kScheduleFirst = 326;           // schedule of point k at 326 + (k - 1)

constexpr int kSources = 336; // bit mask of the control sources
constexpr int kUseSensor1 = 337;
constexpr int kHighLevTimeout = 338;
constexpr int kSecOnFirst = 339; // output 1-4, relay 1-2
constexpr int kSecOffFirst = 345;
} // namespace

ImageSection TestPointsSection() {
    ImageSection s{QStringLiteral("testPoints"), kTestPointsFirst, kTestPointsSize, {}};
    for (int k = 1; k <= kTestPointCount; ++k) {
        // Point 3 has its time bytes at 319-320 and its schedule byte at 328. A schedule with no
        // selection is stored as 255 by the Choice codec.
        s.fields.push_back(Field(PointTimeKey(k), kTimesFirst + 2 * (k - 1), 2, Codec::TimeOfDay));
        s.fields.push_back(Field(PointAlertKey(k), kScheduleFirst + (k - 1), 1, Codec::Choice));
    }
    return s;
}

ImageSection PowerSection() {
    ImageSection s{QStringLiteral("power"), kPowerFirst, kPowerSize, {}};
    // Only three of the five power bytes have fields; 333 and 335 stay outside the table.
    s.fields = {
        Field(QStringLiteral("cbCreatePowerFailMess"), 331, 1, Codec::Flag),
        Field(QStringLiteral("cbCreatePowerRecMess"), 332, 1, Codec::Flag),
        Field(QStringLiteral("cbCreateBattLowMess"), 334, 1, Codec::Flag),
    };
    return s;
}

ImageSection ModesSection() {
    ImageSection s{QStringLiteral("modes"), kModesFirst, kModesSize, {}};
    auto& f = s.fields;
    // The table runs in its own order, not byte order: 338, then 339-350, then 337 and 336. The
    // true reaction list fills 339-344, and the false list fills 345-350, the section's last byte.
    f.push_back(Field(QStringLiteral("eHighLevTimeout"), kHighLevTimeout, 1, Codec::SmallNumber));
    AddReactionFields(
        f, [](int m) { return ArmReactionKey(m, true); }, kSecOnFirst);
    AddReactionFields(
        f, [](int m) { return ArmReactionKey(m, false); }, kSecOffFirst);
    f.push_back(Field(QStringLiteral("cbUseSensor1ForARM"), kUseSensor1, 1, Codec::Flag));
    // Four Bit fields share byte 336, bit 0 for cbTouch up to bit 3 for cbKEELOQ. Because the byte
    // is built whole, bits 4-7 are always 0.
    f.push_back(Field(QStringLiteral("cbTouch"), kSources, 1, Codec::Bit, 0));
    f.push_back(Field(QStringLiteral("cbSMS"), kSources, 1, Codec::Bit, 1));
    f.push_back(Field(QStringLiteral("cbDTMF"), kSources, 1, Codec::Bit, 2));
    f.push_back(Field(QStringLiteral("cbKEELOQ"), kSources, 1, Codec::Bit, 3));
    return s;
}

} // namespace kavel
