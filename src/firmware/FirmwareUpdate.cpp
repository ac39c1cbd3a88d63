#include "FirmwareUpdate.h"

#include "common/ByteOrder.h"
#include "files/LocalFile.h"
#include "link/CommandCodes.h"

#include <QFileInfo>

#include <algorithm>

namespace kavel {

namespace {

QString PageMessage(const char* text, int page) {
    return QString::fromUtf8(text).arg(page);
}

// Part number, then the page number, high byte first.
QByteArray PartHeader(int part, int page) {
    QByteArray header;
    header.append(static_cast<char>(part));
    AppendBe16(header, static_cast<std::uint16_t>(page));
    return header;
}

int PartOffset(int part) {
    int offset = 0;
    for (int i = 0; i < part; ++i)
        offset += kFirmwarePartSizes[static_cast<std::size_t>(i)];
    return offset;
}

constexpr int kParts = static_cast<int>(kFirmwarePartSizes.size());

// Reports a page step that ended without its reply.
void ReportPageFailure(Host& host, ExchangeEnd end, const char* noReply, int page) {
    if (end == ExchangeEnd::Cancelled)
        host.AddLogLine(QString::fromUtf8(kLogUpdateCancelled));
    ReportExchangeFailure(host, end, PageMessage(noReply, page));
}

// Writes the page and reads it back; false (the user told why) when either
// failed or the page came back different.
bool WriteVerified(Exchange& exchange, Host& host, int page, const QByteArray& data) {
    const int count = static_cast<int>(data.size());
    QByteArray back;
    const char* noReply = kMsgPageWriteNoReply;
    // Writing a page and reading it back can be done again as a whole.
    const ExchangeEnd end = RunStep(exchange, [&] {
        noReply = kMsgPageWriteNoReply;
        const ExchangeEnd written = WritePage(exchange, host, page, data, count);
        if (written != ExchangeEnd::Replied)
            return written;
        noReply = kMsgPageReadNoReply;
        return ReadPage(exchange, host, page, &back, count);
    });
    if (end != ExchangeEnd::Replied) {
        ReportPageFailure(host, end, noReply, page);
        return false;
    }
    if (back != data) {
        host.ShowMessage(PageMessage(kMsgPageMismatch, page));
        return false;
    }
    return true;
}

} // namespace

std::optional<FirmwareFile> LoadFirmwareFile(const QString& path, Host& host) {
    QByteArray bytes;
    if (const auto error = ReadRegularFile(path, kFirmwareMaxFileSize, &bytes)) {
        host.ShowMessage(*error);
        return std::nullopt;
    }
    const QFileInfo info(path);
    host.AddLogLine(QStringLiteral("Открыт файл ") + info.absoluteFilePath());
    host.AddLogLine(QStringLiteral("Размер файла ") + QString::number(info.size()));
    FirmwareCheck check = CheckFirmwareFile(bytes);
    if (!check.file) {
        host.ShowMessage(FirmwareProblemMessage(path, check.problem));
        return std::nullopt;
    }
    return std::move(check.file);
}

ExchangeEnd WritePage(Exchange& exchange, Host& host, int page, const QByteArray& data, int count) {
    QByteArray bytes(kFirmwarePageSize, '\0');
    const int n = std::clamp(std::min(count, static_cast<int>(data.size())), 0, kFirmwarePageData);
    bytes.replace(0, n, data.left(n));
    for (int part = 0; part < kParts; ++part) {
        const bool last = part == kParts - 1;
        QByteArray payload = PartHeader(part, page);
        payload.insert(1, static_cast<char>(last ? 1 : 0));
        payload.append(bytes.mid(PartOffset(part), kFirmwarePartSizes[std::size_t(part)]));
        const ExchangeResult reply =
            exchange.Request(host, cmd::kFirmwareWrite, payload, kPagePollLimit);
        if (!reply)
            return reply.End();
    }
    return ExchangeEnd::Replied;
}

ExchangeEnd ReadPage(Exchange& exchange, Host& host, int page, QByteArray* dest, int count) {
    QByteArray bytes;
    for (int part = 0; part < kParts; ++part) {
        const ExchangeResult reply = exchange.Request(
            host, cmd::kFirmwareRead, PartHeader(part, page), kPagePollLimit, kPageReadWaitMs);
        if (!reply)
            return reply.End();
        const int size = kFirmwarePartSizes[std::size_t(part)];
        bytes.append(reply->payload.left(size));
        // A short part: what follows would land in the wrong place.
        if (reply->payload.size() < size)
            break;
    }
    *dest = bytes.left(std::clamp(count, 0, kFirmwarePageSize));
    return ExchangeEnd::Replied;
}

bool SendFirmware(Exchange& exchange, Host& host, const QByteArray& body) {
    const int pages = FirmwareBodyPages(body.size());
    host.Progress(0, pages);
    // Any earlier marker goes first, so a cut-off update never looks complete.
    if (const ExchangeEnd end = RunStep(exchange,
                                        [&] {
                                            return WritePage(exchange, host, 0,
                                                             QByteArray(kFirmwareMarkerSize, '\0'),
                                                             kFirmwareMarkerSize);
                                        });
        end != ExchangeEnd::Replied) {
        ReportPageFailure(host, end, kMsgPageWriteNoReply, 0);
        return false;
    }
    for (int page = 1; page <= pages; ++page) {
        if (host.CancelRequested()) {
            host.AddLogLine(QString::fromUtf8(kLogUpdateCancelled));
            return false;
        }
        // The last page's data is padded with zeros, as the device reads it back.
        QByteArray data = body.mid(qsizetype(page - 1) * kFirmwarePageData, kFirmwarePageData);
        data.append(QByteArray(kFirmwarePageData - data.size(), '\0'));
        if (!WriteVerified(exchange, host, page, data))
            return false;
        host.Progress(page, pages);
    }
    const auto marker = FirmwareMarker(body.size());
    // Read back too: a marker the loader refuses would start nothing, and the
    // user must not be told it went well.
    if (!WriteVerified(exchange, host, 0,
                       QByteArray(reinterpret_cast<const char*>(marker.data()), marker.size())))
        return false;
    if (!exchange.Send(cmd::kFirmwareStart, {})) {
        ReportExchangeFailure(host, ExchangeEnd::PortLost, {});
        return false;
    }
    host.AddLogLine(QString::fromUtf8(kLogUpdateStarted));
    return true;
}

bool UpdateFirmware(Exchange& exchange, Host& host, const FirmwareFile& file) {
    const bool done = SendFirmware(exchange, host, FirmwareBody(file.image));
    host.AddLogLine(QStringLiteral("Файл закрыт"));
    return done;
}

} // namespace kavel
