// The simulator's firmware memory: page writes and reads by parts, requests
// it cannot make sense of, its faults, and the loader's verdict on the start
// command. Pages are built here byte by byte, not by the configurator's code.
#include "SimTestUtil.h"

#include "image/Checksums.h"
#include "link/CommandCodes.h"
#include "link/FrameCodec.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

using test::Ask;
using test::AskPayload;
using test::Bytes;

// Part, last flag, and the page number in two bytes, high byte first; the flag defaults to 1 only
// for part 2, so part 0 of page 0x0107 starts 0, 0, 1, 7.
QByteArray WritePart(int part, int page, const QByteArray& bytes, int last = -1) {
    QByteArray p = Bytes({part, last < 0 ? (part == 2) : last, page >> 8, page & 0xFF});
    return p + bytes;
}

// The three parts add up to 528 bytes, one page.
const int kSizes[] = {200, 200, 128};

// Writes a whole 528-byte page through the three parts.
void Write(Simulator& sim, int page, const QByteArray& bytes) {
    // ASSERT inside this void helper ends only the helper when a part goes unanswered.
    int at = 0;
    for (int part = 0; part < 3; ++part) {
        ASSERT_TRUE(AskPayload(sim, cmd::kFirmwareWrite,
                               WritePart(part, page, bytes.mid(at, kSizes[part]))));
        at += kSizes[part];
    }
}

// The three parts are joined in order; a missing reply gives an empty result, which then fails the
// comparison.
QByteArray Read(Simulator& sim, int page) {
    QByteArray out;
    for (int part = 0; part < 3; ++part) {
        const auto reply =
            AskPayload(sim, cmd::kFirmwareRead, Bytes({part, page >> 8, page & 0xFF}));
        if (!reply)
            return {};
        out += *reply;
    }
    return out;
}

QByteArray Pattern(int size, int seed) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 13 + seed) & 0xFF);
    return b;
}

TEST(SimFirmware, PagesAreKeptAndReadBackByParts) {
    Simulator sim;
    // A page never written reads as all 0xFF bytes.
    EXPECT_EQ(Read(sim, 7), QByteArray(528, '\xFF')) << "a page never written reads erased";
    const QByteArray page = Pattern(528, 1);
    Write(sim, 0x0107, page);
    EXPECT_EQ(Read(sim, 0x0107), page);
    // 0x0007 differs from 0x0107 only in the high byte.
    EXPECT_EQ(Read(sim, 0x0007), QByteArray(528, '\xFF')) << "the page number's high byte counts";
    // Every request here was answered, none ignored.
    EXPECT_EQ(sim.IgnoredTotal(), 0);
}

TEST(SimFirmware, RequestsItCannotMakeSenseOfGoUnanswered) {
    const QByteArray part0(200, 'a');
    const struct {
        const char* what;
        std::uint8_t command;
        QByteArray payload;
    } cases[] = {
        {"write one byte short", cmd::kFirmwareWrite, WritePart(0, 1, part0.left(199))},
        {"write of part 2 without the last flag", cmd::kFirmwareWrite,
         WritePart(2, 1, QByteArray(128, 'c'), 0)},
        {"write of part 0 with the last flag", cmd::kFirmwareWrite, WritePart(0, 1, part0, 1)},
        {"write of part 3", cmd::kFirmwareWrite, WritePart(3, 1, part0)},
        {"write past the memory", cmd::kFirmwareWrite, WritePart(0, kSimFirmwarePages, part0)},
        {"read of part 3", cmd::kFirmwareRead, Bytes({3, 0, 1})},
        {"read with a fourth byte", cmd::kFirmwareRead, Bytes({0, 0, 1, 0})},
        {"read past the memory", cmd::kFirmwareRead, Bytes({0, kSimFirmwarePages >> 8, 0})},
    };
    for (const auto& c : cases) {
        Simulator sim;
        // A fresh simulator per case; each bad request gets no reply, is counted as ignored, and
        // stores no page.
        EXPECT_TRUE(Ask(sim, c.command, c.payload).empty()) << c.what;
        EXPECT_EQ(sim.IgnoredCount(c.command), 1) << c.what;
        EXPECT_TRUE(sim.State().firmware.pages.empty()) << c.what;
    }
}

TEST(SimFirmware, ACorruptPageIsKeptAlteredAndAnswered) {
    Simulator sim;
    // Only page 3 is damaged: its first byte comes back altered while page 4, with the same bytes,
    // reads back whole.
    sim.Failures().corruptPages = {3};
    const QByteArray page = Pattern(528, 2);
    Write(sim, 3, page);
    Write(sim, 4, page);
    const QByteArray back = Read(sim, 3);
    EXPECT_NE(back, page);
    EXPECT_EQ(back.mid(1), page.mid(1)) << "one byte altered";
    EXPECT_EQ(Read(sim, 4), page);
}

TEST(SimFirmware, PageCommandsStopAfterTheSetNumber) {
    Simulator sim;
    // The three writes of page 1 and one read make four answered page commands; from the fifth on,
    // reads and writes go unanswered.
    sim.Failures().pageCommandsAnswered = 4;
    Write(sim, 1, Pattern(528, 3)); // commands 1-3
    EXPECT_TRUE(AskPayload(sim, cmd::kFirmwareRead, Bytes({0, 0, 1})));
    EXPECT_TRUE(Ask(sim, cmd::kFirmwareRead, Bytes({1, 0, 1})).empty());
    EXPECT_TRUE(Ask(sim, cmd::kFirmwareWrite, WritePart(0, 2, QByteArray(200, 'x'))).empty());
    EXPECT_EQ(sim.State().firmware.pages.count(2), 0u) << "nor is anything written";
    EXPECT_TRUE(AskPayload(sim, cmd::kProbe, Bytes({0x55}))) << "other commands still answered";
}

// A 1000-byte image as the loader expects it: the body in pages 1-3 (image,
// zeros, CRC-16 low byte first), the marker of its documented example in page 0.
class SimLoader : public ::testing::Test {
protected:
    void SetUp() override {
        sim.State().firmware = SimFirmware{};
        // 1000 image bytes, 510 zeros and the 2 CRC bytes make 1512 bytes, split 512, 512 and 488
        // over pages 1 to 3, each padded to 528.
        body = Pattern(1000, 9) + QByteArray(510, '\0');
        const std::uint16_t crc = Crc16Modbus(body);
        body += Bytes({crc & 0xFF, crc >> 8});
        for (int page = 1; page <= 3; ++page)
            Write(sim, page, body.mid((page - 1) * 512, 512).leftJustified(528, '\0'));
        // Page 0 is written only by Start, so a case can replace the marker first.
        marker = QByteArray::fromHex("55010500 0000e807 00000000 0200001f");
    }
    SimUpdateResult Start() {
        Write(sim, 0, marker.leftJustified(528, '\0'));
        // The start command gets no reply; the verdict is read from the firmware state instead.
        EXPECT_TRUE(Ask(sim, cmd::kFirmwareStart, {}).empty()) << "the start is not answered";
        return sim.State().firmware.result;
    }

    Simulator sim;
    QByteArray body;
    QByteArray marker;
};

TEST_F(SimLoader, AcceptsAVerifiedBodyWithItsMarker) {
    EXPECT_EQ(sim.State().firmware.result, SimUpdateResult::None);
    EXPECT_EQ(Start(), SimUpdateResult::Accepted);
    // The installed body is all 1512 bytes, CRC included.
    EXPECT_EQ(sim.State().firmware.installed, body);
    EXPECT_EQ(sim.State().firmware.starts, 1);
}

TEST_F(SimLoader, RefusesABadMarkerOrABadBody) {
    // Byte 15 is recomputed from the first 15 with TransferChecksum, so a changed field alone
    // fails the check and not its checksum.
    auto resealed = [](QByteArray m) {
        m[15] = static_cast<char>(
            TransferChecksum(reinterpret_cast<const std::uint8_t*>(m.constData()), 15));
        return m;
    };
    auto with = [&](int at, int value) {
        QByteArray m = marker;
        m[at] = static_cast<char>(value);
        return resealed(m);
    };
    const struct {
        const char* what;
        QByteArray marker;
        std::function<void()> alsoBody;
        SimUpdateResult result;
    } cases[] = {
        {"no marker", QByteArray(16, '\0'), {}, SimUpdateResult::BadMarker},
        {"its CRC-8 off by one", marker.left(15) + '\x20', {}, SimUpdateResult::BadMarker},
        {"kind 2", with(1, 2), {}, SimUpdateResult::BadMarker},
        {"page count 3", with(12, 3), {}, SimUpdateResult::BadMarker},
        {"byte 13 set", with(13, 1), {}, SimUpdateResult::BadMarker},
        {"a body byte changed", marker,
         [&] {
             QByteArray page = Read(sim, 2);
             // Byte 5 of page 2 is body byte 517, inside the 1000-byte image.
             page[5] = static_cast<char>(page[5] ^ 0x10);
             Write(sim, 2, page);
         },
         SimUpdateResult::BadCrc},
        {"the CRC stored high byte first", marker,
         [&] {
             QByteArray page = Read(sim, 3);
             // Page 3 starts at body byte 1024, so the CRC at 1510 and 1511 sits at 486 and 487.
             std::swap(page[486], page[487]);
             Write(sim, 3, page);
         },
         SimUpdateResult::BadCrc},
    };
    for (const auto& c : cases) {
        // SetUp rewrites the firmware pages and the marker before each case, and the case then
        // swaps in its own marker.
        SetUp();
        marker = c.marker;
        if (c.alsoBody)
            c.alsoBody();
        EXPECT_EQ(Start(), c.result) << c.what;
        EXPECT_TRUE(sim.State().firmware.installed.isEmpty()) << c.what;
    }
}

} // namespace
} // namespace kavel
