#pragma once
// Moving audio files between the PC and the controller's disk: upload,
// download and delete. The caller opens a DeviceOperation first (and, for a
// delete, shows the name it is about to delete); these functions only talk
// and report through the host. The front end shows "Операция завершена
// успешно" when they return true.

#include "DeviceFiles.h"

#include "link/Exchange.h"
#include "link/Host.h"

#include <QString>

#include <QStringList>
#include <functional>

#include <optional>

namespace kavel {

// The most bytes the controller takes in one file request: the data of a
// block, or an open request's mode, name length and name together.
inline constexpr int kFileRequestBytes = 200;
// Data bytes of one write request.
inline constexpr int kUploadBlockSize = kFileRequestBytes;
// The open request's mode and name length come before the name.
inline constexpr int kMaxDeviceNameLength = kFileRequestBytes - 2;
// An upload is read whole before anything is sent; at 9600 baud this is
// hours of transfer, far beyond any voice message.
inline constexpr qint64 kMaxUploadBytes = 16 * 1024 * 1024;
// The device settles this long after a file is opened and before the close.
inline constexpr int kTransferSettleMs = 200;

// Poll limits; a poll waits up to kPollWaitMs and then pauses kPollPauseMs.
// Opening, reading, closing, deleting and the file information may wait on
// the controller's disk: about 110 s each before it counts as gone.
inline constexpr int kOpenPollLimit = 1000;
inline constexpr int kReadBlockPollLimit = 1000;
inline constexpr int kClosePollLimit = 1000;
inline constexpr int kDeletePollLimit = 1000;
inline constexpr int kFileInfoPollLimit = 1000;
// A written block goes into the open file at once: about 11 s, so a
// controller that went away stops an upload of many blocks soon.
inline constexpr int kWriteBlockPollLimit = 101;

// A download that lost a block opens the file again and reads on from
// there; it gives up after this many attempts in a row that read no new
// block. A 200-byte block's answer is damaged on its way about one time in
// five at a bit error rate of 1e-4: with three tries, one of the 30 blocks
// of a voice message would fail all of them in about one download in four;
// with six, in about one in seven hundred.
inline constexpr int kDownloadAttemptsWithoutProgress = 6;

// Open modes.
inline constexpr std::uint8_t kOpenForWriting = 11; // creates or replaces
inline constexpr std::uint8_t kOpenForReading = 1;

inline constexpr char kMsgCreateFileError[] = "CreateFile error!";
inline constexpr char kMsgWriteFileError[] = "WriteFile error!";
inline constexpr char kMsgReadFileError[] = "ReadFile error!";
inline constexpr char kMsgCloseFileError[] = "CloseFile error!";
inline constexpr char kMsgDeleteFileError[] = "DeleteFile error!";
inline constexpr char kMsgGetFileInfoError[] = "GetFileInfo error!";

// Why a name cannot travel to the device (too long, or a character code page
// 1251 lacks); nullopt when it can.
std::optional<QString> DeviceNameProblem(const QString& name);
// The same for a name to upload under, which also may hold no control
// characters.
std::optional<QString> UploadNameProblem(const QString& name);

// The name a local file gets on the device: its own name without the folder.
QString DeviceNameForUpload(const QString& localPath);

// The local file name proposed for saving a device file: the device name
// without any folder part and without characters a file name cannot hold.
// Empty when nothing usable remains.
QString LocalNameForDownload(const QString& deviceName);

// Uploads one local file under its own name, replacing a device file of that
// name, then refreshes list. An attempt that loses a reply on the line starts
// again from the create (RunSequence); a refusal is told at once. A failed or
// cancelled upload closes and deletes the half-written device file, so the
// disk never keeps a cut voice message. True when the whole file arrived, was
// closed and has the size sent (file information), and the disk was listed.
bool UploadAudio(Exchange& exchange, Host& host, const QString& localPath, DeviceFileList& list);

// Uploads the files in the order given, stopping at the first failure (the
// files sent before stay), then refreshes list once more. Every name is
// checked before anything is sent. sending is told the device name of the
// file about to be sent, and an empty name once it is whole or deleted.
bool UploadAudioFiles(Exchange& exchange, Host& host, const QStringList& localPaths,
                      DeviceFileList& list,
                      const std::function<void(const QString& deviceName)>& sending = {});

// Reads a device file whole, closes it, and only then saves it to localPath
// (replacing it whole or not at all), then refreshes list. An attempt that
// loses a reply on the line starts again from the open.
bool DownloadAudio(Exchange& exchange, Host& host, const QString& deviceName,
                   const QString& localPath, DeviceFileList& list);

// Deletes a device file, then refreshes list.
bool DeleteAudio(Exchange& exchange, Host& host, const QString& deviceName, DeviceFileList& list);

} // namespace kavel
