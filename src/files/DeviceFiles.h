#pragma once
// The controller's disk: its size and fill, the names of its files, and the
// format that empties it. The caller opens a DeviceOperation first; these
// functions only talk and report through the host.

#include "link/Exchange.h"
#include "link/Host.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace kavel {

inline constexpr int kSectorBytes = 512;
// A refresh lists at most this many names; the device may hold more.
inline constexpr int kMaxListedFiles = 251;

// Poll limits; a poll waits up to kPollWaitMs and then pauses kPollPauseMs.
// The disk figures are at hand at once: about 11 s. Listing the directory
// and formatting the whole disk are the slow commands: about 110 s.
inline constexpr int kDiskInfoPollLimit = 101;
inline constexpr int kDirectoryPollLimit = 1001;
inline constexpr int kFormatPollLimit = 1001;

inline constexpr char kMsgFileSystemError[] = "Ошибка файловой системы!";
inline constexpr char kQuestionFormat[] =
    "Все файлы на диске будут удалены! Продолжить выполнение операции?";
inline constexpr char kLogFormatDone[] = "ФС создана корректно";
inline constexpr char kLogFormatFailed[] = "Ошибка при создании ФС!";
// Labels of the two disk figures.
inline constexpr char kTotalLabel[] = "Полный объем:";
inline constexpr char kFreeLabel[] = "Свободно:";

// What the last refresh read from the device.
struct DeviceFileList {
    QStringList names; // in the controller's order, at most kMaxListedFiles
    std::int32_t totalSectors = 0;
    std::int32_t freeSectors = 0;
    bool haveDiskInfo = false; // false until a disk information reply came

    // In 64 bits: the device's figures can be anything, and a free count
    // below 0 or above the total must not overflow the difference.
    qint64 UsedSectors() const { return qint64{totalSectors} - freeSectors; }
};

// "1024 Kb": sectors in kilobytes, rounded down.
QString SectorsAsKb(std::int32_t sectors);

// Reads the disk figures into list (they stay as they were on failure).
// Failure shows "Ошибка файловой системы!" (with the status code when the
// device sent one), a lost port its own message, a cancel nothing.
bool ReadDiskInfo(Exchange& exchange, Host& host, DeviceFileList& list);

// Empties the names, reads the disk figures, then lists the root directory.
// Stops at the first failure, keeping what it read up to there.
bool RefreshDeviceFiles(Exchange& exchange, Host& host, DeviceFileList& list);

// Asks "Все файлы на диске будут удалены! ..." first and does nothing on No.
// Logs "ФС создана корректно", or warns "Ошибка при создании ФС!" with the
// status code; refreshes the list afterwards either way (not after a lost
// port or a cancel). True when the disk was formatted and listed.
bool FormatDisk(Exchange& exchange, Host& host, DeviceFileList& list);

} // namespace kavel
