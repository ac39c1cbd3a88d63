#pragma once
// One frame as both ends see it: lead byte, command code, payload (0-255 bytes).

#include <QByteArray>

#include <cstdint>

namespace kavel {

struct Frame {
    std::uint8_t lead = 0;
    std::uint8_t command = 0;
    QByteArray payload; // at most 255 bytes

    bool operator==(const Frame&) const = default;
};

} // namespace kavel
