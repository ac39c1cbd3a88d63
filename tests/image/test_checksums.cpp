// The two checksums against their published check values.
#include "image/Checksums.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kavel {
namespace {

// The input that both expected check values below are given for.
constexpr std::uint8_t kAbc[] = {'a', 'b', 'c'};

// The definitions one bit at a time, as the controller computes them.
std::uint8_t TransferChecksumBitwise(const std::vector<std::uint8_t>& data) {
    // Reflected form: the register starts at 0xFF, data bits are taken low bit first, and 0x8C is
    // applied after the shift whenever the outgoing register bit differs from the data bit; empty
    // input returns 0xFF untouched.
    std::uint8_t crc = 0xFF;
    for (std::uint8_t byte : data) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc = static_cast<std::uint8_t>(crc >> 1);
            if (mix)
                crc ^= 0x8C;
            byte = static_cast<std::uint8_t>(byte >> 1);
        }
    }
    return crc;
}

std::uint32_t FileChecksumBitwise(const std::vector<std::uint8_t>& data) {
    // Data bits enter the register most significant first and the polynomial is applied when a one
    // shifts out of the top, starting from all ones with no final inversion; this is why an empty
    // input gives 0xFFFFFFFF.
    std::uint32_t reg = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (reg & 0x80000000u) != 0;
            reg = (reg << 1) | ((byte >> bit) & 1u);
            if (top)
                reg ^= 0x04C11DB7u;
        }
    }
    return reg;
}

TEST(TransferChecksum, CheckValues) {
    EXPECT_EQ(TransferChecksum(kAbc, 3), 0x90);
    EXPECT_EQ(TransferChecksum(nullptr, 0), 0xFF);
    static_assert(TransferChecksum(kAbc, 3) == 0x90);
    // Sensitive to every bit and to the order of bytes.
    const std::uint8_t ab[] = {'a', 'b'}, ba[] = {'b', 'a'};
    EXPECT_NE(TransferChecksum(ab, 2), TransferChecksum(ba, 2));
    // 1456 zero bytes must still move the register away from its start value.
    const std::vector<std::uint8_t> zeros(1456, 0);
    EXPECT_NE(TransferChecksum(zeros.data(), zeros.size()), 0xFF);
}

TEST(FileChecksum, CheckValues) {
    EXPECT_EQ(FileChecksum(kAbc, 3), 0xB7051F63u);
    EXPECT_EQ(FileChecksum(nullptr, 0), 0xFFFFFFFFu);
    static_assert(FileChecksum(kAbc, 3) == 0xB7051F63u);
    // Not the common CRC-32 (0x352441C2 for "abc").
    EXPECT_NE(FileChecksum(kAbc, 3), 0x352441C2u);
    // One flipped bit anywhere changes it.
    std::vector<std::uint8_t> data(2092, 0x5A);
    const std::uint32_t base = FileChecksum(data.data(), data.size());
    // The first, a middle and the last byte each have every bit flipped and then restored, so each
    // check changes exactly one bit of the base data.
    for (std::size_t i : {std::size_t(0), std::size_t(1000), data.size() - 1}) {
        for (int bit = 0; bit < 8; ++bit) {
            data[i] ^= static_cast<std::uint8_t>(1 << bit);
            EXPECT_NE(FileChecksum(data.data(), data.size()), base) << i << ":" << bit;
            data[i] ^= static_cast<std::uint8_t>(1 << bit);
        }
    }
}

TEST(Checksums, ByteTablesAgreeWithTheBitwiseDefinitions) {
    // A fixed seed keeps failures repeatable; the sizes run from a single byte to 200001 bytes.
    std::mt19937 random(7);
    for (std::size_t size : {std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(255),
                             std::size_t(2092), std::size_t(200001)}) {
        std::vector<std::uint8_t> data(size);
        for (std::uint8_t& byte : data)
            byte = static_cast<std::uint8_t>(random());
        EXPECT_EQ(TransferChecksum(data.data(), size), TransferChecksumBitwise(data)) << size;
        EXPECT_EQ(FileChecksum(data.data(), size), FileChecksumBitwise(data)) << size;
    }
}

} // namespace
} // namespace kavel
