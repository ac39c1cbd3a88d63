#include "Operations.h"

#include "DeviceArchive.h"

#include "keys/FobOperations.h"
#include "link/CommandCodes.h"
#include "project/Transfer.h"

#include <QStringList>

#include <algorithm>

namespace kavel {

namespace {

// Adds a note of its own to every message shown until the project arrived.
class UnchangedNoteHost final : public ForwardingHost {
public:
    UnchangedNoteHost(Host& host, const QString& note) : ForwardingHost(host), note_(note) {}
    void ShowMessage(const QString& text) override {
        ForwardingHost::ShowMessage(note_.isEmpty() ? text : text + QLatin1Char('\n') + note_);
    }

private:
    QString note_;
};

} // namespace

bool ReadProject(Exchange& exchange, Host& host, ProjectRead& read) {
    UnchangedNoteHost noted(host, read.unchangedNote);
    read.arrived = ReadProjectFromDevice(exchange, noted, read.image, read.voice);
    if (!read.arrived)
        return false;
    if (read.archive)
        read.archive->RecordRead(host, EntryKind::Read, read.image, read.voice);
    return !read.withFiles || RefreshDeviceFiles(exchange, host, read.files);
}

namespace {

// The most differences a message lists; the rest are counted.
constexpr int kDifferencesShown = 12;

} // namespace

namespace {

QString NotKept(const std::vector<Difference>& differences,
                QString (*line)(const Difference& difference)) {
    QStringList lines{kMsgWriteNotKept.arg(differences.size())};
    const int shown = std::min<int>(int(differences.size()), kDifferencesShown);
    for (int i = 0; i < shown; ++i)
        lines << line(differences[std::size_t(i)]);
    if (int(differences.size()) > shown)
        lines << QStringLiteral("... и ещё %1").arg(int(differences.size()) - shown);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString WriteNotKeptMessage(const std::vector<Difference>& differences) {
    return NotKept(differences, &DifferenceLine);
}

QString WriteNotKeptInWords(const std::vector<Difference>& differences) {
    return NotKept(differences, &NotKeptLine);
}

QString NotKeptLine(const Difference& d) {
    const QString where = d.pageTitle.isEmpty() ? d.caption
                          : d.caption.isEmpty()
                              ? d.pageTitle
                              : QStringLiteral("%1 / %2").arg(d.pageTitle, d.caption);
    return QStringLiteral("%1: записано «%2», прочитано «%3»").arg(where, d.left, d.right);
}

namespace {

// Messages of a read whose bytes only the archive wanted: warnings, so the
// operation it followed ends as it did.
class WarningHost final : public ForwardingHost {
public:
    using ForwardingHost::ForwardingHost;
    void ShowMessage(const QString& text) override { Warn(text); }
};

// The controller's configuration read and archived before a write; what
// stops it is said with what it stops (its own message, then the note). A
// backup kept nowhere, neither in the archive nor in its outbox, stops it
// too unless the installer says to go on without one.
bool Backup(Exchange& exchange, Host& host, DeviceArchive& archive, const QString& what,
            EntryKind kind, ConfigImage& image, VoiceTableBlock& voice) {
    UnchangedNoteHost noted(host, kMsgBackupFailed.arg(what));
    if (!ReadProjectFromDevice(exchange, noted, image, voice))
        return false;
    // What the controller held is no project file's.
    const QString projectFile = archive.ProjectFile();
    archive.SetProjectFile({});
    const QString id = archive.RecordRead(host, kind, image, voice);
    archive.SetProjectFile(projectFile);
    if (!id.isEmpty())
        return true;
    if (host.AskYesNo(kMsgBackupNotKept.arg(what)))
        return true;
    host.ShowMessage(kMsgBackupNotKeptStopped.arg(what));
    return false;
}

bool BackupWanted(const DeviceArchive* archive) {
    return archive && archive->BackupBeforeWrite();
}

// The write both a project's and a restore's go through; written is the
// kind a write that went through (and passed its check) is archived as.
bool WriteAndRecord(Exchange& exchange, Host& host, const ConfigImage& image,
                    const std::optional<VoiceTableBlock>& voice, WriteCheck* check,
                    DeviceArchive* archive, const QString& what, EntryKind written,
                    const QString& restoredFrom = {}) {
    VoiceTableBlock sent{};
    bool haveSent = false;
    if (BackupWanted(archive)) {
        ConfigImage held{}; // archived by the backup; the write needs only its voice table
        const EntryKind backup = written == EntryKind::Restore ? EntryKind::BackupBeforeRestore
                                                               : EntryKind::BackupBeforeWrite;
        if (!Backup(exchange, host, *archive, what, backup, held, sent))
            return false;
        haveSent = true; // the controller's table, kept unless one is given
    }
    if (voice)
        sent = *voice;
    else if (!haveSent && !ReadVoiceTableFromDevice(exchange, host, sent))
        return false;
    if (!WriteProjectToDevice(exchange, host, image, sent))
        return false;
    if (!check) {
        if (archive)
            archive->RecordWritten(host, written, image, sent, restoredFrom);
        return true;
    }
    host.AddLogLine(kMsgVerifyingWrite);
    // Bytes past those that travel stay as sent, so only what the controller
    // holds can differ.
    ConfigImage back = image;
    VoiceTableBlock backVoice = sent;
    if (!ReadProjectFromDevice(exchange, host, back, backVoice))
        return false;
    check->differences = CompareImages(image, back, &sent, &backVoice);
    if (check->differences.empty()) {
        if (archive)
            archive->RecordWritten(host,
                                   written == EntryKind::Write ? EntryKind::WriteVerified : written,
                                   image, sent, restoredFrom);
        return true;
    }
    // What the controller holds now, read whole: the one thing known for
    // sure, kept as the write that it did not keep.
    if (archive)
        archive->RecordRead(host, EntryKind::WriteNotKept, back, backVoice);
    for (const Difference& d : check->differences)
        host.AddLogLine(DifferenceLine(d));
    if (check->shownByFrontEnd)
        host.AddLogLine(kMsgWriteNotKept.arg(check->differences.size()));
    else
        host.ShowMessage(WriteNotKeptMessage(check->differences));
    return false;
}

} // namespace

bool WriteProject(Exchange& exchange, Host& host, const ConfigImage& image,
                  const std::optional<VoiceTableBlock>& voice, WriteCheck* check,
                  DeviceArchive* archive) {
    return WriteAndRecord(exchange, host, image, voice, check, archive,
                          QStringLiteral("Запись проекта"), EntryKind::Write);
}

bool RestoreConfiguration(Exchange& exchange, Host& host, const ArchiveEntry& entry,
                          WriteCheck& check, DeviceArchive* archive) {
    // Looked at again here, whoever asked: nothing unvouched reaches a controller.
    if (const std::optional<QString> problem = RestoreProblem(entry)) {
        host.ShowMessage(*problem);
        return false;
    }
    host.AddLogLine(
        kMsgRestoring.arg(entry.id.left(kShortIdLength), EntryTimeTextSeconds(entry),
                          entry.serial.isEmpty() ? QStringLiteral("не известно") : entry.serial));
    const std::optional<VoiceTableBlock> table =
        entry.voice.isEmpty() ? std::nullopt : std::optional(VoiceFromEntry(entry.voice));
    return WriteAndRecord(exchange, host, ImageFromEntry(entry.image), table, &check, archive,
                          QStringLiteral("Восстановление"), EntryKind::Restore, entry.id);
}

bool RunFirmwareUpdate(Exchange& exchange, Host& host, const FirmwareJob& job,
                       const FirmwareJournal& journal, bool resume, DeviceArchive* archive) {
    ConfigImage image{};
    VoiceTableBlock voice{};
    const bool backup = BackupWanted(archive);
    if (backup && !Backup(exchange, host, *archive, EntryKindCaption(EntryKind::FirmwareUpdate),
                          EntryKind::BackupBeforeFirmware, image, voice))
        return false;
    const bool updated = resume ? ResumeFirmware(exchange, host, job, journal)
                                : UpdateFirmware(exchange, host, job, journal);
    if (updated && archive) {
        if (backup)
            archive->RecordRead(host, EntryKind::FirmwareUpdate, image, voice);
        else
            archive->Record(host, EntryKind::FirmwareUpdate, {}, {});
    }
    return updated;
}

bool EraseFobs(Exchange& exchange, Host& host, DeviceSettings& settings, ConfigImage& image,
               DeviceArchive* archive) {
    if (!EraseAllFobs(exchange, host, settings, image))
        return false;
    if (!archive)
        return true;
    WarningHost quiet(host);
    ConfigImage after{};
    VoiceTableBlock afterVoice{};
    if (ReadProjectFromDevice(exchange, quiet, after, afterVoice))
        archive->RecordRead(host, EntryKind::FobErase, after, afterVoice);
    else if (!host.CancelRequested())
        host.Warn(QStringLiteral("Брелоки удалены, но конфигурация устройства после этого не "
                                 "прочитана и в архив не записана."));
    return true;
}

std::optional<int> LearnFob(Exchange& exchange, Host& host, const std::function<void()>& opened) {
    if (!StartFobLearning(exchange, host))
        return std::nullopt;
    if (opened)
        opened();
    return AwaitLearnedFob(exchange, host);
}

std::optional<StatusRecord> ReadStatus(Exchange& exchange, Host& host) {
    const ExchangeResult reply =
        exchange.Request(host, cmd::kStatus, QByteArray(), kStatusPollLimit);
    auto record = reply ? DecodeStatus(reply->payload) : std::nullopt;
    if (!record)
        ReportExchangeFailure(host, reply.End(), kMsgNoStatus);
    return record;
}

} // namespace kavel
