#pragma once
// Command codes of the controller's protocol. Every reply carries the code of
// its request; codes 20, 59 and 114 come from the controller unasked.

#include <cstdint>

namespace kavel::cmd {

inline constexpr std::uint8_t kProbe = 2;
inline constexpr std::uint8_t kIdentify = 3;
inline constexpr std::uint8_t kReadSection = 7;
inline constexpr std::uint8_t kWriteSection = 8;
inline constexpr std::uint8_t kFirmwareWrite = 9;
inline constexpr std::uint8_t kFirmwareRead = 10;
inline constexpr std::uint8_t kFirmwareStart = 11; // one-way
inline constexpr std::uint8_t kReadVoicePart = 12;
inline constexpr std::uint8_t kWriteVoicePart = 13;
inline constexpr std::uint8_t kTouchKeyRead = 20; // unasked
inline constexpr std::uint8_t kSetTime = 30;      // one-way
inline constexpr std::uint8_t kSetDate = 31;      // one-way
inline constexpr std::uint8_t kDtmfData = 59;     // unasked
inline constexpr std::uint8_t kStatus = 80;       // one-way request, reply
inline constexpr std::uint8_t kCreateFileSystem = 92;
inline constexpr std::uint8_t kOpenFile = 93;
inline constexpr std::uint8_t kCloseFile = 94;
inline constexpr std::uint8_t kReadFileBlock = 95;
inline constexpr std::uint8_t kWriteFileBlock = 96;
inline constexpr std::uint8_t kFileSystemInfo = 97;
inline constexpr std::uint8_t kOpenDirectory = 101;
inline constexpr std::uint8_t kReadDirectoryEntry = 102;
inline constexpr std::uint8_t kDeleteFile = 103;
inline constexpr std::uint8_t kFileInfo = 104;
inline constexpr std::uint8_t kKeeloqDeleteAll = 110;
inline constexpr std::uint8_t kKeeloqLearn = 111;
inline constexpr std::uint8_t kKeeloqLearned = 114; // unasked

// Requests that may go again when their reply is lost: asking twice does
// what asking once does (reads, and writes of the same bytes to the same
// place). Those that move a position or act once (files, fobs, clock) never
// go twice.
constexpr bool IsRepeatable(std::uint8_t command) {
    switch (command) {
    case kIdentify:
    case kReadSection:
    case kWriteSection:
    case kReadVoicePart:
    case kWriteVoicePart:
    case kFileSystemInfo:
    case kFileInfo:
    case kFirmwareWrite:
    case kFirmwareRead:
        return true;
    default:
        return false;
    }
}

} // namespace kavel::cmd
