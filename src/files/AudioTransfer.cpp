#include "AudioTransfer.h"

#include "FileCommands.h"
#include "LocalFile.h"

#include "common/ByteOrder.h"
#include "image/Encoding.h"
#include "link/CommandCodes.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace kavel {

namespace {

QString MessageText(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Length byte and name, as the open, delete and file information requests
// carry it.
QByteArray NameField(const QString& name) {
    const QByteArray bytes = DeviceNameBytes(name);
    return static_cast<char>(bytes.size() & 0xFF) + bytes;
}

QByteArray OpenRequest(std::uint8_t mode, const QString& name) {
    return static_cast<char>(mode) + NameField(name);
}

// A cleanup step that failed after the operation had already failed: the
// user hears of it, but it does not replace the message that said why.
void ReportCleanup(Host& host, const FileReply& reply, const char* message) {
    if (reply.end == ExchangeEnd::PortLost)
        host.ShowMessage(MessageText(kMsgPortLost));
    else
        host.Warn(WithStatusCode(MessageText(message), reply));
}

// Closes the device file on a way out after a failure or a cancel. Nothing
// can be sent once the port is gone. True when the close was acknowledged;
// *answered says whether the device replied at all.
bool CloseAfterFailure(Exchange& exchange, Host& host, ExchangeEnd why, bool* answered) {
    *answered = false;
    if (why == ExchangeEnd::PortLost)
        return false;
    NoCancelHost steady(host);
    const FileReply closed = FileRequest(exchange, steady, cmd::kCloseFile, {}, kClosePollLimit);
    *answered = closed.end == ExchangeEnd::Replied;
    if (!closed.Ok())
        ReportCleanup(host, closed, kMsgCloseFileError);
    return closed.Ok();
}

// A failed or cancelled upload leaves a cut file (it replaced any old one of
// that name): close it and delete it, then list the disk again.
void AbandonUpload(Exchange& exchange, Host& host, const QString& name, ExchangeEnd why,
                   DeviceFileList& list) {
    bool answered = false;
    const bool closed = CloseAfterFailure(exchange, host, why, &answered);
    // A device that did not answer the close will not answer the delete;
    // waiting out its limit too would only keep the user longer.
    if (!answered)
        return;
    NoCancelHost steady(host);
    const FileReply deleted =
        FileRequest(exchange, steady, cmd::kDeleteFile, NameField(name) + '\0', kDeletePollLimit);
    if (!deleted.Ok()) {
        ReportCleanup(host, deleted, kMsgDeleteFileError);
        return;
    }
    if (closed)
        RefreshDeviceFiles(exchange, steady, list);
}

// File information: status, then the size in bytes, big-endian.
constexpr int kFileInfoReplySize = 5;

// The size of a device file, run again as a whole when its reply is lost.
FileOutcome FileSize(Exchange& exchange, Host& host, const QString& name, qint64* size) {
    return RunSequence(exchange, host, [&]() -> FileOutcome {
        const FileReply info =
            FileRequest(exchange, host, cmd::kFileInfo, NameField(name), kFileInfoPollLimit);
        if (!info.Ok() || info.payload.size() < kFileInfoReplySize)
            return FileFailure{info, MessageText(kMsgGetFileInfoError)};
        *size = GetBe32(info.payload, 1);
        return std::nullopt;
    });
}

// Before an attempt starts again: the file the last one may have left open
// is closed, whatever the controller says to that (it may have none open).
void CloseQuietly(Exchange& exchange, Host& host) {
    NoCancelHost steady(host);
    FileRequest(exchange, steady, cmd::kCloseFile, {}, kClosePollLimit);
}

// How an attempt of a transfer ended, and at which of its stages.
template <typename Stage> struct StagedOutcome {
    FileOutcome outcome;
    Stage stage{};
};

template <typename Stage> ExchangeEnd EndOf(const StagedOutcome<Stage>& attempt) {
    return EndOf(attempt.outcome);
}

FileFailure CancelledFailure() {
    return FileFailure{FileReply{ExchangeEnd::Cancelled, {}, {}}, {}};
}

// The start of an attempt: the file the last one may have left open is
// closed, the file opened in mode, and the controller given its settle time.
// Not cancellable: an open cut off mid-wait might still open the file, and
// the way out of an open file is the cleanup after the attempt.
FileReply OpenForAttempt(Exchange& exchange, Host& host, std::uint8_t mode, const QString& name,
                         int attempt) {
    if (attempt > 1)
        CloseQuietly(exchange, host);
    NoCancelHost steady(host);
    const FileReply opened =
        FileRequest(exchange, steady, cmd::kOpenFile, OpenRequest(mode, name), kOpenPollLimit);
    if (opened.Ok())
        exchange.GetPauser().Pause(kTransferSettleMs);
    return opened;
}

// Where an upload attempt stopped.
enum class UploadStage { Create, Write, Close, Check };
using UploadFailure = StagedOutcome<UploadStage>;

// One attempt of an upload: create (replacing any file of the name), write
// every block, close, and check the size the controller gives the file.
UploadFailure UploadAttempt(Exchange& exchange, Host& host, const QString& name,
                            const QByteArray& data, int attempt) {
    const FileReply created = OpenForAttempt(exchange, host, kOpenForWriting, name, attempt);
    if (!created.Ok())
        return {FileFailure{created, MessageText(kMsgCreateFileError)}, UploadStage::Create};
    NoCancelHost steady(host);

    const int total = static_cast<int>(data.size());
    host.Progress(0, total);
    for (int sent = 0, tries = 0; sent < total;) {
        if (host.CancelRequested())
            return {CancelledFailure(), UploadStage::Write};
        const int n = std::min(kUploadBlockSize, total - sent);
        // Count, data, and one trailing byte the frame length counts.
        QByteArray block(1, static_cast<char>(n));
        block.append(data.constData() + sent, n);
        block.append('\0');
        host.Progress(sent + n, total);
        const FileReply written =
            FileRequest(exchange, host, cmd::kWriteFileBlock, block, kWriteBlockPollLimit);
        if (written.Ok()) {
            sent += n;
            tries = 0;
            continue;
        }
        // An answer that came damaged: the block may have been written or not.
        // The size the controller gives the open file may tell which; when
        // it tells neither, the file starts again. (A controller whose size
        // lags behind the writes is caught by the size check after the
        // close.)
        qint64 now = -1;
        // Not after a silence: a controller that restarted has no file open.
        const bool damaged = exchange.ResendOn() && written.end == ExchangeEnd::TimedOut &&
                             exchange.AnsweredDamaged();
        if (damaged && ++tries < kStepAttempts && !FileSize(exchange, steady, name, &now)) {
            if (now == sent + n) {
                sent += n;
                tries = 0;
                continue;
            }
            if (now == sent)
                continue; // not written: the same block once more
        }
        return {FileFailure{written, MessageText(kMsgWriteFileError)}, UploadStage::Write};
    }

    exchange.GetPauser().Pause(kTransferSettleMs);
    const FileReply closed = FileRequest(exchange, steady, cmd::kCloseFile, {}, kClosePollLimit);
    if (!closed.Ok())
        return {FileFailure{closed, MessageText(kMsgCloseFileError)}, UploadStage::Close};
    // Only a file of the size sent counts as arrived.
    qint64 size = -1;
    if (FileOutcome failed = FileSize(exchange, steady, name, &size))
        return {std::move(failed), UploadStage::Check};
    if (size != data.size()) {
        // Not the controller's refusal: blocks went missing on the way.
        FileReply wrong{ExchangeEnd::TimedOut, {}, {}};
        return {FileFailure{wrong, QStringLiteral("Файл %1 на устройстве: %2 байт вместо %3")
                                       .arg(QuoteInput(name))
                                       .arg(size)
                                       .arg(data.size())},
                UploadStage::Check};
    }
    return {};
}

// Where a download attempt stopped.
enum class DownloadStage { Open, Read, Close };
using DownloadFailure = StagedOutcome<DownloadStage>;

// What the attempts of a download have read so far: the bytes, and the size
// of each block as the controller gave it.
struct HeldBlocks {
    QByteArray data;
    std::vector<int> sizes;
};

// The read request: one zero byte.
const QByteArray kReadRequest(1, '\0');

// The count of a read reply's block; -1 when the reply is no block (a
// refusal, or bytes it claims that did not come).
int BlockSize(const FileReply& block) {
    const int n = block.Ok() && block.payload.size() >= 2 ? block.At(1) : -1;
    return n >= 0 && block.payload.size() >= 2 + n ? n : -1;
}

// One attempt of a download: open for reading, read every block, close. The
// file has no seek: an attempt after one that lost a block reads again the
// blocks held to get back where it stopped. Their replies need not come
// whole (the controller moved on all the same), but one that does must
// match what was held.
DownloadFailure DownloadAttempt(Exchange& exchange, Host& host, const QString& name, qint64 size,
                                HeldBlocks& held, int attempt) {
    const FileReply opened = OpenForAttempt(exchange, host, kOpenForReading, name, attempt);
    if (!opened.Ok())
        return {FileFailure{opened, MessageText(kMsgCreateFileError)}, DownloadStage::Open};
    NoCancelHost steady(host);

    const int total = static_cast<int>(std::min<qint64>(size, INT_MAX));
    qsizetype offset = 0;
    for (const int heldSize : held.sizes) {
        if (host.CancelRequested())
            return {CancelledFailure(), DownloadStage::Read};
        const FileReply block =
            FileRequest(exchange, host, cmd::kReadFileBlock, kReadRequest, kReadBlockPollLimit);
        const bool answered = block.end == ExchangeEnd::Replied ||
                              (block.end == ExchangeEnd::TimedOut && !exchange.WentSilent());
        const int n = BlockSize(block);
        if (!answered || (block.end == ExchangeEnd::Replied &&
                          (n != heldSize || block.payload.mid(2, n) != held.data.mid(offset, n))))
            return {FileFailure{block, MessageText(kMsgReadFileError)}, DownloadStage::Read};
        offset += heldSize;
    }

    host.Progress(static_cast<int>(std::min<qint64>(held.data.size(), INT_MAX)), total);
    for (;;) {
        if (host.CancelRequested())
            return {CancelledFailure(), DownloadStage::Read};
        const FileReply block =
            FileRequest(exchange, host, cmd::kReadFileBlock, kReadRequest, kReadBlockPollLimit);
        const int n = BlockSize(block);
        // The file cannot grow past the size its information gave while it
        // is open for reading.
        if (n < 0 || held.data.size() + n > size)
            return {FileFailure{block, MessageText(kMsgReadFileError)}, DownloadStage::Read};
        if (n == 0)
            break;
        held.data.append(block.payload.constData() + 2, n);
        held.sizes.push_back(n);
        host.Progress(static_cast<int>(std::min<qint64>(held.data.size(), INT_MAX)), total);
    }
    // Nor can it end short of it: a block went missing on the way.
    if (held.data.size() != size) {
        held = {};
        return {
            FileFailure{FileReply{ExchangeEnd::TimedOut, {}, {}}, MessageText(kMsgReadFileError)},
            DownloadStage::Read};
    }

    const FileReply closed = FileRequest(exchange, steady, cmd::kCloseFile, {}, kClosePollLimit);
    if (!closed.Ok())
        return {FileFailure{closed, MessageText(kMsgCloseFileError)}, DownloadStage::Close};
    return {};
}

} // namespace

std::optional<QString> UploadNameProblem(const QString& name) {
    // Listed later on a terminal or in the window, such a name could move
    // the cursor or retitle the terminal; the voice table refuses them too.
    // A file already on the disk under such a name can still be read and
    // deleted.
    if (HasControls(name))
        return QStringLiteral("Имя файла %1 содержит управляющие символы: такой файл не "
                              "загружается в устройство")
            .arg(QuoteInput(name));
    return DeviceNameProblem(name);
}

std::optional<QString> DeviceNameProblem(const QString& name) {
    bool ok = true;
    const QByteArray bytes = ToCp1251(name, &ok);
    if (!ok)
        return QStringLiteral("Имя файла %1 %2")
            .arg(QuoteInput(name), QString::fromUtf8(kNotInCp1251));
    if (bytes.size() > kMaxDeviceNameLength)
        return QStringLiteral("Имя файла %1 длиннее %2 символов: устройство его не примет")
            .arg(QuoteInput(name))
            .arg(kMaxDeviceNameLength);
    return std::nullopt;
}

QString DeviceNameForUpload(const QString& localPath) {
    return QFileInfo(localPath).fileName();
}

QString LocalNameForDownload(const QString& deviceName) {
    const qsizetype slash = std::max(deviceName.lastIndexOf(QLatin1Char('/')),
                                     deviceName.lastIndexOf(QLatin1Char('\\')));
    QString name;
    for (const QChar c : deviceName.mid(slash + 1)) {
        // What no common file system takes in a name.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("<>:\"|?*").contains(c))
            continue;
        name.append(c);
    }
    name = name.trimmed();
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

bool UploadAudio(Exchange& exchange, Host& host, const QString& localPath, DeviceFileList& list) {
    const QString name = DeviceNameForUpload(localPath);
    if (const auto problem = UploadNameProblem(name)) {
        host.ShowMessage(*problem);
        return false;
    }
    QByteArray data;
    if (const auto error = ReadRegularFile(localPath, kMaxUploadBytes, &data)) {
        host.ShowMessage(*error);
        return false;
    }
    if (data.size() > kMaxUploadBytes) {
        host.ShowMessage(QStringLiteral("Файл %1 больше %2 байт: это не голосовое сообщение")
                             .arg(QuoteInput(localPath))
                             .arg(kMaxUploadBytes));
        return false;
    }

    // The file commands have no seek: a transfer that lost a reply can only
    // start again, and creating the file again replaces what was sent.
    const UploadFailure failed = RunSequence(exchange, host, [&, attempt = 0]() mutable {
        return UploadAttempt(exchange, host, name, data, ++attempt);
    });
    if (!failed.outcome)
        return RefreshDeviceFiles(exchange, host, list);
    const FileReply& reply = failed.outcome->reply;
    ReportOutcome(host, failed.outcome);
    switch (failed.stage) {
    case UploadStage::Create:
        // Refused: nothing was opened. A create whose answer the line took
        // may have replaced the file with an empty one: that goes too.
        if (reply.end == ExchangeEnd::Replied)
            break;
        [[fallthrough]];
    case UploadStage::Write:
        AbandonUpload(exchange, host, name, reply.end, list);
        break;
    case UploadStage::Close:
    case UploadStage::Check: {
        // Without the close the last blocks may never have reached the disk;
        // a file of the wrong size is no voice message either.
        // Not after the controller went silent: it would not answer.
        if (reply.end != ExchangeEnd::Replied &&
            (reply.end != ExchangeEnd::TimedOut || exchange.WentSilent()))
            break;
        NoCancelHost steady(host);
        const FileReply deleted = FileRequest(exchange, steady, cmd::kDeleteFile,
                                              NameField(name) + '\0', kDeletePollLimit);
        if (!deleted.Ok())
            ReportCleanup(host, deleted, kMsgDeleteFileError);
        break;
    }
    }
    return false;
}

bool UploadAudioFiles(Exchange& exchange, Host& host, const QStringList& localPaths,
                      DeviceFileList& list, const std::function<void(const QString&)>& sending) {
    // One bad name or missing file among several must not leave the first
    // ones sent.
    for (const QString& path : localPaths) {
        QByteArray first;
        std::optional<QString> problem = UploadNameProblem(DeviceNameForUpload(path));
        if (!problem)
            problem = ReadRegularFile(path, 0, &first);
        if (problem) {
            host.ShowMessage(*problem);
            return false;
        }
    }
    for (const QString& path : localPaths) {
        if (sending)
            sending(DeviceNameForUpload(path));
        const bool sent = UploadAudio(exchange, host, path, list);
        // A failed upload deleted its cut file: none is left incomplete.
        if (sending)
            sending(QString());
        if (!sent)
            return false;
    }
    return RefreshDeviceFiles(exchange, host, list);
}

bool DownloadAudio(Exchange& exchange, Host& host, const QString& deviceName,
                   const QString& localPath, DeviceFileList& list) {
    if (const auto problem = DeviceNameProblem(deviceName)) {
        host.ShowMessage(*problem);
        return false;
    }
    qint64 size = 0;
    if (!ReportOutcome(host, FileSize(exchange, host, deviceName, &size)))
        return false;
    // Reading moves on block by block: a lost reply can only start the file
    // again from its open. An attempt that read new blocks before it lost
    // one does not count: the next gets further.
    AliveCheckScope checks(exchange);
    HeldBlocks held;
    DownloadFailure failed;
    for (int fruitless = 1;; ++fruitless) {
        const qsizetype before = held.data.size();
        failed = DownloadAttempt(exchange, host, deviceName, size, held, fruitless);
        if (!WorthAnotherAttempt(exchange, failed) || host.CancelRequested())
            break;
        if (held.data.size() > before)
            fruitless = 1;
        if (fruitless >= kDownloadAttemptsWithoutProgress)
            break;
        host.Restarting(fruitless + 1, kDownloadAttemptsWithoutProgress);
    }
    const QByteArray& data = held.data;
    if (failed.outcome) {
        ReportOutcome(host, failed.outcome);
        if (failed.stage == DownloadStage::Read) {
            bool answered = false;
            CloseAfterFailure(exchange, host, failed.outcome->reply.end, &answered);
        }
        return false;
    }
    if (const auto error = SaveFileWhole(localPath, data)) {
        host.ShowMessage(*error);
        return false;
    }
    // The file is whole on the disk; a listing that fails said so itself,
    // and ends a run of uploads there: its failure is the one reported.
    return RefreshDeviceFiles(exchange, host, list);
}

bool DeleteAudio(Exchange& exchange, Host& host, const QString& deviceName, DeviceFileList& list) {
    if (const auto problem = DeviceNameProblem(deviceName)) {
        host.ShowMessage(*problem);
        return false;
    }
    // Length, name, and a zero byte the frame length counts.
    const FileReply deleted = FileRequest(exchange, host, cmd::kDeleteFile,
                                          NameField(deviceName) + '\0', kDeletePollLimit);
    if (!deleted.Ok()) {
        ReportFileFailure(host, deleted, MessageText(kMsgDeleteFileError));
        return false;
    }
    // The file is whole on the disk; a listing that fails said so itself,
    // and ends a run of uploads there: its failure is the one reported.
    return RefreshDeviceFiles(exchange, host, list);
}

} // namespace kavel
