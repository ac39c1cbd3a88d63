// Project files (*.kvd): a 44-byte header, the 2048-byte image XORed with the
// image key, and the file checksum of everything before it.
#include "Project.h"

#include "common/ByteOrder.h"
#include "files/LocalFile.h"
#include "image/Checksums.h"

#include <QFileInfo>
#include <QSettings>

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

std::uint32_t Checksum(const QByteArray& bytes, qsizetype size) {
    return FileChecksum(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                        static_cast<std::size_t>(size));
}

} // namespace

QByteArray ProjectFileBytes(const ConfigImage& image, std::uint8_t imageKey) {
    QByteArray bytes(kProjectFileSize, '\0');
    std::memcpy(bytes.data(), kMagic, std::strlen(kMagic));
    PutLe32(bytes, kHeaderSizeAt, kProjectHeaderSize);
    PutLe32(bytes, kFormatWordAt, kFormatWord);
    for (int i = 0; i < 3; ++i)
        PutLe32(bytes, kReservedAt + 4 * i, 1);
    PutLe32(bytes, kImageLengthAt, kImageSize);
    PutLe32(bytes, kImageOffsetAt, kProjectHeaderSize);
    for (int i = 0; i < kImageSize; ++i)
        bytes[kProjectHeaderSize + i] = static_cast<char>(image[i] ^ imageKey);
    const qsizetype body = kProjectFileSize - kChecksumSize;
    PutLe32(bytes, body, Checksum(bytes, body));
    return bytes;
}

std::optional<ConfigImage> ParseProjectFile(const QByteArray& bytes, std::uint8_t imageKey) {
    const qsizetype size = bytes.size();
    if (size < kProjectMinFileSize || size > kProjectMaxFileSize)
        return std::nullopt;
    const qsizetype body = size - kChecksumSize;
    if (Checksum(bytes, body) != GetLe32(bytes, body))
        return std::nullopt;
    const QByteArray magic = bytes.left(kMagicField);
    const qsizetype zero = magic.indexOf('\0');
    if (magic.left(zero < 0 ? kMagicField : zero) != QByteArray(kMagic))
        return std::nullopt;
    if (GetLe32(bytes, kHeaderSizeAt) != kProjectHeaderSize ||
        GetLe32(bytes, kFormatWordAt) != kFormatWord ||
        GetLe32(bytes, kImageLengthAt) != kImageSize)
        return std::nullopt;
    const qint64 offset = GetLe32(bytes, kImageOffsetAt);
    if (offset + kImageSize > size)
        return std::nullopt;
    ConfigImage image;
    for (int i = 0; i < kImageSize; ++i)
        image[i] = static_cast<std::uint8_t>(bytes[offset + i]) ^ imageKey;
    return image;
}

std::optional<std::uint8_t> ParseImageKey(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const uint value = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                           ? t.mid(2).toUInt(&ok, 16)
                           : t.toUInt(&ok, 10);
    if (!ok || value > 0xFF)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::optional<std::uint8_t> ConfiguredImageKey(QString* bad) {
    const QSettings settings(QStringLiteral("Kavel"), QStringLiteral("Kavel"));
    const QVariant value = settings.value(QString::fromLatin1(kImageKeySetting));
    if (!value.isValid())
        return kDefaultImageKey;
    const QString text = value.toString();
    const auto key = ParseImageKey(text);
    if (!key && bad)
        *bad = text;
    return key;
}

bool SaveProject(const QString& path, std::uint8_t imageKey, const DeviceSettings& settings,
                 ConfigImage& image, Host& host) {
    // A text that does not convert ends the save before the file is touched.
    if (const auto error = BuildImage(settings, image)) {
        host.ShowMessage(error->message);
        return false;
    }
    if (const auto error = SaveFileWhole(path, ProjectFileBytes(image, imageKey))) {
        host.ShowMessage(*error);
        return false;
    }
    return true;
}

bool OpenProject(const QString& path, std::uint8_t imageKey, ConfigImage& image,
                 DeviceSettings& settings, Host& host) {
    QByteArray bytes;
    if (const auto error = ReadRegularFile(path, kProjectMaxFileSize, &bytes)) {
        host.ShowMessage(*error);
        return false;
    }
    const QFileInfo info(path);
    host.AddLogLine(QStringLiteral("Открыт файл ") + info.absoluteFilePath());
    host.AddLogLine(QStringLiteral("Размер файла ") + QString::number(info.size()));
    const std::optional<ConfigImage> opened = ParseProjectFile(bytes, imageKey);
    if (!opened) {
        host.ShowMessage(kNotProjectFileMessage);
        return false;
    }
    // Every file this program saves starts its image with the mark; garbage
    // there most likely means the file was scrambled with another key. The
    // image is applied all the same: an older file may lack the mark.
    if (!HasStartMark(*opened))
        host.Warn(kOtherImageKeyWarning.arg(info.absoluteFilePath()));
    image = *opened;
    ApplyImage(image, settings);
    host.AddLogLine(QStringLiteral("Файл закрыт"));
    return true;
}

} // namespace kavel
