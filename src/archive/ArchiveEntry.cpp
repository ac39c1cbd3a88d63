#include "ArchiveEntry.h"

#include "common/Version.h"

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

const std::array<KindNames, 8> kKinds{{
    {EntryKind::Read, "read", "Чтение"},
    {EntryKind::Write, "write", "Запись"},
    {EntryKind::WriteVerified, "write-verified", "Запись с проверкой"},
    {EntryKind::FirmwareUpdate, "firmware-update", "Обновление ПО"},
    {EntryKind::FobErase, "fob-erase", "Стирание брелоков"},
    {EntryKind::Restore, "restore", "Восстановление"},
    {EntryKind::Import, "import", "Импорт"},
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
