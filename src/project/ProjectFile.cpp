// Project files (*.kvd): a 44-byte header, the 2048-byte image XORed with the
// image key, and the file checksum of everything before it.
#include "Project.h"

#include "image/Checksums.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

namespace kavel {

// Fixed for good: every project file written with it opens only with it.
extern const std::uint8_t kDefaultImageKey = 0x5A;

namespace {

// The magic is the format's own, fixed by the files already in use.
constexpr char kMagic[] = "VorixDataFile";
constexpr int kMagicField = 16;
constexpr int kHeaderSizeAt = 16;
constexpr int kFormatWordAt = 20;
constexpr int kReservedAt = 24; // three words of 1, not read
constexpr int kImageLengthAt = 36;
constexpr int kImageOffsetAt = 40;
constexpr std::uint32_t kFormatWord = 1;
constexpr int kChecksumSize = 4;

void PutWord(QByteArray& bytes, int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t Word(const QByteArray& bytes, qsizetype at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

std::uint32_t Checksum(const QByteArray& bytes, qsizetype size) {
    return FileChecksum(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                        static_cast<std::size_t>(size));
}

} // namespace

QByteArray ProjectFileBytes(const ConfigImage& image, std::uint8_t imageKey) {
    QByteArray bytes(kProjectFileSize, '\0');
    std::memcpy(bytes.data(), kMagic, std::strlen(kMagic));
    PutWord(bytes, kHeaderSizeAt, kProjectHeaderSize);
    PutWord(bytes, kFormatWordAt, kFormatWord);
    for (int i = 0; i < 3; ++i)
        PutWord(bytes, kReservedAt + 4 * i, 1);
    PutWord(bytes, kImageLengthAt, kImageSize);
    PutWord(bytes, kImageOffsetAt, kProjectHeaderSize);
    for (int i = 0; i < kImageSize; ++i)
        bytes[kProjectHeaderSize + i] = static_cast<char>(image[i] ^ imageKey);
    const qsizetype body = kProjectFileSize - kChecksumSize;
    PutWord(bytes, static_cast<int>(body), Checksum(bytes, body));
    return bytes;
}

std::optional<ConfigImage> ParseProjectFile(const QByteArray& bytes, std::uint8_t imageKey) {
    const qsizetype size = bytes.size();
    if (size < kProjectMinFileSize || size > kProjectMaxFileSize)
        return std::nullopt;
    const qsizetype body = size - kChecksumSize;
    if (Checksum(bytes, body) != Word(bytes, body))
        return std::nullopt;
    const QByteArray magic = bytes.left(kMagicField);
    const qsizetype zero = magic.indexOf('\0');
    if (magic.left(zero < 0 ? kMagicField : zero) != QByteArray(kMagic))
        return std::nullopt;
    if (Word(bytes, kHeaderSizeAt) != kProjectHeaderSize ||
        Word(bytes, kFormatWordAt) != kFormatWord || Word(bytes, kImageLengthAt) != kImageSize)
        return std::nullopt;
    const qint64 offset = Word(bytes, kImageOffsetAt);
    if (offset + kImageSize > size)
        return std::nullopt;
    ConfigImage image;
    for (int i = 0; i < kImageSize; ++i)
        image[i] = static_cast<std::uint8_t>(bytes[offset + i]) ^ imageKey;
    return image;
}

bool SaveProject(const QString& path, std::uint8_t imageKey, const DeviceSettings& settings,
                 ConfigImage& image, Host& host) {
    // A text that does not convert ends the save before the file is touched.
    if (const auto error = BuildImage(settings, image)) {
        host.ShowMessage(error->message);
        return false;
    }
    // Written to a temporary file and renamed over the old one on commit, so a
    // failed save never leaves a half-written or emptied project behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        host.ShowMessage(file.errorString());
        return false;
    }
    const QByteArray bytes = ProjectFileBytes(image, imageKey);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        host.ShowMessage(file.errorString());
        return false;
    }
    return true;
}

bool OpenProject(const QString& path, std::uint8_t imageKey, ConfigImage& image,
                 DeviceSettings& settings, Host& host) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        host.ShowMessage(file.errorString());
        return false;
    }
    host.AddLogLine(QStringLiteral("Открыт файл ") + QFileInfo(path).absoluteFilePath());
    host.AddLogLine(QStringLiteral("Размер файла ") + QString::number(file.size()));
    // One byte past the limit is enough to refuse a larger file, so a device
    // without a size (/dev/zero) is never read without end; a pipe may hand
    // its bytes over in pieces.
    QByteArray bytes;
    while (bytes.size() <= kProjectMaxFileSize) {
        const QByteArray piece = file.read(kProjectMaxFileSize + 1 - bytes.size());
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        host.ShowMessage(file.errorString());
        return false;
    }
    file.close();
    const std::optional<ConfigImage> opened = ParseProjectFile(bytes, imageKey);
    if (!opened) {
        host.ShowMessage(kNotProjectFileMessage);
        return false;
    }
    image = *opened;
    ApplyImage(image, settings);
    host.AddLogLine(QStringLiteral("Файл закрыт"));
    return true;
}

} // namespace kavel
