#include "ArchiveEntry.h"

#include "common/Version.h"

#include "image/Checksums.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSysInfo>

#include <array>
#include <utility>

namespace kavel {

namespace {

struct KindNames {
    EntryKind kind;
    const char* word;
    const char* caption;
};

const std::array<KindNames, 12> kKinds{{
    {EntryKind::Read, "read", "Чтение"},
    {EntryKind::Write, "write", "Запись"},
    {EntryKind::WriteVerified, "write-verified", "Запись с проверкой"},
    {EntryKind::FirmwareUpdate, "firmware-update", "Обновление ПО"},
    {EntryKind::FobErase, "fob-erase", "Стирание брелоков"},
    {EntryKind::Restore, "restore", "Восстановление"},
    {EntryKind::Import, "import", "Импорт"},
    {EntryKind::BackupBeforeWrite, "backup-write", "Резервная копия перед записью"},
    {EntryKind::BackupBeforeRestore, "backup-restore", "Резервная копия перед восстановлением"},
    {EntryKind::BackupBeforeFirmware, "backup-firmware", "Резервная копия перед обновлением ПО"},
    {EntryKind::WriteNotKept, "write-not-kept", "Запись не прошла проверку"},
    {EntryKind::Other, "other", "Другое"},
}};

const KindNames& NamesOf(EntryKind kind) {
    for (const KindNames& k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds.back();
}

} // namespace

QString EntryKindWord(EntryKind kind) {
    return QString::fromLatin1(NamesOf(kind).word);
}

EntryKind EntryKindFromWord(const QString& word) {
    for (const KindNames& k : kKinds)
        if (word == QLatin1String(k.word))
            return k.kind;
    return EntryKind::Other;
}

QString EntryKindCaption(EntryKind kind) {
    return QString::fromUtf8(NamesOf(kind).caption);
}

QString EntryTimeText(const ArchiveEntry& entry) {
    return entry.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString EntryTimeTextSeconds(const ArchiveEntry& entry) {
    return entry.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString EntryDigest(const QByteArray& image, const QByteArray& voice) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray* part : {&image, &voice}) {
        const quint64 size = quint64(part->size());
        char length[8];
        for (int i = 0; i < 8; ++i)
            length[i] = char((size >> (8 * i)) & 0xff);
        hash.addData(QByteArrayView(length, 8));
        hash.addData(*part);
    }
    return QString::fromLatin1(hash.result().toHex());
}

namespace {

bool ChecksumMatches(const QByteArray& bytes, int checksumAt) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    return TransferChecksum(data, std::size_t(checksumAt)) == data[checksumAt];
}

} // namespace

QString ImageBytesProblem(EntryKind kind, const QByteArray& image, const QByteArray& voice) {
    if (!image.isEmpty() && image.size() != kImageDeviceBytes)
        return QStringLiteral("образ конфигурации длиной %1 байт вместо %2")
            .arg(image.size())
            .arg(kImageDeviceBytes);
    if (!voice.isEmpty() && voice.size() != kVoiceUsedBytes)
        return QStringLiteral("таблица голосовых сообщений длиной %1 байт вместо %2")
            .arg(voice.size())
            .arg(kVoiceUsedBytes);
    // A project file's image never carried the checksum a transfer closes with.
    if (!image.isEmpty() && kind != EntryKind::Import &&
        !ChecksumMatches(image, kImageChecksumOffset))
        return QStringLiteral("контрольная сумма образа конфигурации не сходится");
    if (!voice.isEmpty() && !ChecksumMatches(voice, kVoiceCheckByteOffset))
        return QStringLiteral("контрольная сумма таблицы голосовых сообщений не сходится");
    return {};
}

QString EntryDamage(const ArchiveEntry& entry) {
    if (entry.digest.isEmpty())
        return QStringLiteral("запись без проверочной суммы: её байты не прошли проверку, когда "
                              "архив обновлялся");
    if (entry.digest != EntryDigest(entry.image, entry.voice))
        return QStringLiteral("байты записи изменены после её сохранения (проверочная сумма не "
                              "сходится)");
    return ImageBytesProblem(entry.kind, entry.image, entry.voice);
}

bool HoldsConfiguration(const ArchiveEntry& entry) {
    return entry.imageSize > 0 || !entry.image.isEmpty();
}

bool IsWellFormedId(const QString& id) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(id).hasMatch();
}

QByteArray WireImageBytes(const ConfigImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), kImageDeviceBytes);
}

QByteArray WireVoiceBytes(const VoiceTableBlock& voice) {
    return QByteArray(reinterpret_cast<const char*>(voice.data()), kVoiceUsedBytes);
}

void StampOrigin(ArchiveEntry& entry) {
    entry.programVersion = QStringLiteral(KAVEL_VERSION);
    entry.computer = QSysInfo::machineHostName();
    entry.login = qEnvironmentVariable("USER");
    if (entry.login.isEmpty())
        entry.login = qEnvironmentVariable("USERNAME"); // Windows
}

} // namespace kavel
