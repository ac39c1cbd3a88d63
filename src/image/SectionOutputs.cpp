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
    for (int m = 0; m < kSwitchCount; ++m) {
        const QString outp = SwitchName(m);
        const QString out = SwitchShortName(m);
        const int base = kSwitchesFirst + kSwitchRecordSize * m;
        auto& f = s.fields;
        f.push_back(Field(QStringLiteral("cbEn") + outp, base + kEnable, 1, Codec::Flag));
        f.push_back(Field(QStringLiteral("e%1Name").arg(outp), base + kName, kNameFieldBytes,
                          Codec::PaddedText));
        f.push_back(Field(QStringLiteral("cb%1Inv").arg(outp), base + kInvert, 1, Codec::Flag));
        f.push_back(Field(QStringLiteral("cb%1EnSMSControl").arg(outp), base + kSmsControl, 1,
                          Codec::Flag));
        f.push_back(Field(QStringLiteral("cb%1EnDTMFControl").arg(outp), base + kDtmfControl, 1,
                          Codec::Flag));
        f.push_back(Field(QStringLiteral("rb%1Impulse").arg(out), base + kSwitchingType, 1,
                          Codec::NonZeroFlag));
        f.push_back(Field(QStringLiteral("e%1ImpulseLen").arg(out), base + kImpulseLen, 1,
                          Codec::SmallNumber));
    }
    return s;
}

} // namespace kavel
