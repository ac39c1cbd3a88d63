#pragma once
// Small helpers the image suites share: settings as a zero image shows them,
// the two passes with their errors reported, and raw bytes in and out.

#include "image/ConfigImage.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace kavel::test {

// Settings as a zero image shows them: every text converts, no key, no rule.
inline DeviceSettings ZeroSettings() {
    ConfigImage zero{};
    DeviceSettings s;
    ApplyImage(zero, s);
    return s;
}

inline ConfigImage Build(const DeviceSettings& s, ConfigImage image = {}) {
    const auto error = BuildImage(s, image);
    EXPECT_FALSE(error) << (error ? error->message.toStdString() + " " + error->field.toStdString()
                                  : "");
    return image;
}

inline DeviceSettings Apply(const ConfigImage& image) {
    DeviceSettings s;
    ApplyImage(image, s);
    return s;
}

inline void Put(ConfigImage& image, int offset, const char* text) {
    for (int i = 0; text[i]; ++i)
        image[offset + i] = static_cast<std::uint8_t>(text[i]);
}

inline QByteArray Bytes(const ConfigImage& image, int offset, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data() + offset), count);
}

} // namespace kavel::test
