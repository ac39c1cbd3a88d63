/*
 * Reads and checks firmware update files, builds them for tests, and works out what the update
 * sends and how long it takes. CheckFirmwareFile turns raw bytes into a FirmwareFile or a
 * FirmwareProblem, and FirmwareProblemMessage words that problem for the user. From the image,
 * FirmwareBody gives the bytes sent to the controller, and FirmwareBodyPages, FirmwareMarker and
 * ExpectedUpdateTime all take that body's length. FirmwareFileBytes writes the same header offsets
 * that CheckFirmwareFile reads, so the two stay mirror images. DescribeFirmware puts these figures
 * together for the user.
 */
#include "FirmwareFile.h"

#include "FirmwareUpdate.h"

#include "common/ByteOrder.h"
#include "image/Checksums.h"
#include "image/Encoding.h"
#include "link/FrameCodec.h"
#include "link/FramePort.h"

#include <algorithm>
#include <cstring>

namespace kavel {

namespace {

// The magic is the format's own.
constexpr char kMagic[] = "VorixFirwareFile";
// The static_assert proves the literal without its terminator is exactly 16 bytes, so the
// comparison and the copy below cover it all.
constexpr int kMagicSize = 16;
static_assert(sizeof kMagic - 1 == kMagicSize);

// Header layout: 16 bytes of magic, then words at 16 and 20, two single bytes at 24 and 25, three
// words from 26, and length and offset pairs for the text and the image; the last word ends at 54,
// the header size.
constexpr int kHeaderSizeAt = 16;
constexpr int kFormatAt = 20;
constexpr int kInfo1At = 24;
constexpr int kInfo2At = 25;
constexpr int kInfoValue1At = 26;
constexpr int kInfoValue2At = 30;
constexpr int kInfoValue3At = 34;
constexpr int kTextLengthAt = 38;
constexpr int kTextOffsetAt = 42;
constexpr int kImageLengthAt = 46;
constexpr int kImageOffsetAt = 50;
// The file's last 4 bytes hold the checksum, little-endian, over every byte before them.
constexpr int kChecksumSize = 4;

// Marker record fields.
constexpr std::uint8_t kMarkerMark = 0x55;
constexpr std::uint8_t kMarkerKind = 0x01;
constexpr std::uint32_t kMarkerWord = 5;

// Whether [offset, offset + length) lies inside a file of size bytes; in 64
// bits, so a length near 4 GiB cannot wrap round.
bool Inside(std::uint32_t offset, std::uint32_t length, qsizetype size) {
    // With offset 0xFFFFFFF0 and length 0x20, the 32-bit sum wraps to 0x10 and would pass; in 64
    // bits it is 4294967312, above any allowed size.
    return qint64(offset) + qint64(length) <= qint64(size);
}

FirmwareCheck Refused(FirmwareProblem problem) {
    // The problem is set and the file left empty; callers test the file first.
    return FirmwareCheck{std::nullopt, problem};
}

// Wire bytes of a frame with a payload of this many bytes (COBS adds the
// same for any content below 254 bytes).
qint64 WireBytes(int payload) {
    // The frame's two numbers are 0 and its payload is all 0x01 bytes, so the length found here
    // stands for any payload of that size, under the rule stated above.
    return EncodeFrame(Frame{0, 0, QByteArray(payload, '\x01')}).size();
}

} // namespace

QString DurationText(std::chrono::milliseconds time) {
    // Rounds to the nearest second: 1499 ms gives "1 с", 1500 ms gives "2 с", and 545000 ms gives
    // 545 s, shown as "9 мин 5 с".
    const long long seconds = (time.count() + 500) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 с").arg(seconds);
    return QStringLiteral("%1 мин %2 с").arg(seconds / 60).arg(seconds % 60);
}

FirmwareCheck CheckFirmwareFile(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    // The size is looked at first: a short file's checksum is never computed.
    if (size < kFirmwareMinFileSize)
        return Refused(FirmwareProblem::TooSmall);
    if (size > kFirmwareMaxFileSize)
        return Refused(FirmwareProblem::TooLarge);
    // Checksum runs before the magic test, so a damaged file reports Checksum even when its magic
    // is wrong too.
    const qsizetype summed = size - kChecksumSize;
    if (FileChecksum(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                     static_cast<std::size_t>(summed)) != GetLe32(bytes, summed))
        return Refused(FirmwareProblem::Checksum);
    // All 16 bytes, letter case included; there is no terminator.
    if (std::memcmp(bytes.constData(), kMagic, kMagicSize) != 0)
        return Refused(FirmwareProblem::Magic);
    if (GetLe32(bytes, kHeaderSizeAt) != kFirmwareHeaderSize)
        return Refused(FirmwareProblem::HeaderSize);
    if (GetLe32(bytes, kFormatAt) != kFirmwareFormat)
        return Refused(FirmwareProblem::Format);

    const std::uint32_t textLength = GetLe32(bytes, kTextLengthAt);
    const std::uint32_t textOffset = GetLe32(bytes, kTextOffsetAt);
    const std::uint32_t imageLength = GetLe32(bytes, kImageLengthAt);
    const std::uint32_t imageOffset = GetLe32(bytes, kImageOffsetAt);
    if (!Inside(textOffset, textLength, size))
        return Refused(FirmwareProblem::TextOutside);
    if (!Inside(imageOffset, imageLength, size))
        return Refused(FirmwareProblem::ImageOutside);
    if (imageLength == 0)
        return Refused(FirmwareProblem::EmptyImage);
    // At most 200001 − 512 = 199489 bytes, so the body, 512 bytes longer, still fits the read
    // buffer.
    if (imageLength > kFirmwareMaxImage)
        return Refused(FirmwareProblem::ImageTooLarge);

    FirmwareFile file;
    file.info1 = static_cast<std::uint8_t>(bytes[kInfo1At]);
    file.info2 = static_cast<std::uint8_t>(bytes[kInfo2At]);
    file.infoValue1 = GetLe32(bytes, kInfoValue1At);
    file.infoValue2 = GetLe32(bytes, kInfoValue2At);
    file.infoValue3 = GetLe32(bytes, kInfoValue3At);
    file.text = bytes.mid(textOffset, textLength);
    file.image = bytes.mid(imageOffset, imageLength);
    // With a file present the problem field carries no meaning; TooSmall is only its default.
    return FirmwareCheck{std::move(file), FirmwareProblem::TooSmall};
}

QString FirmwareProblemMessage(const QString& path, FirmwareProblem problem) {
    QString why;
    switch (problem) {
    case FirmwareProblem::TooSmall:
        why = QStringLiteral("он короче %1 байт").arg(kFirmwareMinFileSize);
        break;
    case FirmwareProblem::TooLarge:
        why = QStringLiteral("он длиннее %1 байт").arg(kFirmwareMaxFileSize);
        break;
    case FirmwareProblem::Checksum:
        why = QStringLiteral("контрольная сумма файла не совпадает, файл повреждён");
        break;
    case FirmwareProblem::Magic:
        why = QStringLiteral("это не файл обновления ПО");
        break;
    case FirmwareProblem::HeaderSize:
        why = QStringLiteral("длина заголовка не %1 байта").arg(kFirmwareHeaderSize);
        break;
    case FirmwareProblem::Format:
        why = QStringLiteral("формат файла не %1").arg(kFirmwareFormat);
        break;
    case FirmwareProblem::TextOutside:
        why = QStringLiteral("текст описания выходит за пределы файла");
        break;
    case FirmwareProblem::ImageOutside:
        why = QStringLiteral("образ ПО выходит за пределы файла");
        break;
    case FirmwareProblem::EmptyImage:
        why = QStringLiteral("образ ПО пуст");
        break;
    case FirmwareProblem::ImageTooLarge:
        why = QStringLiteral("образ ПО длиннее %1 байт").arg(kFirmwareMaxImage);
        break;
    }
    // The reason is built by the switch above, and the path is passed through QuoteInput before it
    // goes into the message.
    return QStringLiteral("Файл %1 не подходит для обновления ПО: %2").arg(QuoteInput(path), why);
}

QByteArray FirmwareFileBytes(const FirmwareFile& file) {
    const qsizetype textAt = kFirmwareHeaderSize;
    const qsizetype imageAt = textAt + file.text.size();
    // Text follows the 54-byte header, then the image, then the checksum, and the whole is padded
    // to at least 1024 bytes. Example: a 10-byte text and a 100-byte image need 168 bytes, so the
    // file is 1024 bytes, with the image at 64, zeros from 164, and the checksum at 1020.
    const qsizetype size =
        std::max<qsizetype>(imageAt + file.image.size() + kChecksumSize, kFirmwareMinFileSize);
    QByteArray bytes(size, '\0');
    std::memcpy(bytes.data(), kMagic, kMagicSize);
    PutLe32(bytes, kHeaderSizeAt, kFirmwareHeaderSize);
    PutLe32(bytes, kFormatAt, kFirmwareFormat);
    bytes[kInfo1At] = static_cast<char>(file.info1);
    bytes[kInfo2At] = static_cast<char>(file.info2);
    PutLe32(bytes, kInfoValue1At, file.infoValue1);
    PutLe32(bytes, kInfoValue2At, file.infoValue2);
    PutLe32(bytes, kInfoValue3At, file.infoValue3);
    PutLe32(bytes, kTextLengthAt, static_cast<std::uint32_t>(file.text.size()));
    PutLe32(bytes, kTextOffsetAt, static_cast<std::uint32_t>(textAt));
    PutLe32(bytes, kImageLengthAt, static_cast<std::uint32_t>(file.image.size()));
    PutLe32(bytes, kImageOffsetAt, static_cast<std::uint32_t>(imageAt));
    // Each replace swaps a range for bytes of the same length, so the size of the file stays the
    // same.
    bytes.replace(textAt, file.text.size(), file.text);
    bytes.replace(imageAt, file.image.size(), file.image);
    const qsizetype summed = size - kChecksumSize;
    // The checksum is computed last, over the header, text, image and zero padding all in place.
    PutLe32(bytes, summed,
            FileChecksum(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                         static_cast<std::size_t>(summed)));
    return bytes;
}

QByteArray FirmwareBody(const QByteArray& image) {
    QByteArray body = image;
    // 510 zeros, then the 2 CRC bytes, make the 512-byte tail. A 1000-byte image gives a 1512-byte
    // body, with the CRC taken over its first 1510 bytes.
    body.append(QByteArray(kFirmwareBodyTail - 2, '\0'));
    const std::uint16_t crc = Crc16Modbus(body);
    AppendLe16(body, crc);
    return body;
}

int FirmwareBodyPages(qsizetype bodyLength) {
    // Rounds up: 1512 bytes give (1512 + 511) / 512 = 3 pages, and 1024 bytes give 2.
    return static_cast<int>((bodyLength + kFirmwarePageData - 1) / kFirmwarePageData);
}

std::array<std::uint8_t, kFirmwareMarkerSize> FirmwareMarker(qsizetype bodyLength) {
    std::array<std::uint8_t, kFirmwareMarkerSize> marker{};
    marker[0] = kMarkerMark;
    marker[1] = kMarkerKind;
    PutLe32(marker.data() + 2, kMarkerWord);
    // For a 1512-byte body the word at 6 is 2024 and byte 12 is 1512 / 512 = 2; bytes 10, 11, 13
    // and 14 stay zero.
    PutLe32(marker.data() + 6, static_cast<std::uint32_t>(bodyLength + kFirmwarePageData));
    // One byte: from 256 full pages on only the low 8 bits remain.
    marker[12] = static_cast<std::uint8_t>((bodyLength / kFirmwarePageData) & 0xFF);
    // The checksum covers bytes 0 to 14 and goes in byte 15.
    marker[15] = TransferChecksum(marker.data(), kFirmwareMarkerSize - 1);
    return marker;
}

std::chrono::milliseconds ExpectedUpdateTime(qsizetype bodyLength) {
    using std::chrono::nanoseconds;
    const nanoseconds byteTime = kByteTime;
    const nanoseconds wait = std::chrono::milliseconds(kPageReadWaitMs);
    // One page written: three parts, each answered (the reply carries the
    // part number; its content is not read, so its size is a guess).
    nanoseconds writePage{0};
    nanoseconds readPage{0};
    for (int part : kFirmwarePartSizes) {
        // Writing a part sends its data with a 4-byte prefix and gets a 1-byte reply; reading
        // sends 3 bytes and gets the part back.
        writePage += byteTime * (WireBytes(4 + part) + WireBytes(1));
        // The reply travels while the program waits; whichever is longer counts.
        readPage += std::max<nanoseconds>(wait, byteTime * (WireBytes(3) + WireBytes(part)));
    }
    const int pages = FirmwareBodyPages(bodyLength);
    // Page 0 cleared, each body page written and read, the marker written and
    // read, the start command.
    const nanoseconds total =
        writePage * (pages + 2) + readPage * (pages + 1) + byteTime * WireBytes(0);
    // Rounds up, so any time that is not a whole number of milliseconds never shows as shorter
    // than it is.
    return std::chrono::ceil<std::chrono::milliseconds>(total);
}

QString DescribeFirmware(const FirmwareFile& file) {
    QByteArray raw = file.text;
    // A text padded with zeros ends at the first one.
    if (const qsizetype zero = raw.indexOf('\0'); zero >= 0)
        raw.truncate(zero);
    // The file's own words, escaped: they may hold anything, a terminal's
    // control sequences too.
    const QString text =
        EscapeControls(FromCp1251(raw.constData(), static_cast<int>(raw.size())).trimmed());
    // Same length FirmwareBody would give, worked out without building the body.
    const qsizetype body = file.image.size() + kFirmwareBodyTail;
    QString out;
    out += QStringLiteral("Описание: %1\n").arg(text.isEmpty() ? QStringLiteral("(нет)") : text);
    out += QStringLiteral("Размер образа ПО: %1 байт\n").arg(file.image.size());
    out += QStringLiteral("Страниц памяти: %1\n").arg(FirmwareBodyPages(body));
    out += QStringLiteral("Ожидаемое время обновления при %1 бод: около %2\n")
               .arg(kBaudRate)
               .arg(DurationText(ExpectedUpdateTime(body)));
    return out;
}

} // namespace kavel
