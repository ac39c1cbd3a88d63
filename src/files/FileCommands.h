#pragma once
// What every file-system step shares: a reply whose first byte is a status,
// names that travel with a one-byte length, and one way of saying why a step
// failed. Used by the disk refresh and format and by the audio transfers.

#include "link/Exchange.h"
#include "link/Host.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kavel {

// A file-system reply: how the exchange ended and, when a reply came, its
// status byte and payload. A reply without even a status byte has none.
struct FileReply {
    ExchangeEnd end = ExchangeEnd::TimedOut;
    std::optional<std::uint8_t> status;
    QByteArray payload;

    bool Ok() const { return end == ExchangeEnd::Replied && status == 0; }
    // The byte at i, which the caller has checked lies within the payload.
    std::uint8_t At(int i) const { return static_cast<std::uint8_t>(payload.at(i)); }
};

FileReply FileRequest(Exchange& exchange, Host& host, std::uint8_t command,
                      const QByteArray& payload, int pollLimit);

// Why one attempt of a file-system sequence failed, kept to be told once the
// sequence gives up: an attempt that may be run again tells nothing.
struct FileFailure {
    FileReply reply;
    QString message;
};
// How an attempt ended: nothing when it did all it had to.
using FileOutcome = std::optional<FileFailure>;

// What RunSequence asks of an attempt: TimedOut only for a reason of the
// line (no reply, a damaged one), which is worth another attempt; a refusal
// or a wrong reply ends as Replied and is told at once.
inline ExchangeEnd EndOf(const FileOutcome& outcome) {
    return outcome ? outcome->reply.end : ExchangeEnd::Replied;
}

// Shows why a step failed: nothing for a cancel (the user asked for it), the
// lost-port message for a lost port, else the message, followed directly by
// the status code when the reply carried a non-zero one.
void ReportFileFailure(Host& host, const FileReply& reply, const QString& message);
// The message with the reply's status code appended, when it has one.
QString WithStatusCode(const QString& message, const FileReply& reply);
// Shows the failure an outcome holds; true when it holds none.
bool ReportOutcome(Host& host, const FileOutcome& outcome);

// A device name in code page 1251, as it travels.
QByteArray DeviceNameBytes(const QString& name);

// Host that forwards everything but never cancels: the steps that close and
// remove a half-written device file must run to their end even after the
// user cancelled, or the disk would keep the cut file.
class NoCancelHost final : public ForwardingHost {
public:
    using ForwardingHost::ForwardingHost;
    bool CancelRequested() override { return false; }
};

} // namespace kavel
