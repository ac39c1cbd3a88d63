// The default configuration: what start-up and "Создать проект" load.
#include "Project.h"

#include "image/ImageLayout.h"
#include "image/SettingsFields.h"

#include <QVariant>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace kavel {

namespace {

using DeviceBytes = std::array<std::uint8_t, kImageDeviceBytes>;

// The settings that differ from an empty image, as their controls show them.
// Each is written by its own field's encoding, so where it lives in the image
// is said only by the section units.
std::map<QString, QVariant> DefaultValues() {
    std::map<QString, QVariant> v{
        {QStringLiteral("ePIN"), QStringLiteral("9654")},
        {QStringLiteral("eSMSPass"), QStringLiteral("58163")},
        {QStringLiteral("eDTMFPass"), QStringLiteral("58163")},
        {QStringLiteral("cbGSMLowBalance"), true},
        {QStringLiteral("eGSMLowBalance"), QStringLiteral("5")},
        {QStringLiteral("eBalansCode"), QStringLiteral("*111#")},
        // All four control sources.
        {QStringLiteral("cbTouch"), true},
        {QStringLiteral("cbSMS"), true},
        {QStringLiteral("cbDTMF"), true},
        {QStringLiteral("cbKEELOQ"), true},
        {QStringLiteral("eHighLevTimeout"), QStringLiteral("40")},
    };
    for (int n = 1; n <= kInputCount; ++n) {
        v[InputKey(n, InputField::Name)] = QStringLiteral("IN%1").arg(n);
        v[InputKey(n, InputField::HighStateName)] = QStringLiteral("HIGH");
        v[InputKey(n, InputField::LowStateName)] = QStringLiteral("LOW");
        v[InputKey(n, InputField::RecTime)] = QStringLiteral("5");
    }
    for (int m = 0; m < kSwitchCount; ++m) {
        v[SwitchKey(m, SwitchField::Name)] =
            m < kOutputCount ? QStringLiteral("OUT%1").arg(m + 1)
                             : QStringLiteral("RELAY%1").arg(m - kOutputCount + 1);
        v[SwitchKey(m, SwitchField::ImpulseLen)] = QStringLiteral("2");
        v[SwitchKey(m, SwitchField::SmsControl)] = true;
        v[SwitchKey(m, SwitchField::DtmfControl)] = true;
    }
    return v;
}

DeviceBytes MakeDefaultImage() {
    const std::map<QString, QVariant> values = DefaultValues();
    DeviceSettings settings;
    std::vector<ImageField> fields;
    for (const ImageSection& section : ImageSections())
        for (const ImageField& f : section.fields)
            if (f.info && values.count(f.name))
                fields.push_back(f);
    for (const ImageField& f : fields)
        if (!SetField(settings, *f.info, values.at(f.name)))
            std::abort(); // a default its own field refuses
    if (fields.size() != values.size())
        std::abort(); // a default names no field of the image

    ConfigImage image{};
    if (EncodeFields(fields, settings, image))
        std::abort();
    // Bytes that belong to no field. Not the start mark: BuildImage writes
    // 0x55 0xAA before anything leaves.
    image[0] = 0x01;
    image[1] = 0x02;
    image[333] = 5; // travels unchanged

    DeviceBytes bytes{};
    std::copy_n(image.begin(), kImageDeviceBytes, bytes.begin());
    return bytes;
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
