// The simulated controller's image sections (7, 8) and voice parts (12, 13),
// at the frame level: where each item lands, what reads answer, the transfer
// checksums it verifies, and its failure modes.
#include "SimTestUtil.h"

#include "image/Checksums.h"
#include "link/CommandCodes.h"

#include <gtest/gtest.h>

#include <numeric>

namespace kavel {
namespace {

using test::Ask;
using test::AskPayload;
using test::Bytes;

// The sections as a configurator writes them: items and the length of each
// write request. Item sizes and offsets follow from these alone, so the
// simulator's own table is checked against a second statement of the layout.
struct SectionCase {
    // Section number, sent as the first payload byte of every section request; the table lists
    // sections 0 to 11 in the order a whole image is written.
    int section;
    // Items are numbered from 0, so naming item == items is out of range and ignored, as "read
    // section 2 item 10" shows below.
    int items;
    // Write payload length counting the section and item bytes, so each item stores writeLength -
    // 2 bytes; section 7, for example, stores 52 bytes per item.
    int writeLength;
};
// Stored sizes add up to 2 + 43 + 270 + 16 + 5 + 140 + 280 + 520 + 64 + 32 + 84 + 1 = 1457 bytes,
// bytes 0 to 1456. Section 11's single byte, the last one, is the transfer checksum.
constexpr SectionCase kSections[] = {
    {0, 1, 4},   {1, 1, 45},  {2, 10, 29}, {3, 1, 18}, {4, 1, 7},   {5, 1, 142},
    {6, 10, 30}, {7, 10, 54}, {8, 4, 18},  {9, 2, 18}, {10, 7, 14}, {11, 1, 3},
};
struct PartCase {
    int part;
    // Counts the part byte, so each part stores writeLength - 1 bytes.
    int writeLength;
};
// Stored sizes 252 + 210 + 98 + 1 add up to 561 bytes, and part 4's single byte carries the voice
// checksum.
constexpr PartCase kParts[] = {{1, 253}, {2, 211}, {3, 99}, {4, 2}};

// Builds a write payload: section, item, then the item's bytes. Malformed cases pass wrong byte
// counts on purpose.
QByteArray SectionWrite(int section, int item, const QByteArray& bytes) {
    return Bytes({section, item}) + bytes;
}

// Distinct bytes for each position of a transfer, so a misplaced item shows.
QByteArray Pattern(int start, int size) {
    // Each byte is (start + i) * 37 % 251 + 1, so it lies in 1..251 and is never zero; start 0
    // gives 1, 38, 75, ... Because 251 is prime, positions less than 251 apart never share a byte.
    // Pattern(offset, n) equals that slice of Pattern(0, total), which lets piecewise writes be
    // compared against one whole pattern.
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out.append(static_cast<char>((start + i) * 37 % 251 + 1));
    return out;
}

// Copies size bytes of the simulated image from first into a QByteArray, so they can be compared
// with payloads.
QByteArray ImageBytes(const SimState& state, int first, int size) {
    return QByteArray(reinterpret_cast<const char*>(state.image.data()) + first, size);
}

QByteArray VoiceBytes(const SimState& state, int first, int size) {
    return QByteArray(reinterpret_cast<const char*>(state.voice.data()) + first, size);
}

// A whole image write in transfer order: every item lands right after the one
// before, from byte 0 to byte 1456, and nothing past it moves.
TEST(SimSections, WritesTileTheImageInTransferOrderAndReadsAnswerThem) {
    Simulator sim;
    // Untouched bytes keep 0xEE, so anything written past the device bytes shows.
    sim.State().image.fill(0xEE);
    int offset = 0;
    for (const SectionCase& s : kSections) {
        for (int item = 0; item < s.items; ++item) {
            // Starting the pattern at the running offset gives each item its own slice of one
            // continuous sequence.
            const QByteArray bytes = Pattern(offset, s.writeLength - 2);
            // A write is answered by echoing just the section and item bytes.
            EXPECT_EQ(AskPayload(sim, cmd::kWriteSection, SectionWrite(s.section, item, bytes)),
                      Bytes({s.section, item}))
                << "section " << s.section << " item " << item;
            EXPECT_EQ(ImageBytes(sim.State(), offset, bytes.size()), bytes)
                << "section " << s.section << " item " << item;
            offset += static_cast<int>(bytes.size());
        }
    }
    // Checks the table's 1457-byte total against the simulator's constant.
    EXPECT_EQ(offset, kImageDeviceBytes);
    EXPECT_EQ(ImageBytes(sim.State(), 0, kImageDeviceBytes), Pattern(0, kImageDeviceBytes))
        << "no later item overwrote an earlier one";
    // Everything from kImageDeviceBytes to the end of the image must still hold 0xEE.
    EXPECT_EQ(ImageBytes(sim.State(), kImageDeviceBytes, kImageSize - kImageDeviceBytes),
              QByteArray(kImageSize - kImageDeviceBytes, '\xEE'));
    // None of these well-formed writes was counted as ignored.
    EXPECT_EQ(sim.IgnoredTotal(), 0);

    // Second pass: a two-byte read request is answered with its echo followed by exactly the bytes
    // stored for that item.
    offset = 0;
    for (const SectionCase& s : kSections) {
        for (int item = 0; item < s.items; ++item) {
            const int size = s.writeLength - 2;
            EXPECT_EQ(AskPayload(sim, cmd::kReadSection, Bytes({s.section, item})),
                      Bytes({s.section, item}) + Pattern(offset, size))
                << "section " << s.section << " item " << item;
            offset += size;
        }
    }
}

TEST(SimVoiceParts, WritesTileTheBlockAndReadsAnswerThem) {
    Simulator sim;
    // As with the image, 0xEE marks voice bytes that no part wrote.
    sim.State().voice.fill(0xEE);
    int offset = 0;
    for (const PartCase& p : kParts) {
        const QByteArray bytes = Pattern(offset, p.writeLength - 1);
        EXPECT_EQ(AskPayload(sim, cmd::kWriteVoicePart, Bytes({p.part}) + bytes), Bytes({p.part}))
            << "part " << p.part;
        offset += static_cast<int>(bytes.size());
    }
    // 252 + 210 + 98 + 1 = 561 stored bytes must equal kVoiceUsedBytes.
    EXPECT_EQ(offset, kVoiceUsedBytes);
    EXPECT_EQ(VoiceBytes(sim.State(), 0, kVoiceUsedBytes), Pattern(0, kVoiceUsedBytes));
    EXPECT_EQ(VoiceBytes(sim.State(), kVoiceUsedBytes, kVoiceBlockSize - kVoiceUsedBytes),
              QByteArray(kVoiceBlockSize - kVoiceUsedBytes, '\xEE'));

    offset = 0;
    for (const PartCase& p : kParts) {
        const int size = p.writeLength - 1;
        // A read request carries the part and a zero byte. The reply echoes only the part, then
        // the stored bytes; a non-zero second byte makes the request ignored, as a later case
        // shows.
        EXPECT_EQ(AskPayload(sim, cmd::kReadVoicePart, Bytes({p.part, 0})),
                  Bytes({p.part}) + Pattern(offset, size))
            << "part " << p.part;
        offset += size;
    }
}

// Requests that name nothing the controller has, or carry the wrong length,
// go unanswered, change nothing, and are counted.
TEST(SimSections, RequestsThatMakeNoSenseAreIgnoredAndCounted) {
    struct Case {
        const char* name;
        std::uint8_t command;
        QByteArray payload;
    };
    // Each case is one byte off a valid request or names an absent section, item or part. Section
    // 0 has only item 0, and section 1 stores exactly 43 bytes.
    const std::vector<Case> cases{
        {"read section 12", cmd::kReadSection, Bytes({12, 0})},
        {"read section 2 item 10", cmd::kReadSection, Bytes({2, 10})},
        {"read section 0 with an item", cmd::kReadSection, Bytes({0, 1})},
        {"read without an item byte", cmd::kReadSection, Bytes({1})},
        {"read with a third byte", cmd::kReadSection, Bytes({1, 0, 0})},
        {"write section 1 one byte short", cmd::kWriteSection, SectionWrite(1, 0, Pattern(0, 42))},
        {"write section 1 one byte long", cmd::kWriteSection, SectionWrite(1, 0, Pattern(0, 44))},
        {"write section 10 item 7", cmd::kWriteSection, SectionWrite(10, 7, Pattern(0, 12))},
        {"write section 11 without a checksum", cmd::kWriteSection, Bytes({11, 0})},
        {"read part 0", cmd::kReadVoicePart, Bytes({0, 0})},
        {"read part 5", cmd::kReadVoicePart, Bytes({5, 0})},
        {"read part 1 with a non-zero second byte", cmd::kReadVoicePart, Bytes({1, 1})},
        {"write part 1 one byte short", cmd::kWriteVoicePart, Bytes({1}) + Pattern(0, 251)},
        {"write part 4 with two bytes", cmd::kWriteVoicePart, Bytes({4, 1, 2})},
        {"empty write", cmd::kWriteVoicePart, {}},
    };
    // A fresh simulator for each case, so the ignored count of exactly 1 belongs to that request
    // alone.
    for (const Case& c : cases) {
        Simulator sim;
        // Ask returns the reply frames; an empty list means the controller stayed silent.
        EXPECT_TRUE(Ask(sim, c.command, c.payload).empty()) << c.name;
        EXPECT_EQ(sim.IgnoredCount(c.command), 1) << c.name;
        // A fresh image and voice block compare equal to value-initialised arrays, so any stored
        // byte would fail here.
        EXPECT_EQ(sim.State().image, ConfigImage{}) << c.name;
        EXPECT_EQ(sim.State().voice, VoiceTableBlock{}) << c.name;
    }
}

// Sends the image's bytes 0-1455 section by section, then the given checksum.
void WriteImage(Simulator& sim, const ConfigImage& image, std::uint8_t checksum) {
    // Copies each item's slice of image in table order, so a good checksum must match what the
    // simulator ends up holding.
    int offset = 0;
    for (const SectionCase& s : kSections) {
        for (int item = 0; item < s.items; ++item) {
            const int size = s.writeLength - 2;
            QByteArray bytes(reinterpret_cast<const char*>(image.data()) + offset, size);
            // Section 11 sends the given checksum in place of the image's own byte at that offset.
            if (s.section == 11)
                bytes = Bytes({checksum});
            // An ASSERT inside a void helper returns from the helper only, so the caller's later
            // checks still run.
            ASSERT_TRUE(AskPayload(sim, cmd::kWriteSection, SectionWrite(s.section, item, bytes)));
            offset += size;
        }
    }
}

// Same as WriteImage for the voice parts, with part 4's single byte replaced by the given
// checksum.
void WriteVoice(Simulator& sim, const VoiceTableBlock& voice, std::uint8_t checksum) {
    int offset = 0;
    for (const PartCase& p : kParts) {
        const int size = p.writeLength - 1;
        QByteArray bytes(reinterpret_cast<const char*>(voice.data()) + offset, size);
        if (p.part == 4)
            bytes = Bytes({checksum});
        ASSERT_TRUE(AskPayload(sim, cmd::kWriteVoicePart, Bytes({p.part}) + bytes));
        offset += size;
    }
}

ConfigImage SomeImage() {
    ConfigImage image{};
    // Bytes count up from 3 and wrap modulo 256, giving content that is neither constant nor all
    // zero.
    std::iota(image.begin(), image.end(), std::uint8_t{3});
    return image;
}

TEST(SimSections, VerifiesTheTransferChecksumOfWhatItStores) {
    const ConfigImage some = SomeImage();
    // Covers bytes 0 to 1455: everything before the checksum byte itself.
    const std::uint8_t good = TransferChecksum(some.data(), 1456);
    const ConfigImage zero{};
    struct Case {
        const char* name;
        ConfigImage image;
        std::uint8_t checksum;
        bool ok;
    };
    // "over byte 1456 too" also sums the checksum slot. Because sending 0x00 over an all-zero
    // image must fail, the checksum of 1456 zero bytes is not zero.
    const Case cases[] = {
        {"matching", some, good, true},
        {"one bit off", some, static_cast<std::uint8_t>(good ^ 1), false},
        {"over byte 1456 too", some, TransferChecksum(some.data(), 1457), false},
        {"all zero", zero, TransferChecksum(zero.data(), 1456), true},
        {"all zero, start value left out", zero, 0x00, false},
    };
    for (const Case& c : cases) {
        Simulator sim;
        // The verdict stays empty until section 11 arrives.
        EXPECT_FALSE(sim.State().imageChecksumOk.has_value()) << c.name;
        WriteImage(sim, c.image, c.checksum);
        EXPECT_EQ(sim.State().imageChecksumOk, std::optional<bool>(c.ok)) << c.name;
        // The controller keeps the checksum it was sent and reads it back.
        EXPECT_EQ(sim.State().image[kImageChecksumOffset], c.checksum) << c.name;
        // Reading section 11 item 0 returns the stored checksum byte after the echo, whether or
        // not it matched.
        EXPECT_EQ(AskPayload(sim, cmd::kReadSection, Bytes({11, 0})), Bytes({11, 0, c.checksum}))
            << c.name;
    }
}

// The checksum covers what the controller holds when it arrives, so a
// section that went astray on the way shows as a mismatch.
TEST(SimSections, ChecksumCoversStoredBytesNotJustTheLastWrite) {
    Simulator sim;
    const ConfigImage some = SomeImage();
    const std::uint8_t good = TransferChecksum(some.data(), 1456);
    WriteImage(sim, some, good);
    ASSERT_EQ(sim.State().imageChecksumOk, std::optional<bool>(true));
    // Section 4 item 0 sits at offset 2 + 43 + 270 + 16 = 331 and stores these five bytes over
    // SomeImage's 78..82, so the held image no longer matches good.
    ASSERT_TRUE(AskPayload(sim, cmd::kWriteSection, SectionWrite(4, 0, Bytes({9, 9, 9, 9, 9}))));
    // A later section write leaves the earlier verdict in place; it is only recomputed when
    // section 11 arrives.
    EXPECT_EQ(sim.State().imageChecksumOk, std::optional<bool>(true)) << "known only at section 11";
    // Resending the same good checksum is now judged against the changed bytes 331 to 335.
    ASSERT_TRUE(AskPayload(sim, cmd::kWriteSection, Bytes({11, 0, good})));
    EXPECT_EQ(sim.State().imageChecksumOk, std::optional<bool>(false));
}

TEST(SimVoiceParts, VerifiesTheTransferChecksumOfBytes0To559) {
    VoiceTableBlock voice{};
    LoadDefaultVoiceTable(voice);
    // Whatever the check byte holds, the expected sum stops before it.
    voice[kVoiceCheckByteOffset] = 0x77; // the check byte itself is not summed
    const std::uint8_t good = TransferChecksum(voice.data(), 560);
    struct Case {
        const char* name;
        std::uint8_t checksum;
        bool ok;
    };
    const Case cases[] = {
        {"matching", good, true},
        {"over 561 bytes", TransferChecksum(voice.data(), 561), false},
        {"the stored check byte", 0x77, false},
    };
    for (const Case& c : cases) {
        Simulator sim;
        EXPECT_FALSE(sim.State().voiceChecksumOk.has_value()) << c.name;
        WriteVoice(sim, voice, c.checksum);
        EXPECT_EQ(sim.State().voiceChecksumOk, std::optional<bool>(c.ok)) << c.name;
        // Reading part 4 returns the part number and the checksum byte that was stored.
        EXPECT_EQ(AskPayload(sim, cmd::kReadVoicePart, Bytes({4, 0})), Bytes({4, c.checksum}))
            << c.name;
        // A voice transfer leaves the image verdict unset.
        EXPECT_FALSE(sim.State().imageChecksumOk.has_value()) << c.name;
    }
}

// Each failure mode on each command, and the same mode narrowed to one item:
// the reply as the configurator gets it.
TEST(SimSections, FailureModes) {
    struct Case {
        const char* name;
        std::function<void(SimFailures&)> set;
        std::uint8_t command;
        QByteArray request;
        std::vector<Frame> replies;
    };
    // Section 2 items store 27 bytes; this one is placed at item 3 below, so reads of 2/3 have
    // known content.
    const QByteArray item3 = Pattern(0, 27);
    // Wraps one expected reply frame at address 0.
    auto reply = [](std::uint8_t command, const QByteArray& payload) {
        return std::vector<Frame>{Frame{0, command, payload}};
    };
    const std::vector<Case> cases{
        {"no reply to a read",
         [](SimFailures& f) { f.noReplyTo = {cmd::kReadSection}; },
         cmd::kReadSection,
         Bytes({2, 3}),
         {}},
        {"wrong section echo on a read",
         [](SimFailures& f) { f.wrongEcho[cmd::kReadSection] = EchoField::Number; },
         cmd::kReadSection, Bytes({2, 3}), reply(cmd::kReadSection, Bytes({3, 3}) + item3)},
        {"wrong item echo on a read",
         [](SimFailures& f) { f.wrongEcho[cmd::kReadSection] = EchoField::Item; },
         cmd::kReadSection, Bytes({2, 3}), reply(cmd::kReadSection, Bytes({2, 4}) + item3)},
        {"wrong item echo on a section without items",
         [](SimFailures& f) { f.wrongEcho[cmd::kReadSection] = EchoField::Item; },
         cmd::kReadSection, Bytes({11, 0}), reply(cmd::kReadSection, Bytes({11, 1, 0}))},
        {"wrong code on a read",
         [](SimFailures& f) { f.wrongEcho[cmd::kReadSection] = EchoField::Code; },
         cmd::kReadSection, Bytes({2, 3}), reply(0x87, Bytes({2, 3}) + item3)},
        {"short read reply", [](SimFailures& f) { f.shortReplyTo = {cmd::kReadSection}; },
         cmd::kReadSection, Bytes({2, 3}),
         reply(cmd::kReadSection, Bytes({2, 3}) + item3.left(26))},
        {"no reply to a write",
         [](SimFailures& f) { f.noReplyTo = {cmd::kWriteSection}; },
         cmd::kWriteSection,
         SectionWrite(7, 9, Pattern(0, 52)),
         {}},
        {"wrong item echo on a write",
         [](SimFailures& f) { f.wrongEcho[cmd::kWriteSection] = EchoField::Item; },
         cmd::kWriteSection, SectionWrite(7, 9, Pattern(0, 52)),
         reply(cmd::kWriteSection, Bytes({7, 10}))},
        {"short write reply", [](SimFailures& f) { f.shortReplyTo = {cmd::kWriteSection}; },
         cmd::kWriteSection, SectionWrite(7, 9, Pattern(0, 52)),
         reply(cmd::kWriteSection, Bytes({7}))},
        {"wrong part echo on a voice read",
         [](SimFailures& f) { f.wrongEcho[cmd::kReadVoicePart] = EchoField::Number; },
         cmd::kReadVoicePart, Bytes({4, 0}), reply(cmd::kReadVoicePart, Bytes({5, 0}))},
        {"item echo asked of a voice reply, which has none",
         [](SimFailures& f) { f.wrongEcho[cmd::kReadVoicePart] = EchoField::Item; },
         cmd::kReadVoicePart, Bytes({4, 0}), reply(cmd::kReadVoicePart, Bytes({4, 0}))},
        {"short voice read", [](SimFailures& f) { f.shortReplyTo = {cmd::kReadVoicePart}; },
         cmd::kReadVoicePart, Bytes({4, 0}), reply(cmd::kReadVoicePart, Bytes({4}))},
        {"wrong part echo on a voice write",
         [](SimFailures& f) { f.wrongEcho[cmd::kWriteVoicePart] = EchoField::Number; },
         cmd::kWriteVoicePart, Bytes({4, 0x42}), reply(cmd::kWriteVoicePart, Bytes({5}))},
        {"short voice write reply", [](SimFailures& f) { f.shortReplyTo = {cmd::kWriteVoicePart}; },
         cmd::kWriteVoicePart, Bytes({4, 0x42}), reply(cmd::kWriteVoicePart, {})},
        {"no reply to a voice write",
         [](SimFailures& f) { f.noReplyTo = {cmd::kWriteVoicePart}; },
         cmd::kWriteVoicePart,
         Bytes({4, 0x42}),
         {}},
        {"a fault on another code", [](SimFailures& f) { f.shortReplyTo = {cmd::kReadSection}; },
         cmd::kWriteSection, SectionWrite(7, 9, Pattern(0, 52)),
         reply(cmd::kWriteSection, Bytes({7, 9}))},
        {"narrowed to section 7 item 9: hit",
         [](SimFailures& f) {
             // Item echo faults add one to the item byte, so a reply to 7/9 comes back as 7/10.
             f.wrongEcho[cmd::kWriteSection] = EchoField::Item;
             // The filter limits faults to requests whose payload starts with section 7, item 9.
             f.only = [](const Frame& r) { return r.payload.startsWith(Bytes({7, 9})); };
         },
         cmd::kWriteSection, SectionWrite(7, 9, Pattern(0, 52)),
         reply(cmd::kWriteSection, Bytes({7, 10}))},
        {"narrowed to section 7 item 9: miss",
         [](SimFailures& f) {
             f.wrongEcho[cmd::kWriteSection] = EchoField::Item;
             // Item 8 misses the filter, so neither the silence nor the wrong echo applies, and
             // the write gets its normal reply.
             f.noReplyTo = {cmd::kWriteSection};
             f.only = [](const Frame& r) { return r.payload.startsWith(Bytes({7, 9})); };
         },
         cmd::kWriteSection, SectionWrite(7, 8, Pattern(0, 52)),
         reply(cmd::kWriteSection, Bytes({7, 8}))},
    };
    // Each case starts from a fresh simulator with its own failure settings.
    for (const Case& c : cases) {
        Simulator sim;
        sim.State().image.fill(0);
        // Section 2 item 3 starts at 45 + 3 * 27 = 126, after section 0's 2 bytes, section 1's 43
        // and items 0 to 2.
        for (int i = 0; i < 27; ++i)
            sim.State().image[45 + 3 * 27 + i] = static_cast<std::uint8_t>(item3[i]);
        c.set(sim.Failures());
        EXPECT_EQ(Ask(sim, c.command, c.request), c.replies) << c.name;
        // Every request counts as received, including those answered wrongly or not at all.
        EXPECT_EQ(sim.ReceivedCount(c.command), 1) << c.name;
        // A faulted reply is not an ignored request; the two counts are kept apart.
        EXPECT_EQ(sim.IgnoredTotal(), 0) << c.name;
    }
}

// An unanswered write is one the controller never took; a write answered
// with a wrong echo or a short reply was taken and stored all the same, as a
// configurator that retries or reads back will find.
TEST(SimSections, WhichFaultedWritesAreStored) {
    struct Case {
        const char* name;
        std::function<void(SimFailures&)> set;
        bool stored;
    };
    const Case cases[] = {
        {"no reply", [](SimFailures& f) { f.noReplyTo = {cmd::kWriteSection}; }, false},
        {"stopped answering", [](SimFailures& f) { f.stopAfterFrames = 0; }, false},
        {"wrong echo", [](SimFailures& f) { f.wrongEcho[cmd::kWriteSection] = EchoField::Number; },
         true},
        {"short reply", [](SimFailures& f) { f.shortReplyTo = {cmd::kWriteSection}; }, true},
    };
    for (const Case& c : cases) {
        Simulator sim;
        c.set(sim.Failures());
        // Section 0 item 0 stores two bytes at image offsets 0 and 1.
        Ask(sim, cmd::kWriteSection, SectionWrite(0, 0, Bytes({0x55, 0xAA})));
        // Byte 1 of a fresh image is zero, so finding 0xAA there shows the write was stored;
        // stopAfterFrames = 0 drops the very first frame.
        EXPECT_EQ(sim.State().image[1] == 0xAA, c.stored) << c.name;
    }
}

} // namespace
} // namespace kavel
