#pragma once
// The two checksums of the configurator's own data. Header-only, so every
// subsystem (project transfer, firmware files) can use them without linking
// the image library. The frame CRC of the serial line lives with the framing.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavel {

namespace checksum_detail {

// The register after eight steps of a byte, per start value: the byte loops
// of both checksums below, done once per byte instead of once per bit.
constexpr std::array<std::uint8_t, 256> TransferTable() {
    std::array<std::uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        auto crc = static_cast<std::uint8_t>(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>((crc & 1) != 0 ? (crc >> 1) ^ 0x8C : crc >> 1);
        table[std::size_t(value)] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> FileTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t top = 0; top < 256; ++top) {
        std::uint32_t reg = top << 24;
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x80000000u) != 0 ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
        table[top] = reg;
    }
    return table;
}

inline constexpr std::array<std::uint8_t, 256> kTransferTable = TransferTable();
inline constexpr std::array<std::uint32_t, 256> kFileTable = FileTable();

} // namespace checksum_detail

// Transfer checksum of image and voice transfers: CRC-8 with the reflected
// polynomial 0x8C, start value 0xFF, no final inversion ("abc" -> 0x90).
constexpr std::uint8_t TransferChecksum(const std::uint8_t* data, std::size_t size) {
    std::uint8_t crc = 0xFF;
    for (std::size_t i = 0; i < size; ++i)
        crc = checksum_detail::kTransferTable[crc ^ data[i]];
    return crc;
}

// File checksum of project and firmware files: polynomial 0x04C11DB7 in its
// shift-in form, most significant bit first, register from 0xFFFFFFFF, data
// bits shifted in at the bottom, no reflection, no final inversion
// ("abc" -> 0xB7051F63). Not the common CRC-32: the data enters the register
// directly instead of being XORed into its top. Which polynomial multiples a
// byte's eight steps add depends on the register's top byte alone, since
// the data bits entering at the bottom cannot reach the top in eight steps.
constexpr std::uint32_t FileChecksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t reg = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        reg = ((reg << 8) | data[i]) ^ checksum_detail::kFileTable[reg >> 24];
    return reg;
}

} // namespace kavel
