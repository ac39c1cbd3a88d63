#include "DeviceFiles.h"

#include "FileCommands.h"

#include "common/ByteOrder.h"
#include "image/Encoding.h"
#include "link/CommandCodes.h"

namespace kavel {

namespace {

// Disk information: status, then total and free sectors, big-endian.
constexpr int kDiskInfoReplySize = 9;

QString FileSystemError() {
    return QString::fromUtf8(kMsgFileSystemError);
}

enum class Entry { Name, End, Bad };

// A directory entry: status, name length N, then at most N - 1 name bytes,
// ended early by a zero byte. An entry that claims no name bytes (N of 0 or
// 1) or whose first name byte is zero ends the listing, whatever follows:
// there is no file without a name. Bytes the entry claims must have come.
Entry ParseEntry(const FileReply& reply, QString* name) {
    const QByteArray& p = reply.payload;
    if (p.size() < 2)
        return Entry::Bad;
    const int claimed = reply.At(1) - 1;
    if (claimed <= 0)
        return Entry::End;
    if (p.size() < 3)
        return Entry::Bad;
    if (reply.At(2) == 0)
        return Entry::End;
    int length = 0;
    for (; length < claimed; ++length) {
        if (2 + length >= p.size())
            return Entry::Bad;
        if (reply.At(2 + length) == 0)
            break;
    }
    *name = FromCp1251(p.constData() + 2, length);
    return Entry::Name;
}

} // namespace

QString SectorsAsKb(std::int32_t sectors) {
    return QStringLiteral("%1 Kb").arg(qint64{sectors} * kSectorBytes / 1024);
}

namespace {

FileOutcome DiskInfoAttempt(Exchange& exchange, Host& host, DeviceFileList& list) {
    const FileReply reply =
        FileRequest(exchange, host, cmd::kFileSystemInfo, {}, kDiskInfoPollLimit);
    if (!reply.Ok() || reply.payload.size() < kDiskInfoReplySize)
        return FileFailure{reply, FileSystemError()};
    list.totalSectors = static_cast<std::int32_t>(GetBe32(reply.payload, 1));
    list.freeSectors = static_cast<std::int32_t>(GetBe32(reply.payload, 5));
    list.haveDiskInfo = true;
    return std::nullopt;
}

// The disk figures, then the root directory from its first entry.
FileOutcome ListingAttempt(Exchange& exchange, Host& host, DeviceFileList& list) {
    list.names.clear();
    if (FileOutcome failed = DiskInfoAttempt(exchange, host, list))
        return failed;
    const FileReply opened =
        FileRequest(exchange, host, cmd::kOpenDirectory, {}, kDirectoryPollLimit);
    if (!opened.Ok())
        return FileFailure{opened, FileSystemError()};
    for (int i = 0; i < kMaxListedFiles; ++i) {
        const FileReply reply =
            FileRequest(exchange, host, cmd::kReadDirectoryEntry, {}, kDirectoryPollLimit);
        QString name;
        const Entry entry = reply.Ok() ? ParseEntry(reply, &name) : Entry::Bad;
        if (entry == Entry::Bad)
            return FileFailure{reply, FileSystemError()};
        if (entry == Entry::End)
            break;
        list.names.append(name);
    }
    return std::nullopt;
}

} // namespace

bool ReadDiskInfo(Exchange& exchange, Host& host, DeviceFileList& list) {
    return ReportOutcome(
        host, RunSequence(exchange, host, [&] { return DiskInfoAttempt(exchange, host, list); }));
}

bool RefreshDeviceFiles(Exchange& exchange, Host& host, DeviceFileList& list) {
    // The directory is read entry by entry, each moving on: a lost reply
    // cannot be asked for again, only the whole listing.
    return ReportOutcome(
        host, RunSequence(exchange, host, [&] { return ListingAttempt(exchange, host, list); }));
}

bool FormatDisk(Exchange& exchange, Host& host, DeviceFileList& list) {
    if (!host.AskYesNo(QString::fromUtf8(kQuestionFormat)))
        return false;
    const FileReply reply =
        FileRequest(exchange, host, cmd::kCreateFileSystem, {}, kFormatPollLimit);
    if (reply.end == ExchangeEnd::PortLost || reply.end == ExchangeEnd::Cancelled) {
        ReportFileFailure(host, reply, QString());
        return false;
    }
    const bool formatted = reply.Ok();
    // The outcome goes to the log; a failure is a warning too, so the command
    // line, which keeps no log, still says it.
    if (formatted)
        host.AddLogLine(QString::fromUtf8(kLogFormatDone));
    else
        host.Warn(WithStatusCode(QString::fromUtf8(kLogFormatFailed), reply));
    list.names.clear();
    const bool listed = RefreshDeviceFiles(exchange, host, list);
    return formatted && listed;
}

} // namespace kavel
