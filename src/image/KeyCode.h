#pragma once
// The text of a touch-key code: eight groups of two upper-case hex digits
// separated by blanks, code byte 7 first and byte 0 (the first byte the
// reader delivers) last.

#include <QString>

#include <array>
#include <cstdint>

namespace kavel {

inline constexpr int kKeyCodeBytes = 8;
inline constexpr int kKeyCodeTextLength = 23;

using KeyCodeBytes = std::array<std::uint8_t, kKeyCodeBytes>;

// bytes[0] is code byte 0.
QString KeyCodeText(const KeyCodeBytes& bytes);

// Reads the eight groups at positions 0, 3, ..., 21 back into code bytes.
// False when a group is not two hex digits; *badGroup then holds it.
bool ParseKeyCodeText(const QString& text, KeyCodeBytes* bytes, QString* badGroup = nullptr);

} // namespace kavel
