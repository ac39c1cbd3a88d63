#pragma once
// The two checksums of the configurator's own data. Header-only, so every
// subsystem (project transfer, firmware files) can use them without linking
// the image library. The frame CRC of the serial line lives with the framing.

#include <cstddef>
#include <cstdint>

namespace kavel {

// Transfer checksum of image and voice transfers: CRC-8 with the reflected
// polynomial 0x8C, start value 0xFF, no final inversion ("abc" -> 0x90).
constexpr std::uint8_t TransferChecksum(const std::uint8_t* data, std::size_t size) {
    std::uint8_t crc = 0xFF;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t byte = data[i];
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

// File checksum of project and firmware files: polynomial 0x04C11DB7 in its
// shift-in form, most significant bit first, register from 0xFFFFFFFF, data
// bits shifted in at the bottom, no reflection, no final inversion
// ("abc" -> 0xB7051F63). Not the common CRC-32: the data enters the register
// directly instead of being XORed into its top.
constexpr std::uint32_t FileChecksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t reg = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (reg & 0x80000000u) != 0;
            reg = (reg << 1) | ((data[i] >> bit) & 1u);
            if (top)
                reg ^= 0x04C11DB7u;
        }
    }
    return reg;
}

} // namespace kavel
