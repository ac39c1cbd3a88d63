// The two passes: the section tables walked in order, and the encodings they share.
#include "ConfigImage.h"
#include "Encoding.h"
#include "ImageLayout.h"
#include "ValueRules.h"

#include "common/ByteOrder.h"

#include <algorithm>
#include <cstdlib>

namespace kavel {

namespace {

// A padded text's last byte, always set to 0.
constexpr int kPaddedEndPosition = kNameFieldBytes - 1;
// A number read back may be longer than one the configurator writes.
constexpr int kPhoneReadChars = 16;

std::optional<BuildError> NotInteger(const QString& text, const QString& field) {
    return BuildError{NotIntegerMessage(text), field};
}

std::optional<BuildError> EncodeField(const ImageField& f, const DeviceSettings& s,
                                      ConfigImage& image) {
    auto* b = image.data() + f.offset;
    const QVariant value = f.info->get(s);
    switch (f.codec) {
    case Codec::Flag:
    case Codec::NonZeroFlag:
        b[0] = value.toBool() ? 1 : 0;
        return std::nullopt;
    case Codec::Bit:
        if (value.toBool())
            b[0] = static_cast<std::uint8_t>(b[0] | (1u << f.bit));
        return std::nullopt;
    case Codec::Choice:
        b[0] = static_cast<std::uint8_t>(value.toInt() & 0xFF);
        return std::nullopt;
    case Codec::SmallNumber: {
        const QString text = value.toString();
        int n = 0;
        if (!ParseInteger(text, &n))
            return NotInteger(text, f.name);
        b[0] = static_cast<std::uint8_t>(n & 0xFF);
        return std::nullopt;
    }
    case Codec::Word: {
        const int position = std::clamp(value.toInt(), 0, kInputLevelMax);
        PutLe16(b, static_cast<std::uint16_t>(position));
        return std::nullopt;
    }
    case Codec::TimeOfDay: {
        // Hour from the two characters before the colon, minute from the two
        // after it; a blank first digit is a leading blank of the number.
        const QString text = value.toString();
        const QString hourText = text.mid(0, 2);
        const QString minuteText = text.mid(3, 2);
        int hour = 0, minute = 0;
        if (!ParseInteger(hourText, &hour))
            return NotInteger(hourText, f.name);
        if (!ParseInteger(minuteText, &minute))
            return NotInteger(minuteText, f.name);
        // A controller told to act at 25:00 never acts.
        if (!IsValidTimeOfDay(hour, minute))
            return BuildError{BadTimeMessage(text, f.name), f.name};
        b[0] = static_cast<std::uint8_t>(hour & 0xFF);
        b[1] = static_cast<std::uint8_t>(minute & 0xFF);
        return std::nullopt;
    }
    case Codec::PaddedText: {
        const QString text = value.toString().left(kNameChars);
        if (auto e = CheckCp1251(text, f.name))
            return e;
        if (text.isEmpty()) {
            b[0] = 0; // the rest of the field keeps its bytes
            return std::nullopt;
        }
        WriteText(image, f.offset, text, kNameChars);
        // Position 9 is always cleared; for the 9-byte balance code that is the
        // next section's first byte, which its own step writes afterwards.
        b[kPaddedEndPosition] = 0;
        return std::nullopt;
    }
    case Codec::CountedText: {
        const QString text = value.toString().left(kPhoneChars);
        if (auto e = CheckCp1251(text, f.name))
            return e;
        if (text.isEmpty())
            b[0] = 0;
        else
            WriteText(image, f.offset, text, kPhoneChars);
        return std::nullopt;
    }
    case Codec::Record:
        break;
    }
    std::abort(); // a Record has no table-driven step
}

void DecodeField(const ImageField& f, const ConfigImage& image, DeviceSettings& s) {
    const auto* b = image.data() + f.offset;
    switch (f.codec) {
    case Codec::Flag:
        f.info->set(s, b[0] == 1);
        return;
    case Codec::NonZeroFlag:
        f.info->set(s, b[0] != 0);
        return;
    case Codec::Bit:
        f.info->set(s, ((b[0] >> f.bit) & 1) != 0);
        return;
    case Codec::Choice:
        f.info->set(s, b[0] < f.info->items.size() ? int(b[0]) : -1);
        return;
    case Codec::SmallNumber:
        // Through the edit rule, as a typed value: 120 shows as "99" where 99 is the limit.
        SetField(s, *f.info, QString::number(b[0]));
        return;
    case Codec::Word:
        // Through the threshold rule; the table holds the upper bar first.
        SetField(s, *f.info, std::min<int>(GetLe16(b), kInputLevelMax));
        return;
    case Codec::TimeOfDay:
        f.info->set(s, TwoDigits(b[0]) + QLatin1Char(':') + TwoDigits(b[1]));
        return;
    case Codec::PaddedText:
        f.info->set(s, ReadText(image, f.offset, f.width));
        return;
    case Codec::CountedText:
        f.info->set(s, ReadText(image, f.offset, kPhoneReadChars));
        return;
    case Codec::Record:
        break;
    }
    std::abort();
}

} // namespace

QString TwoDigits(int value) {
    return value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

QString ReadText(const ConfigImage& image, int offset, int maxCount) {
    const char* p = reinterpret_cast<const char*>(image.data() + offset);
    int n = 0;
    while (n < maxCount && p[n] != 0)
        ++n;
    return FromCp1251(p, n);
}

void WriteText(ConfigImage& image, int offset, const QString& text, int maxCount) {
    const QByteArray bytes = ToCp1251(text.left(maxCount));
    std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
    image[offset + bytes.size()] = 0;
}

std::optional<BuildError> CheckCp1251(const QString& text, const QString& field) {
    if (IsCp1251Text(text))
        return std::nullopt;
    return BuildError{
        QStringLiteral("Текст '%1' поля %2 %3").arg(text, field, QString::fromUtf8(kNotInCp1251)),
        field};
}

ImageField Field(const QString& name, int offset, int width, Codec codec, int bit) {
    ImageField f;
    f.name = name;
    f.offset = offset;
    f.width = width;
    f.codec = codec;
    f.bit = bit;
    f.info = FindField(name);
    if (!f.info)
        std::abort(); // a table names a setting the registry lacks
    return f;
}

void AddReactionFields(std::vector<ImageField>& fields, const std::function<QString(int m)>& key,
                       int firstOffset) {
    for (int w = 0; w < kSwitchCount; ++w)
        fields.push_back(Field(key(w), firstOffset + w, 1, Codec::Choice));
}

ImageField RecordSpan(const QString& name, int offset, int width) {
    ImageField f;
    f.name = name;
    f.offset = offset;
    f.width = width;
    f.codec = Codec::Record;
    return f;
}

std::optional<BuildError> EncodeFields(const std::vector<ImageField>& fields,
                                       const DeviceSettings& s, ConfigImage& image) {
    // A mask byte is built whole: bits without a check box end up 0.
    for (const ImageField& f : fields) {
        if (f.codec == Codec::Bit)
            image[f.offset] = 0;
    }
    for (const ImageField& f : fields) {
        if (auto e = EncodeField(f, s, image))
            return e;
    }
    return std::nullopt;
}

void DecodeFields(const std::vector<ImageField>& fields, const ConfigImage& image,
                  DeviceSettings& s) {
    for (const ImageField& f : fields)
        DecodeField(f, image, s);
}

const std::vector<ImageSection>& ImageSections() {
    static const std::vector<ImageSection> sections{
        GsmSection(),    ConnectionsSection(), TestPointsSection(), PowerSection(),
        ModesSection(),  TouchKeysSection(),   TemplatesSection(),  FobsSection(),
        InputsSection(), OutputsSection(),
    };
    return sections;
}

std::optional<BuildError> BuildImage(const DeviceSettings& settings, ConfigImage& image) {
    // Built on a copy: a text that does not convert leaves the image as it was.
    ConfigImage work = image;
    work[0] = kStartMark0;
    work[1] = kStartMark1;
    for (const ImageSection& section : ImageSections()) {
        auto error = section.encode ? section.encode(settings, work)
                                    : EncodeFields(section.fields, settings, work);
        if (error)
            return error;
    }
    image = work;
    return std::nullopt;
}

void ApplyImage(const ConfigImage& image, DeviceSettings& settings) {
    // The start mark is not read: any image is applied.
    for (const ImageSection& section : ImageSections()) {
        if (section.decode)
            section.decode(image, settings);
        else
            DecodeFields(section.fields, image, settings);
    }
}

} // namespace kavel
