#pragma once
// The 2048-byte configuration image and the two passes between it and the
// edited settings.

#include "DeviceSettings.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kavel {

inline constexpr int kImageSize = 2048;
// Bytes 0-1456 travel to and from the device, closed by their transfer checksum.
inline constexpr int kImageChecksumOffset = 1456;
inline constexpr int kImageDeviceBytes = kImageChecksumOffset + 1;
// The KeeLoq fob records, which erasing the device's fobs clears in place.
inline constexpr int kFobRegionFirst = 1372;
inline constexpr int kFobRegionSize = 84;

using ConfigImage = std::array<std::uint8_t, kImageSize>;

// BuildImage starts every image with this mark.
inline constexpr std::uint8_t kStartMark0 = 0x55;
inline constexpr std::uint8_t kStartMark1 = 0xAA;
inline bool HasStartMark(const ConfigImage& image) {
    return image[0] == kStartMark0 && image[1] == kStartMark1;
}

// Why a build failed: the text shown to the user, and the control it concerns.
struct BuildError {
    QString message; // e.g. "'1x' is not a valid integer value"
    QString field;   // control name, e.g. "eInp3RecTime"
};

// Writes every setting into its bytes of the image; every byte that belongs to
// no field keeps its value. All texts are checked first: on failure the image is
// left exactly as it was and the error is returned.
std::optional<BuildError> BuildImage(const DeviceSettings& settings, ConfigImage& image);

// Reads every field of the image into the settings, through the same value
// rules as typing. Never fails.
void ApplyImage(const ConfigImage& image, DeviceSettings& settings);

} // namespace kavel
