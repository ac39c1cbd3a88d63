// KeeLoq fobs 1-7, 12 bytes each from 1372. The image holds only the slot's
// state and user name; the radio code stays in the device.
#include "ImageLayout.h"
#include "SectionSpans.h"

#include <algorithm>

namespace kavel {

namespace {
constexpr int kUsed = 0;
constexpr int kAllowed = 1;
constexpr int kName = 2;

// Slots count from 1: slot 3 starts at 1372 + 12*2 = 1396.
int Base(int slot) {
    return kFobRegionFirst + kFobRecordSize * (slot - 1);
}

std::optional<BuildError> EncodeFobs(const DeviceSettings& s, ConfigImage& image) {
    for (int slot = 1; slot <= kFobCount; ++slot) {
        const FobSettings& fob = s.fobs[slot - 1];
        std::uint8_t* r = image.data() + Base(slot);
        // Clearing the whole record first leaves an unused slot as twelve zero bytes and zeroes
        // any name bytes after the text's 0.
        std::fill(r, r + kFobRecordSize, 0);
        if (!fob.used())
            continue;
        const QString name = fob.name.left(kNameChars);
        // A refused name stops the build here. Slots before this one are already written, and
        // later slots keep their old bytes.
        if (auto e = CheckCp1251(name, FobNameKey(slot)))
            return e;
        WriteText(image, Base(slot) + kName, name, kNameChars);
        r[kUsed] = 1;
        r[kAllowed] = fob.cbKEELOQEnable ? 1 : 0;
    }
    return std::nullopt;
}

void DecodeFobs(const ConfigImage& image, DeviceSettings& s) {
    for (int slot = 1; slot <= kFobCount; ++slot) {
        FobSettings& fob = s.fobs[slot - 1];
        const std::uint8_t* r = image.data() + Base(slot);
        // Only a state byte of exactly 1 marks a used slot. Any other value resets the slot to a
        // default FobSettings, dropping its name and allowed box.
        if (r[kUsed] == 1) {
            fob.name = ReadText(image, Base(slot) + kName, kNameFieldBytes);
            fob.cbKEELOQEnable = r[kAllowed] == 1;
        } else {
            fob = FobSettings{};
        }
    }
}
} // namespace

ImageSection FobsSection() {
    ImageSection s{QStringLiteral("fobs"),
                   kFobRegionFirst,
                   kFobRecordSize * kFobCount,
                   {},
                   EncodeFobs,
                   DecodeFobs};
    // One Record span per slot lets the overlap check see the slot's twelve bytes, while
    // EncodeFobs and DecodeFobs do the writing and reading.
    for (int slot = 1; slot <= kFobCount; ++slot)
        s.fields.push_back(
            RecordSpan(QStringLiteral("keeloq%1").arg(slot), Base(slot), kFobRecordSize));
    return s;
}

} // namespace kavel
