#pragma once
// The device operations both front ends run, each written once: the window
// and kavelctl only choose how questions, progress and results are shown.
// Each is a DeviceStep body: it runs inside DeviceSession::Run, on whatever
// thread the session uses, and touches only what it is given.

#include "files/DeviceFiles.h"
#include "files/VoiceTable.h"
#include "firmware/FirmwareUpdate.h"
#include "image/ConfigImage.h"
#include "link/Exchange.h"
#include "monitor/Status.h"
#include "project/Compare.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kavel {

class DeviceArchive;
struct ArchiveEntry;
struct DeviceSettings;

// A controller answers a status request within a tick or two.
inline constexpr int kStatusPollLimit = 20;
inline const QString kMsgNoStatus = QStringLiteral("Устройство не ответило на запрос состояния");

// What a project read brings: the image and the voice table as they were
// given with the controller's bytes in place, and (when asked for) the list
// of the controller's files, so the voice names can be checked against it.
struct ProjectRead {
    ConfigImage image{};
    VoiceTableBlock voice{};
    bool withFiles = false;
    // Added on a line of its own to a message shown before the project
    // arrived: what the front end kept of its own (the window: the pages).
    QString unchangedNote;
    // Every section and voice part arrived: image and voice hold them.
    bool arrived = false;
    DeviceFileList files;
    // Where what arrived is archived as read (DeviceArchive.h); null: nowhere.
    DeviceArchive* archive = nullptr;
};

// Reads the project; then, with withFiles, the disk's list (a failed listing
// says so itself and fails the operation, but the project did arrive). What
// arrived is archived, the listing's fate aside.
bool ReadProject(Exchange& exchange, Host& host, ProjectRead& read);

// What a read cut off or cancelled leaves: the window's project as it was.
inline const QString kMsgProjectUnchanged = QStringLiteral("Проект на страницах не изменён.");
inline const QString kMsgReadCancelled =
    QStringLiteral("Чтение проекта из устройства отменено. Проект на страницах не изменён.");

// Writes the image (as BuildImage left it) and the voice table; without a
// voice table of its own, the controller's is read first and written back.
// With check, the configuration and the voice table are then read back and
// compared with what was sent: a controller that did not keep a value fails
// the write, with kMsgWriteNotKept and every difference (in check too).
//
// With an archive, the controller's configuration is first read and archived
// as it stands (unless its backupBeforeWrite is off); a backup that cannot be
// read stops the write before anything is sent. A write that went through is
// archived as "write" ("write verified" once the check passed); a check that
// failed archives what was read back, as "read". A failed or cancelled write
// archives nothing more than its backup.
struct WriteCheck {
    std::vector<Difference> differences; // sent on the left, read back on the right
    // The front end shows the differences itself (the window, with the
    // offer to write again): the operation only logs them.
    bool shownByFrontEnd = false;
};
bool WriteProject(Exchange& exchange, Host& host, const ConfigImage& image,
                  const std::optional<VoiceTableBlock>& voice, WriteCheck* check = nullptr,
                  DeviceArchive* archive = nullptr);
// Said after the read's own message when the backup before a write failed.
inline const QString kMsgBackupFailed = QStringLiteral(
    "%1: операция не начата, текущая конфигурация устройства не прочитана для архива. "
    "Резервную копию перед записью можно отключить.");

// Asked when the backup before a change could be kept nowhere (the reason
// was said just before), and said when the answer was no.
inline const QString kMsgBackupNotKept =
    QStringLiteral("%1: резервную копию конфигурации устройства не удалось сохранить ни в "
                   "архиве, ни в очереди на этом компьютере. Продолжить без резервной копии?");
inline const QString kMsgBackupNotKeptStopped =
    QStringLiteral("%1: операция не начата, резервная копия конфигурации устройства не "
                   "сохранена. Устройство не изменено.");
// The log line of a restore: the entry's short id, time and serial.
inline const QString kMsgRestoring =
    QStringLiteral("Восстановление из записи архива %1 от %2 (устройство %3)");

// Puts an archived configuration back: the backup as for a write, then the
// image and voice table (an entry without a voice table keeps the
// controller's), read back and compared; archived as "restore", naming the
// entry, once equal. An entry that holds no configuration or whose bytes
// cannot be vouched for (RestoreProblem) is refused before anything is read.
bool RestoreConfiguration(Exchange& exchange, Host& host, const ArchiveEntry& entry,
                          WriteCheck& check, DeviceArchive* archive);

// A firmware update (resume: going on with one that was cut off), with the
// backup before it as for a write. Once it succeeded, an entry "firmware
// update" keeps the configuration the backup read: the update does not touch
// it, and the restarting controller cannot be asked for it (with the backup
// off, the entry holds no bytes).
bool RunFirmwareUpdate(Exchange& exchange, Host& host, const FirmwareJob& job,
                       const FirmwareJournal& journal, bool resume, DeviceArchive* archive);

// EraseAllFobs; once the controller erased them, its configuration is read
// and archived as "fob erase". That read failing is a warning: the fobs
// are gone all the same.
bool EraseFobs(Exchange& exchange, Host& host, DeviceSettings& settings, ConfigImage& image,
               DeviceArchive* archive);
inline const QString kMsgVerifyingWrite =
    QStringLiteral("Проверка записи: проект читается из устройства и сравнивается с записанным");
// %1 the number of differences, then one line each.
inline const QString kMsgWriteNotKept =
    QStringLiteral("Проверка записи не пройдена: устройство сохранило не всё записанное "
                   "(различий: %1)");
// The message of a failed check: kMsgWriteNotKept and the first lines
// (DifferenceLine, the control's name with each).
QString WriteNotKeptMessage(const std::vector<Difference>& differences);
// The same for the installer at the window: the settings by their captions
// alone (NotKeptLine).
QString WriteNotKeptInWords(const std::vector<Difference>& differences);
// One setting the controller did not keep, in words:
// "Вход 3 / Название входа: записано «Склад», прочитано «IN3»".
QString NotKeptLine(const Difference& difference);

// Opens the controller's learning window and waits it out for the learned
// fob's slot; opened is called once the window is open (the front end says
// what to press).
std::optional<int> LearnFob(Exchange& exchange, Host& host, const std::function<void()>& opened);

// One status request and its decoded reply; kMsgNoStatus when none came.
std::optional<StatusRecord> ReadStatus(Exchange& exchange, Host& host);

} // namespace kavel
