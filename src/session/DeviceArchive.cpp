#include "DeviceArchive.h"

#include "image/Checksums.h"

#include "archive/Archive.h"

#include <algorithm>

namespace kavel {

DeviceArchive::DeviceArchive(DeviceArchiveOptions options) : options_(std::move(options)) {}

DeviceArchive::~DeviceArchive() = default;

QString DeviceArchive::Name() const {
    if (archive_)
        return archive_->Name();
    QString error;
    if (const auto location = ParseArchiveLocation(options_.location, &error))
        return DescribeLocation(*location);
    // A text that names no location may hold a password: it is never repeated.
    return MaskedLocation(options_.location);
}

Archive* DeviceArchive::Open(Host& host) {
    if (archive_)
        return archive_.get();
    ArchiveOptions options;
    options.location = options_.location;
    options.outboxPath = options_.outboxPath;
    options.clock = options_.clock;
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

QString DeviceArchive::Record(Host& host, EntryKind kind, const QByteArray& image,
                              const QByteArray& voice) {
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
    StampOrigin(entry);
    const AppendResult r = archive->Append(entry);
    switch (r.status) {
    case AppendStatus::Stored:
        // A server that is back takes what waited for it.
        if (archive->Backend() == archive::Backend::Postgres) {
            const auto pending = archive->PendingCount();
            if (pending.ok() && pending.value > 0) {
                const auto sent = archive->SendPending();
                if (!sent.ok())
                    host.AddLogLine(QStringLiteral("запись архива отложена: %1").arg(sent.error));
            }
        }
        Report(QString());
        return r.id;
    case AppendStatus::Queued:
        host.AddLogLine(QStringLiteral("запись архива отложена: %1").arg(r.message));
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
    return Record(host, kind,
                  QByteArray(reinterpret_cast<const char*>(image.data()), kImageDeviceBytes),
                  QByteArray(reinterpret_cast<const char*>(voice.data()), kVoiceUsedBytes));
}

QString DeviceArchive::RecordWritten(Host& host, EntryKind kind, const ConfigImage& image,
                                     const VoiceTableBlock& voice) {
    return Record(host, kind, SentImageBytes(image), SentVoiceBytes(voice));
}

QByteArray SentImageBytes(const ConfigImage& image) {
    QByteArray bytes(reinterpret_cast<const char*>(image.data()), kImageDeviceBytes);
    bytes[kImageChecksumOffset] =
        static_cast<char>(TransferChecksum(image.data(), kImageChecksumOffset));
    return bytes;
}

QByteArray SentVoiceBytes(const VoiceTableBlock& voice) {
    QByteArray bytes(reinterpret_cast<const char*>(voice.data()), kVoiceUsedBytes);
    bytes[kVoiceCheckByteOffset] =
        static_cast<char>(TransferChecksum(voice.data(), kVoiceCheckByteOffset));
    return bytes;
}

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
