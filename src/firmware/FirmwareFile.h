#pragma once
// Firmware files (*.update): a 54-byte header, a text, the firmware image and
// the file checksum of everything before it. From the image the update builds
// the body that goes to the controller: the image, zero fill and a CRC-16,
// and the marker record that tells the controller's loader what to install.

#include <QByteArray>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace kavel {

// Sizes a firmware file may have; the upper one is the read buffer.
inline constexpr qint64 kFirmwareMinFileSize = 1024;
inline constexpr qint64 kFirmwareMaxFileSize = 200001;
inline constexpr std::uint32_t kFirmwareHeaderSize = 54;
inline constexpr std::uint32_t kFirmwareFormat = 1;

// Device memory as the update uses it: 528-byte pages, 512 data bytes each.
inline constexpr int kFirmwarePageSize = 528;
inline constexpr int kFirmwarePageData = 512;
// The body is the image, then this many bytes: zeros and the CRC-16 at the end.
inline constexpr int kFirmwareBodyTail = 512;
// The largest image whose body still fits the read buffer.
inline constexpr qint64 kFirmwareMaxImage = kFirmwareMaxFileSize - kFirmwareBodyTail;
inline constexpr int kFirmwareMarkerSize = 16;

// What a firmware file holds. The info fields and the text mean nothing to
// the update; they are kept, and the text is shown to the user.
struct FirmwareFile {
    std::uint8_t info1 = 0;
    std::uint8_t info2 = 0;
    std::uint32_t infoValue1 = 0;
    std::uint32_t infoValue2 = 0;
    std::uint32_t infoValue3 = 0;
    QByteArray text; // code page 1251, as stored
    QByteArray image;
};

// Why a file is not a firmware file, in the order the checks run: the size
// first (a short file is refused before its checksum is computed), then the
// checksum, then the header.
enum class FirmwareProblem {
    TooSmall,
    TooLarge,
    Checksum,
    Magic,
    HeaderSize,
    Format,
    TextOutside,
    ImageOutside,
    EmptyImage,
    ImageTooLarge,
};

struct FirmwareCheck {
    std::optional<FirmwareFile> file;
    FirmwareProblem problem = FirmwareProblem::TooSmall; // when there is no file
};

FirmwareCheck CheckFirmwareFile(const QByteArray& bytes);

// Why the file at path is refused, naming it, for the user.
QString FirmwareProblemMessage(const QString& path, FirmwareProblem problem);

// A well-formed file around image and text (tests build theirs with it).
QByteArray FirmwareFileBytes(const FirmwareFile& file);

// The bytes that go to the controller: image, zeros, and the CRC-16/MODBUS of
// everything before it, low byte first, in the last two bytes.
QByteArray FirmwareBody(const QByteArray& image);
// Pages the body fills, page 0 (the marker) not counted.
int FirmwareBodyPages(qsizetype bodyLength);

// The record page 0 holds once the body is in place, closed by the transfer
// checksum of its first 15 bytes.
std::array<std::uint8_t, kFirmwareMarkerSize> FirmwareMarker(qsizetype bodyLength);

// How long the update of a body of this length keeps the line busy at 9600
// baud: every frame's bytes on the wire, and the wait before each page read
// reply where the reply is not on the line all that time anyway.
std::chrono::milliseconds ExpectedUpdateTime(qsizetype bodyLength);

// A duration as the user reads it: "40 с", "9 мин 5 с".
QString DurationText(std::chrono::milliseconds time);

// What the user is told about a file before anything is sent: its text, the
// image size, the pages and the expected time.
QString DescribeFirmware(const FirmwareFile& file);

} // namespace kavel
