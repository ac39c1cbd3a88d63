// Outputs 1-4, then relays 1-2: one 16-byte record each from byte 1276.
#include "ImageLayout.h"
#include "SectionSpans.h"

namespace kavel {

namespace {
constexpr int kEnable = 0;
constexpr int kName = 1;
constexpr int kInvert = 11;
constexpr int kSwitchingType = 12; // 1 pulse, 0 level; any non-zero reads as pulse
constexpr int kImpulseLen = 13;
constexpr int kSmsControl = 14;
constexpr int kDtmfControl = 15;
} // namespace

ImageSection OutputsSection() {
    ImageSection s{QStringLiteral("outputs"), kSwitchesFirst, kSwitchRecordSize * kSwitchCount, {}};
    // Here the index m counts from 0 and is passed to SwitchKey as it is. Output 1 is m 0 at 1276,
    // and relay 2 is m 5 at 1276 + 80 = 1356.
    for (int m = 0; m < kSwitchCount; ++m) {
        auto name = [m](SwitchField field) { return SwitchKey(m, field); };
        const int base = kSwitchesFirst + kSwitchRecordSize * m;
        auto& f = s.fields;
        f.push_back(Field(name(SwitchField::Enable), base + kEnable, 1, Codec::Flag));
        f.push_back(
            Field(name(SwitchField::Name), base + kName, kNameFieldBytes, Codec::PaddedText));
        f.push_back(Field(name(SwitchField::Invert), base + kInvert, 1, Codec::Flag));
        f.push_back(Field(name(SwitchField::SmsControl), base + kSmsControl, 1, Codec::Flag));
        f.push_back(Field(name(SwitchField::DtmfControl), base + kDtmfControl, 1, Codec::Flag));
        // NonZeroFlag reads any byte other than 0 as ticked, so a 2 in +12 shows pulse. This field
        // is pushed after +14 and +15, so the table does not follow byte order.
        f.push_back(
            Field(name(SwitchField::Impulse), base + kSwitchingType, 1, Codec::NonZeroFlag));
        f.push_back(
            Field(name(SwitchField::ImpulseLen), base + kImpulseLen, 1, Codec::SmallNumber));
    }
    return s;
}

} // namespace kavel
