/*
 * Turns an exchange's result into a FileReply whose first payload byte is the status, and gives
 * each file-system step one way to report failure: WithStatusCode builds the text,
 * ReportFileFailure shows it, and ReportOutcome shows what an attempt kept.
 */
#include "FileCommands.h"

#include "image/Encoding.h"

namespace kavel {

FileReply FileRequest(Exchange& exchange, Host& host, std::uint8_t command,
                      const QByteArray& payload, int pollLimit) {
    const ExchangeResult result = exchange.Request(host, command, payload, pollLimit);
    FileReply reply;
    reply.end = result.End();
    if (result) {
        reply.payload = result->payload;
        // An empty payload leaves status unset, so Ok() is false even though a reply came.
        if (!reply.payload.isEmpty())
            reply.status = reply.At(0);
    }
    return reply;
}

QString WithStatusCode(const QString& message, const FileReply& reply) {
    // Status 0 is success and is left off: status 5 gives "WriteFile error!5".
    if (reply.end == ExchangeEnd::Replied && reply.status && *reply.status != 0)
        return message + QString::number(*reply.status);
    return message;
}

void ReportFileFailure(Host& host, const FileReply& reply, const QString& message) {
    ReportExchangeFailure(host, reply.end, WithStatusCode(message, reply));
}

bool ReportOutcome(Host& host, const FileOutcome& outcome) {
    if (outcome)
        ReportFileFailure(host, outcome->reply, outcome->message);
    return !outcome;
}

QByteArray DeviceNameBytes(const QString& name) {
    return ToCp1251(name);
}

} // namespace kavel
