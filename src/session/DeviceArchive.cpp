/*
 * Archives controller configurations in an archive that is opened on the first Record call and
 * then kept. Record builds an entry from the current serial and project file, appends it, and
 * reports the result three ways: through the host's log or warning, and through the options'
 * report callback. RecordRead archives the raw bytes. RecordWritten archives the bytes as sent,
 * with their checksum bytes filled in. The free functions turn archived bytes back into blocks and
 * decide whether an entry may be restored.
 */
#include "DeviceArchive.h"

#include "image/Checksums.h"
#include "image/Encoding.h"

#include "archive/Archive.h"

#include <algorithm>

namespace kavel {

DeviceArchive::DeviceArchive(DeviceArchiveOptions options) : options_(std::move(options)) {}

DeviceArchive::~DeviceArchive() = default;

// An opened archive names itself. Before that, the location text is parsed just to describe it.
QString DeviceArchive::Name() const {
    if (archive_)
        return archive_->Name();
    QString error;
    if (const auto location = ParseArchiveLocation(options_.location, &error))
        return DescribeLocation(*location);
    // A text that names no location may hold a password: it is never repeated.
    return MaskedLocation(options_.location);
}

// A successful open is cached. A failed one is not, so each later Record tries again and warns
// again.
Archive* DeviceArchive::Open(Host& host) {
    if (archive_)
        return archive_.get();
    ArchiveOptions options;
    options.location = options_.location;
    options.outboxPath = options_.outboxPath;
    options.clock = options_.clock;
    options.cancelled = options_.cancelled;
    // A record of what the controller went through is kept somewhere: an
    // archive that does not open hands it to its outbox.
    options.queueWhenUnavailable = true;
    QString error;
    QString warning;
    archive_ = Archive::Open(options, &error, &warning);
    if (!archive_) {
        host.Warn(error);
        Report(error);
        return nullptr;
    }
    if (!warning.isEmpty())
        host.AddLogLine(QStringLiteral("запись архива отложена: %1").arg(warning));
    return archive_.get();
}

void DeviceArchive::Report(const QString& trouble) const {
    if (options_.report)
        options_.report(trouble);
}

// The result is non-empty for both Stored and Queued, so callers such as a backup treat an entry
// waiting in the outbox as kept.
QString DeviceArchive::Record(Host& host, EntryKind kind, const QByteArray& image,
                              const QByteArray& voice, const QString& restoredFrom) {
    Archive* archive = Open(host);
    if (!archive)
        return {};
    ArchiveEntry entry;
    entry.serial = serial_;
    entry.kind = kind;
    // The columns take no null: a side that did not travel is kept empty.
    entry.image = image.isNull() ? QByteArray("", 0) : image;
    entry.voice = voice.isNull() ? QByteArray("", 0) : voice;
    entry.projectFile = projectFile_;
    entry.restoredFrom = restoredFrom;
    StampOrigin(entry);
    // The switch only returns for Stored and Queued. Failed breaks out to the warning below.
    const AppendResult r = archive->Append(entry);
    switch (r.status) {
    case AppendStatus::Stored: {
        host.AddLogLine(QStringLiteral("Архив: сохранена запись %1 (%2)")
                            .arg(r.id.left(kShortIdLength), EntryKindCaption(kind)));
        // An archive that is back takes what waited for it.
        const auto pending = archive->PendingCount();
        if (pending.ok() && pending.value > 0) {
            const auto sent = archive->SendPending();
            if (!sent.ok())
                host.AddLogLine(QStringLiteral("запись архива отложена: %1").arg(sent.error));
        }
        // Passing an empty text tells the front end that the earlier trouble is over.
        Report(QString());
        return r.id;
    }
    case AppendStatus::Queued:
        // The count and the last reason build up over this recorder's life, for the front end's
        // closing summary.
        ++queued_;
        queueReason_ = r.message;
        host.AddLogLine(QStringLiteral("запись архива отложена (%1, %2): %3")
                            .arg(r.id.left(kShortIdLength), EntryKindCaption(kind), r.message));
        Report(QStringLiteral("запись архива отложена: %1").arg(r.message));
        return r.id;
    case AppendStatus::Failed:
        break;
    }
    host.Warn(r.message);
    Report(r.message);
    return {};
}

QString DeviceArchive::RecordRead(Host& host, EntryKind kind, const ConfigImage& image,
                                  const VoiceTableBlock& voice) {
    // The blocks' own bytes are copied unchanged, including whatever their checksum positions
    // hold.
    return Record(host, kind,
                  QByteArray(reinterpret_cast<const char*>(image.data()), kImageDeviceBytes),
                  QByteArray(reinterpret_cast<const char*>(voice.data()), kVoiceUsedBytes));
}

QString DeviceArchive::RecordWritten(Host& host, EntryKind kind, const ConfigImage& image,
                                     const VoiceTableBlock& voice, const QString& restoredFrom) {
    return Record(host, kind, SentImageBytes(image), SentVoiceBytes(voice), restoredFrom);
}

// The no-configuration check runs first. A damaged entry that also holds no configuration gets the
// "nothing to restore" message.
std::optional<QString> RestoreProblem(const ArchiveEntry& entry) {
    if (!HoldsConfiguration(entry))
        return QStringLiteral("Запись архива %1 (%2) не содержит конфигурации устройства: "
                              "восстанавливать нечего")
            .arg(QuoteInput(entry.id.left(kShortIdLength)), EntryKindCaption(entry.kind));
    if (!entry.damage.isEmpty())
        return QStringLiteral("Запись архива %1 повреждена: %2. Она не будет записана в "
                              "устройство.")
            .arg(QuoteInput(entry.id.left(kShortIdLength)), entry.damage);
    return std::nullopt;
}

// Only the byte at kImageChecksumOffset changes. It becomes TransferChecksum over the
// kImageChecksumOffset bytes before it, and the caller's image is left untouched.
QByteArray SentImageBytes(const ConfigImage& image) {
    QByteArray bytes(reinterpret_cast<const char*>(image.data()), kImageDeviceBytes);
    bytes[kImageChecksumOffset] =
        static_cast<char>(TransferChecksum(image.data(), kImageChecksumOffset));
    return bytes;
}

// This works the same way as the image version, using the voice block's offset and length.
QByteArray SentVoiceBytes(const VoiceTableBlock& voice) {
    QByteArray bytes(reinterpret_cast<const char*>(voice.data()), kVoiceUsedBytes);
    bytes[kVoiceCheckByteOffset] =
        static_cast<char>(TransferChecksum(voice.data(), kVoiceCheckByteOffset));
    return bytes;
}

// Short input leaves the tail zero, and long input is cut. For example, a 10-byte entry fills
// bytes 0–9 and leaves every other byte zero. An empty array gives an all-zero image.
ConfigImage ImageFromEntry(const QByteArray& bytes) {
    ConfigImage image{};
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), kImageDeviceBytes),
                reinterpret_cast<char*>(image.data()));
    return image;
}

VoiceTableBlock VoiceFromEntry(const QByteArray& bytes) {
    VoiceTableBlock voice{};
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), kVoiceUsedBytes),
                reinterpret_cast<char*>(voice.data()));
    return voice;
}

} // namespace kavel
