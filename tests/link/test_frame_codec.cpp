// Wire framing: the published vectors, every reason a collection is dropped,
// arbitrary chunking and recovery after garbage.
#include "link/FrameCodec.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <vector>

namespace kavel {
namespace {

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

Frame F(std::uint8_t command, QByteArray payload = {}) {
    return Frame{0, command, std::move(payload)};
}

struct Vector {
    const char* name;
    Frame frame;
    const char* wire;
};

const std::vector<Vector>& Vectors() {
    static const std::vector<Vector> v{
        {"probe", F(2, Hex("55")), "01 06 02 01 55 60 4b 00"},
        {"identification request", F(3), "01 02 03 03 71 30 00"},
        {"identification reply", F(3, Hex("01 02 03 04 1b 0a")),
         "01 0b 03 06 01 02 03 04 1b 0a 9f 86 00"},
        {"status request", F(80), "01 02 50 03 4d c0 00"},
        {"read section", F(7, Hex("02 03")), "01 07 07 02 02 03 c5 d5 00"},
    };
    return v;
}

TEST(Crc16Modbus, CheckValueOfDigits) {
    EXPECT_EQ(Crc16Modbus(QByteArrayView("123456789")), 0x4B37);
    EXPECT_EQ(Crc16Modbus(QByteArrayView()), 0xFFFF);
}

TEST(FrameCodec, EncodesPublishedVectors) {
    for (const Vector& v : Vectors())
        EXPECT_EQ(EncodeFrame(v.frame).toHex(' '), Hex(v.wire).toHex(' ')) << v.name;
}

TEST(FrameCodec, DecodesPublishedVectors) {
    for (const Vector& v : Vectors()) {
        FrameDecoder d;
        d.Feed(Hex(v.wire));
        const std::optional<Frame> got = d.TakeFrame();
        ASSERT_TRUE(got) << v.name;
        EXPECT_EQ(*got, v.frame) << v.name;
        EXPECT_FALSE(d.HasFrame()) << v.name;
        EXPECT_EQ(d.DropCount(), 0) << v.name;
    }
}

TEST(FrameCodec, LongestFramesHaveThePublishedLengths) {
    const QByteArray zeros = EncodeFrame(F(13, QByteArray(255, '\0')));
    EXPECT_EQ(zeros.size(), 262);
    const QByteArray letters = EncodeFrame(F(13, QByteArray(253, 'A')));
    EXPECT_EQ(letters.size(), 261);
    // Exactly one zero, the last byte, in every encoded frame.
    for (const QByteArray& wire : {zeros, letters}) {
        EXPECT_EQ(wire.count('\0'), 1);
        EXPECT_EQ(wire.back(), '\0');
    }
    // And both come back whole.
    FrameDecoder d;
    d.Feed(zeros + letters);
    EXPECT_EQ(d.TakeFrame(), F(13, QByteArray(255, '\0')));
    EXPECT_EQ(d.TakeFrame(), F(13, QByteArray(253, 'A')));
}

// Payloads around the 254-byte COBS block boundary and with zeros in every
// position survive the round trip; the lead byte is carried too.
TEST(FrameCodec, RoundTripsAcrossBlockBoundaries) {
    QRandomGenerator rng(7);
    for (int size = 0; size <= kMaxPayload; ++size) {
        for (int zeroEvery : {0, 1, 2, 97, 250, 253, 254}) {
            QByteArray payload(size, '\0');
            for (int i = 0; i < size; ++i) {
                const bool zero = zeroEvery > 0 && i % zeroEvery == 0;
                payload[i] = zero ? '\0' : static_cast<char>(1 + rng.bounded(255));
            }
            const Frame frame{static_cast<std::uint8_t>(size & 1 ? 0 : 0x7E), 200, payload};
            const QByteArray wire = EncodeFrame(frame);
            ASSERT_LE(wire.size(), kMaxCollection + 1);
            ASSERT_EQ(wire.count('\0'), 1);
            const auto decoded = DecodeCollection(QByteArrayView(wire).chopped(1));
            ASSERT_TRUE(std::holds_alternative<Frame>(decoded)) << size << " " << zeroEvery;
            ASSERT_EQ(std::get<Frame>(decoded), frame) << size << " " << zeroEvery;
        }
    }
}

TEST(Cobs, RunOf254EndingTheDataNeedsNoEmptyBlock) {
    const QByteArray data(254, 'x');
    const QByteArray enc = CobsEncode(data);
    EXPECT_EQ(enc.size(), 255);
    EXPECT_EQ(static_cast<std::uint8_t>(enc[0]), 0xFF);
    EXPECT_EQ(CobsDecode(enc), data);
    // A sender that adds the empty block anyway is understood as well.
    EXPECT_EQ(CobsDecode(enc + '\x01'), data);
}

// Builds the collection for raw bytes with a correct or deliberately wrong CRC.
QByteArray Collection(QByteArray raw, bool goodCrc = true) {
    std::uint16_t crc = Crc16Modbus(raw);
    if (!goodCrc)
        crc ^= 0x0100;
    raw.append(static_cast<char>(crc & 0xFF));
    raw.append(static_cast<char>(crc >> 8));
    return CobsEncode(raw);
}

TEST(FrameCodec, SaysWhyCollectionsAreDropped) {
    struct Case {
        const char* name;
        QByteArray collection;
        DropReason reason;
    };
    const std::vector<Case> cases{
        {"263 bytes", QByteArray(263, 'A'), DropReason::TooLong},
        {"code byte past the end", Hex("05 11 22"), DropReason::BadCobs},
        {"code byte past the end at the tail", Hex("02 11 03 22"), DropReason::BadCobs},
        {"four bytes decoded", CobsEncode(Hex("00 02 00 01")), DropReason::TooShort},
        {"single byte", Hex("01"), DropReason::TooShort},
        {"length says 2, one byte present", Collection(Hex("00 07 02 05")),
         DropReason::LengthMismatch},
        {"length says 0, one byte present", Collection(Hex("00 07 00 05")),
         DropReason::LengthMismatch},
        {"CRC high byte wrong", Collection(Hex("00 02 01 55"), false), DropReason::CrcMismatch},
        {"payload byte changed", Hex("01 06 02 01 56 60 4b"), DropReason::CrcMismatch},
        {"command changed", Hex("01 06 03 01 55 60 4b"), DropReason::CrcMismatch},
    };
    for (const Case& c : cases) {
        const auto result = DecodeCollection(c.collection);
        ASSERT_TRUE(std::holds_alternative<DropReason>(result)) << c.name;
        EXPECT_EQ(std::get<DropReason>(result), c.reason)
            << c.name << ": " << DropReasonName(std::get<DropReason>(result));

        // The streaming decoder drops it the same way and recovers at once.
        FrameDecoder d;
        d.Feed(c.collection + '\0' + Hex("01 02 03 03 71 30 00"));
        EXPECT_EQ(d.TakeDrops(), std::deque<DropReason>{c.reason}) << c.name;
        EXPECT_EQ(d.TakeFrame(), F(3)) << c.name;
        EXPECT_FALSE(d.HasFrame()) << c.name;
    }
}

TEST(FrameDecoder, CollectionOfExactly262BytesIsNotTooLong) {
    // 262 bytes of valid-looking COBS that fail later checks must not be
    // reported as too long; 263 must.
    FrameDecoder d;
    QByteArray c262(262, '\x01');
    d.Feed(c262 + '\0');
    const std::deque<DropReason> drops = d.TakeDrops();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_NE(drops.front(), DropReason::TooLong);
    d.Feed(QByteArray(263, '\x01') + '\0');
    EXPECT_EQ(d.TakeDrops(), std::deque<DropReason>{DropReason::TooLong});
}

TEST(FrameDecoder, EmptyCollectionsAreIgnoredSilently) {
    FrameDecoder d;
    d.Feed(Hex("00 00 00"));
    d.Feed(Hex("01 06 02 01 55 60 4b 00 00 00"));
    EXPECT_EQ(d.DropCount(), 0);
    EXPECT_EQ(d.TakeFrame(), F(2, Hex("55")));
    EXPECT_FALSE(d.HasFrame());
}

QByteArray AllVectorBytes() {
    QByteArray all;
    for (const Vector& v : Vectors())
        all += Hex(v.wire);
    return all;
}

std::vector<Frame> Drain(FrameDecoder& d) {
    std::vector<Frame> out;
    while (std::optional<Frame> f = d.TakeFrame())
        out.push_back(*f);
    return out;
}

std::vector<Frame> AllVectorFrames() {
    std::vector<Frame> frames;
    for (const Vector& v : Vectors())
        frames.push_back(v.frame);
    return frames;
}

TEST(FrameDecoder, AnyChunkingGivesTheSameFramesInOrder) {
    const QByteArray all = AllVectorBytes();
    for (int chunk : {1, 2, 3, 5, 7, 8, 13, 64, 1000}) {
        FrameDecoder d;
        for (qsizetype i = 0; i < all.size(); i += chunk)
            d.Feed(all.mid(i, chunk));
        EXPECT_EQ(Drain(d), AllVectorFrames()) << "chunk " << chunk;
        EXPECT_EQ(d.DropCount(), 0);
    }
    // Irregular chunks, split at every possible point pair.
    QRandomGenerator rng(11);
    for (int round = 0; round < 200; ++round) {
        FrameDecoder d;
        for (qsizetype i = 0; i < all.size();) {
            const int n = 1 + static_cast<int>(rng.bounded(20));
            d.Feed(all.mid(i, n));
            i += n;
        }
        ASSERT_EQ(Drain(d), AllVectorFrames()) << "round " << round;
    }
}

TEST(FrameDecoder, ResynchronisesAfterGarbage) {
    // Garbage with no delimiter swallows the frame it runs into (they form
    // one collection); the next frame after the delimiter comes through.
    FrameDecoder d;
    d.Feed(Hex("ff ee dd 13 37") + Hex("01 06 02 01 55 60 4b 00") + Hex("01 02 50 03 4d c0 00"));
    EXPECT_EQ(Drain(d), std::vector<Frame>{F(80)});
    EXPECT_EQ(d.DropCount(), 1);

    // A long run of noise without any zero is held to the limit and dropped
    // as too long, whatever its length.
    FrameDecoder n;
    n.Feed(QByteArray(5000, '\x42'));
    n.Feed(Hex("00 01 02 03 03 71 30 00"));
    EXPECT_EQ(n.TakeDrops(), std::deque<DropReason>{DropReason::TooLong});
    EXPECT_EQ(Drain(n), std::vector<Frame>{F(3)});
}

TEST(FrameDecoder, StartsMidFrameLikeAReceiverOpenedLate) {
    const QByteArray wire = Hex("01 0b 03 06 01 02 03 04 1b 0a 9f 86 00");
    for (qsizetype cut = 1; cut < wire.size() - 1; ++cut) {
        FrameDecoder d;
        d.Feed(wire.mid(cut));
        d.Feed(Hex("01 06 02 01 55 60 4b 00"));
        EXPECT_EQ(Drain(d), std::vector<Frame>{F(2, Hex("55"))}) << "cut " << cut;
    }
}

TEST(FrameDecoder, ResetForgetsHalfFrameAndQueue) {
    FrameDecoder d;
    d.Feed(Hex("01 02 50 03 4d c0 00 01 06 02"));
    d.Reset();
    d.Feed(Hex("01 55 60 4b 00 01 02 03 03 71 30 00"));
    EXPECT_EQ(Drain(d), std::vector<Frame>{F(3)});
}

TEST(FrameDecoder, DroppingTheUnfinishedSavesTheNextFrame) {
    // A reply whose delimiter the line turned into another byte leaves its
    // bytes collected; the next reply would be glued to them and lost.
    // Giving them up (counted, reason "unfinished") lets it through; with
    // nothing collected or a frame already whole, there is nothing to give up.
    const QByteArray damaged = Hex("01 0b 03 06 01 02 03 04 1b 0a 9f 86 02");
    const QByteArray next = Hex("01 06 02 01 55 60 4b 00");
    struct Case {
        const char* what;
        QByteArray before;
        bool dropUnfinished;
        std::vector<Frame> frames;
        int drops;
    } cases[] = {
        {"left alone", damaged, false, {}, 1},
        {"given up", damaged, true, {F(2, Hex("55"))}, 1},
        {"nothing collected", {}, true, {F(2, Hex("55"))}, 0},
        {"a whole frame stays queued",
         Hex("01 02 50 03 4d c0 00"),
         true,
         {F(80), F(2, Hex("55"))},
         0},
    };
    for (const Case& c : cases) {
        FrameDecoder d;
        d.Feed(c.before);
        if (c.dropUnfinished)
            d.DropUnfinished();
        d.Feed(next);
        EXPECT_EQ(Drain(d), c.frames) << c.what;
        const std::deque<DropReason> drops = d.TakeDrops();
        ASSERT_EQ(int(drops.size()), c.drops) << c.what;
        if (c.dropUnfinished && c.drops > 0) {
            EXPECT_EQ(drops.back(), DropReason::Unfinished) << c.what;
        }
    }
}

} // namespace
} // namespace kavel
