// The default configuration: what start-up and "Создать проект" load.
#include "Project.h"

#include <algorithm>
#include <cstring>

namespace kavel {

namespace {

using DeviceBytes = std::array<std::uint8_t, kImageDeviceBytes>;

void Put(DeviceBytes& image, int offset, const char* text) {
    std::memcpy(image.data() + offset, text, std::strlen(text));
}

DeviceBytes MakeDefaultImage() {
    DeviceBytes image{};
    // Not the start mark: BuildImage writes 0x55 0xAA before anything leaves.
    image[0] = 0x01;
    image[1] = 0x02;
    Put(image, 2, "9654");   // ePIN
    Put(image, 12, "58163"); // eSMSPass
    Put(image, 22, "58163"); // eDTMFPass
    image[34] = 1;           // cbGSMLowBalance
    image[35] = 5;           // eGSMLowBalance
    Put(image, 36, "*111#"); // eBalansCode
    image[333] = 5;          // no control; travels unchanged
    image[336] = 0x0F;       // all four control sources
    image[338] = 40;         // eHighLevTimeout
    for (int n = 1; n <= kInputCount; ++n) {
        const int base = 756 + 52 * (n - 1);
        Put(image, base + 1, QByteArray("IN" + QByteArray::number(n)).constData());
        Put(image, base + 11, "HIGH");
        Put(image, base + 21, "LOW");
        image[base + 38] = 5; // recovery time
    }
    for (int m = 0; m < kSwitchCount; ++m) {
        const int base = 1276 + 16 * m;
        const QByteArray name = m < kOutputCount
                                    ? "OUT" + QByteArray::number(m + 1)
                                    : "RELAY" + QByteArray::number(m - kOutputCount + 1);
        Put(image, base + 1, name.constData());
        image[base + 13] = 2; // pulse length
        image[base + 14] = 1; // SMS control
        image[base + 15] = 1; // DTMF control
    }
    return image;
}

} // namespace

const DeviceBytes& DefaultImage() {
    static const DeviceBytes image = MakeDefaultImage();
    return image;
}

void LoadDefaultImage(ConfigImage& image) {
    const DeviceBytes& def = DefaultImage();
    std::copy(def.begin(), def.end(), image.begin());
}

void NewProject(ConfigImage& image, VoiceTableBlock& voice, DeviceSettings& settings) {
    LoadDefaultImage(image);
    ApplyImage(image, settings);
    LoadDefaultVoiceTable(voice);
}

} // namespace kavel
