// The two checksums against their published check values.
#include "image/Checksums.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavel {
namespace {

constexpr std::uint8_t kAbc[] = {'a', 'b', 'c'};

TEST(TransferChecksum, CheckValues) {
    EXPECT_EQ(TransferChecksum(kAbc, 3), 0x90);
    EXPECT_EQ(TransferChecksum(nullptr, 0), 0xFF);
    static_assert(TransferChecksum(kAbc, 3) == 0x90);
    // Sensitive to every bit and to the order of bytes.
    const std::uint8_t ab[] = {'a', 'b'}, ba[] = {'b', 'a'};
    EXPECT_NE(TransferChecksum(ab, 2), TransferChecksum(ba, 2));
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
    for (std::size_t i : {std::size_t(0), std::size_t(1000), data.size() - 1}) {
        for (int bit = 0; bit < 8; ++bit) {
            data[i] ^= static_cast<std::uint8_t>(1 << bit);
            EXPECT_NE(FileChecksum(data.data(), data.size()), base) << i << ":" << bit;
            data[i] ^= static_cast<std::uint8_t>(1 << bit);
        }
    }
}

} // namespace
} // namespace kavel
