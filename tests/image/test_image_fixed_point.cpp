// The fixed point of apply and build over random images, and typed settings
// that come back from the image.

#include "ImagePasses.h"

#include "image/ConfigImage.h"
#include "image/ImageLayout.h"
#include "image/KeyCode.h"
#include "image/SettingsFields.h"

#include <gtest/gtest.h>

#include <random>

namespace kavel {
namespace {

using namespace test;

// A random image that every pass can rebuild: times below 100, so that their
// two-character texts convert back (a device never stores more).
ConfigImage RandomImage(std::mt19937& rng) {
    // Left uninitialized on purpose, since the loop below draws every byte.
    ConfigImage image;
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> small(0, 99);
    std::uniform_int_distribution<int> coin(0, 3);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(byte(rng));
    // Bias flags and choices toward their meaningful values now and then.
    for (int i = 0; i < 1456; ++i) {
        if (coin(rng) == 0)
            image[i] = static_cast<std::uint8_t>(coin(rng));
    }
    // Times and dates that exist: an image holding others cannot be built
    // again (tested on its own, with the typed values).
    std::uniform_int_distribution<int> hour(0, 23), minute(0, 59), day(1, 28), month(1, 12);
    auto put = [&](int offset, std::uniform_int_distribution<int>& d) {
        image[offset] = static_cast<std::uint8_t>(d(rng));
    };
    // Five hour and minute pairs at offsets 315 to 324.
    for (int i = 315; i < 325; i += 2) {
        put(i, hour);
        put(i + 1, minute);
    }
    // Each touch key row is 28 bytes from offset 476, holding minute, hour, day, month and a
    // two-digit value at +3 to +7; days stop at 28 so that they exist in every month.
    for (int row = 0; row < kTouchKeyCount; ++row) {
        const int r = 476 + 28 * row;
        put(r + 3, minute);
        put(r + 4, hour);
        put(r + 5, day);
        put(r + 6, month);
        put(r + 7, small);
    }
    // Each rule is 5 bytes from offset 351, holding two times stored minute first and then hour.
    for (int rule = 0; rule < kTemplateCount * kRuleCount; ++rule) {
        const int r = 351 + 5 * rule;
        put(r + 1, minute);
        put(r + 2, hour);
        put(r + 3, minute);
        put(r + 4, hour);
    }
    return image;
}

// Returns count when the span holds no zero.
int FirstZero(const ConfigImage& image, int offset, int count) {
    for (int i = 0; i < count; ++i) {
        if (image[offset + i] == 0)
            return i;
    }
    return count;
}

// What the first build may change in a field of the sections with field
// tables, given the bytes it came from.
void ExpectOnlyTheListedChanges(const ConfigImage& in, const ConfigImage& out) {
    // Collects every byte that any field covers, so that the bytes of no field can be checked as
    // unchanged at the end.
    std::set<int> owned;
    std::map<int, int> maskBits;
    for (const ImageSection& section : ImageSections()) {
        for (const ImageField& f : section.fields) {
            for (int b = f.offset; b < f.offset + f.width; ++b)
                owned.insert(b);
            const auto name = f.name.toStdString();
            const int o = f.offset;
            switch (f.codec) {
            // Flag: only 1 stays 1, so an input of 2 becomes 0; NonZeroFlag below turns that same
            // 2 into 1.
            case Codec::Flag:
                EXPECT_EQ(out[o], in[o] == 1 ? 1 : 0) << name;
                break;
            case Codec::NonZeroFlag:
                EXPECT_EQ(out[o], in[o] != 0 ? 1 : 0) << name;
                break;
            // Bit fields are only gathered here and checked once all fields are seen: a byte with
            // fields at bits 0 and 3 gets the mask 0x09, so an input of 0xFF comes out as 0x09.
            case Codec::Bit:
                maskBits[o] |= 1 << f.bit;
                break;
            case Codec::Choice:
                // An index past the last item comes out as 255.
                EXPECT_EQ(out[o], in[o] < f.info->items.size() ? in[o] : 255) << name;
                break;
            case Codec::SmallNumber:
                EXPECT_EQ(out[o], std::min<int>(in[o], f.info->max)) << name;
                break;
            case Codec::Word:
                break; // checked per input below
            case Codec::TimeOfDay:
                EXPECT_EQ(Bytes(out, o, 2), Bytes(in, o, 2)) << name;
                break;
            case Codec::PaddedText: {
                ConfigImage expected = in;
                if (in[o] != 0)
                    expected[o + 9] = 0; // position 9 cleared after a non-empty text
                EXPECT_EQ(Bytes(out, o, f.width), Bytes(expected, o, f.width)) << name;
                break;
            }
            case Codec::CountedText: {
                ConfigImage expected = in;
                // Only when no zero falls in the first 15 bytes (n is 15 or 16) is position 14
                // cleared.
                const int n = FirstZero(in, o, 16);
                if (n > 14)
                    expected[o + 14] = 0; // cut to fourteen characters
                EXPECT_EQ(Bytes(out, o, f.width), Bytes(expected, o, f.width)) << name;
                break;
            }
            case Codec::Record:
                break;
            }
        }
    }
    for (auto [offset, bits] : maskBits)
        EXPECT_EQ(out[offset], in[offset] & bits) << "mask byte " << offset;
    // Two little-endian words at byte 33 of each 52-byte input record from offset 756, both capped
    // at 4095, with the high word raised to the low one when it is smaller: high 100 and low 5000
    // give low 4095 and high 4095.
    for (int n = 0; n < kInputCount; ++n) {
        const int o = 756 + 52 * n + 33;
        const int high = std::min(in[o] | (in[o + 1] << 8), 4095);
        const int low = std::min(in[o + 2] | (in[o + 3] << 8), 4095);
        const int expectHigh = low > high ? low : high;
        EXPECT_EQ(out[o] | (out[o + 1] << 8), expectHigh) << "input " << n + 1;
        EXPECT_EQ(out[o + 2] | (out[o + 3] << 8), low) << "input " << n + 1;
    }
    // The first two bytes come out as 0x55 and 0xAA whatever the input held; that is why the
    // unowned scan starts at 2.
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(out[1], 0xAA);
    for (int b = 2; b < kImageSize; ++b) {
        if (!owned.count(b)) {
            EXPECT_EQ(out[b], in[b]) << "byte " << b << " belongs to no field";
        }
    }
}

TEST(ImagePasses, ApplyAndBuildReachAFixedPointAtOnce) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < 300; ++round) {
        const ConfigImage original = RandomImage(rng);
        ConfigImage first = original;
        const DeviceSettings s1 = Apply(first);
        ASSERT_FALSE(BuildImage(s1, first)) << "round " << round;
        ExpectOnlyTheListedChanges(original, first);

        // A second pass over the first result must change nothing, so a single build is enough to
        // reach the fixed point.
        ConfigImage second = first;
        const DeviceSettings s2 = Apply(second);
        ASSERT_FALSE(BuildImage(s2, second));
        ASSERT_EQ(second, first) << "round " << round;
        // The settings themselves are stable too.
        const DeviceSettings s3 = Apply(second);
        for (const FieldInfo& f : SettingsFields())
            ASSERT_EQ(f.get(s3), f.get(s2)) << f.name.toStdString();
    }
}

TEST(ImagePasses, UnownedBytesSurviveManyPasses) {
    std::mt19937 rng(7);
    ConfigImage image = RandomImage(rng);
    const ConfigImage original = image;
    DeviceSettings s;
    for (int pass = 0; pass < 5; ++pass) {
        ApplyImage(image, s);
        // Only the ePIN text changes between passes; every byte listed below must still match the
        // original image after five passes.
        s.gsm.ePIN = QStringLiteral("12%1").arg(pass); // edits in between change nothing else
        ASSERT_FALSE(BuildImage(s, image));
    }
    // Bytes of no field: 325, 333 and 335, bytes 16 to 18, 20 and 21 of each 27-byte connection
    // record from offset 45, byte 39 of each input record, and everything from the checksum offset
    // to the end.
    std::vector<int> unowned{325, 333, 335};
    for (int n = 0; n < kConnectionCount; ++n) {
        for (int rel : {16, 17, 18, 20, 21})
            unowned.push_back(45 + 27 * n + rel);
    }
    for (int n = 0; n < kInputCount; ++n)
        unowned.push_back(756 + 52 * n + 39);
    for (int b = kImageChecksumOffset; b < kImageSize; ++b)
        unowned.push_back(b);
    for (int b : unowned)
        EXPECT_EQ(image[b], original[b]) << "byte " << b;
}

// Settings as an installer could type them, for the other direction of the
// round trip: every field set to a random value its control accepts.
DeviceSettings RandomSettings(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Non-ASCII letters and symbols are included so that text fields must carry them through the
    // image and back.
    const QString alphabet = QStringLiteral("abcXYZ019 *#+-ЖжЁё№€");
    auto text = [&](int maxLength) {
        QString t;
        for (int i = pick(0, maxLength); i > 0; --i)
            t += alphabet.at(pick(0, int(alphabet.size()) - 1));
        return t;
    };
    // Two-digit text of a number from 0 to hi.
    auto two = [&](int hi) { return TwoDigits(pick(0, hi)); };

    DeviceSettings s = ZeroSettings();
    for (const FieldInfo& f : SettingsFields()) {
        QVariant v;
        switch (f.kind) {
        case FieldKind::Flag:
            v = pick(0, 1) == 1;
            break;
        case FieldKind::Choice:
            // Choices are drawn from -1 up to the last item index.
            v = pick(-1, int(f.items.size()) - 1);
            break;
        case FieldKind::Number:
            v = QString::number(pick(0, f.max));
            break;
        case FieldKind::Word:
            v = pick(0, 4095);
            break;
        case FieldKind::Text:
            // Fields whose names start with eTelNum take up to 14 characters and all other texts
            // up to 9.
            v = text(f.name.startsWith(QLatin1String("eTelNum")) ? 14 : 9);
            break;
        case FieldKind::Time: {
            auto time = [&] { return two(23) + QLatin1Char(':') + two(59); };
            if (f.name.startsWith(QLatin1String("meCtrlTime")))
                v = time();
            else if (f.name.startsWith(QLatin1String("meTouch")))
                v = time() + QStringLiteral("   ") + TwoDigits(pick(1, 28)) + QLatin1Char('.') +
                    TwoDigits(pick(1, 12)) + QLatin1Char('.') + two(99);
            else
                v = time() + QLatin1Char('-') + time();
            break;
        }
        }
        EXPECT_TRUE(SetField(s, f, v)) << f.name.toStdString();
    }
    // Key rows: a used row has a code; a free row has nothing else either.
    for (TouchKeySettings& k : s.touchKeys) {
        // About one row in three is left empty with every field at its default.
        if (pick(0, 2) == 0) {
            k = TouchKeySettings{};
            continue;
        }
        KeyCodeBytes code{};
        for (auto& b : code)
            b = static_cast<std::uint8_t>(pick(0, 255));
        k.code = KeyCodeText(code);
    }
    // A fob without a name must not be enabled, and a disabled rule must hold "00:00-00:00";
    // otherwise these values would not be what the image gives back.
    for (FobSettings& f : s.fobs) {
        if (f.name.isEmpty())
            f.cbKEELOQEnable = false;
    }
    for (auto& t : s.templates) {
        for (TemplateRuleSettings& r : t) {
            if (!r.cbTamplateRuleEnable)
                r.meTamplateRule = QStringLiteral("00:00-00:00");
        }
    }
    return s;
}

TEST(ImagePasses, TypedSettingsComeBackFromTheImage) {
    std::mt19937 rng(99);
    for (int round = 0; round < 100; ++round) {
        const DeviceSettings typed = RandomSettings(rng);
        // Each round starts from an all-zero image, so every field value that comes back was
        // written by the build.
        ConfigImage image{};
        const auto error = BuildImage(typed, image);
        ASSERT_FALSE(error) << error->field.toStdString() << ": " << error->message.toStdString();
        const DeviceSettings back = Apply(image);
        for (const FieldInfo& f : SettingsFields())
            ASSERT_EQ(f.get(back), f.get(typed)) << f.name.toStdString() << " round " << round;
    }
}

} // namespace
} // namespace kavel
