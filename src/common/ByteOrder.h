#pragma once
// Numbers of more than one byte as they are stored and sent: the frames'
// CRC, the identification's serial, the image, the project and firmware
// files and the firmware marker put theirs low byte first; the controller's
// file-system replies and the firmware page numbers high byte first. The
// caller has checked that the bytes lie in the buffer.
//
// Header-only and free of both the link and the image, so that each can use
// it without knowing the other.

#include <QByteArray>

#include <cstdint>

namespace kavel {

inline std::uint16_t GetLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void PutLe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value & 0xFF);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::uint32_t GetLe32(const std::uint8_t* p) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t{p[i]} << (8 * i);
    return value;
}
inline void PutLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

inline std::uint16_t GetBe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t GetBe32(const std::uint8_t* p) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | p[i];
    return value;
}

// The same on the bytes of a QByteArray, from index at.
inline const std::uint8_t* BytesAt(const QByteArray& bytes, qsizetype at) {
    return reinterpret_cast<const std::uint8_t*>(bytes.constData()) + at;
}
inline std::uint16_t GetLe16(const QByteArray& bytes, qsizetype at) {
    return GetLe16(BytesAt(bytes, at));
}
inline std::uint32_t GetLe32(const QByteArray& bytes, qsizetype at) {
    return GetLe32(BytesAt(bytes, at));
}
inline void PutLe32(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    PutLe32(reinterpret_cast<std::uint8_t*>(bytes.data()) + at, value);
}
inline std::uint16_t GetBe16(const QByteArray& bytes, qsizetype at) {
    return GetBe16(BytesAt(bytes, at));
}
inline std::uint32_t GetBe32(const QByteArray& bytes, qsizetype at) {
    return GetBe32(BytesAt(bytes, at));
}

inline void AppendLe16(QByteArray& bytes, std::uint16_t value) {
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>(value >> 8));
}
inline void AppendBe16(QByteArray& bytes, std::uint16_t value) {
    bytes.append(static_cast<char>(value >> 8));
    bytes.append(static_cast<char>(value & 0xFF));
}
inline void AppendBe32(QByteArray& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
}

} // namespace kavel
