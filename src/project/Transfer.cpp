/*
 * Moves the project between the PC and the controller over an Exchange. Image sections go item by
 * item, then the four voice parts. Each request runs through Step, which RunStep repeats as a
 * whole when no usable reply came. A reply counts only when it echoes the section and item, or the
 * part number. Reads fill copies and hand them over only after the last step, so a failed read
 * leaves image and voice untouched. Writes stop at the first failed step.
 */
#include "Transfer.h"

#include "image/Checksums.h"
#include "link/CommandCodes.h"

#include <algorithm>

namespace kavel {

namespace {

std::uint8_t At(const QByteArray& payload, int i) {
    return static_cast<std::uint8_t>(payload.at(i));
}

// The echo of a section step: the section number, and the item number for
// sections of more than one item.
bool SectionEchoed(const Frame& reply, const TransferSection& s, int item) {
    const QByteArray& p = reply.payload;
    // A single-item section may echo one byte, which is compared alone; a section of several items
    // needs two bytes, and the second must equal the item.
    if (p.size() < 2 && (p.isEmpty() || s.items > 1))
        return false;
    return At(p, 0) == s.number && (s.items == 1 || At(p, 1) == item);
}

QByteArray SectionRequest(const TransferSection& s, int item) {
    QByteArray payload(2, '\0');
    payload[0] = static_cast<char>(s.number);
    // Items count from 0, and a single-item section sends 0 in the item byte.
    payload[1] = static_cast<char>(s.items > 1 ? item : 0);
    return payload;
}

// One step of a transfer: a repeatable request, run again as a whole when
// its sends got no usable reply.
ExchangeResult Step(Exchange& exchange, Host& host, std::uint8_t command,
                    const QByteArray& payload) {
    return RunStep(exchange,
                   [&] { return exchange.Request(host, command, payload, kProjectPollLimit); });
}

// The four voice parts into voice, counting on from done.
bool ReadVoiceParts(Exchange& exchange, Host& host, VoiceTableBlock& voice, int& done, int total) {
    for (const VoicePart& part : kVoiceParts) {
        QByteArray request(2, '\0');
        request[0] = static_cast<char>(part.number);
        const ExchangeResult reply = Step(exchange, host, cmd::kReadVoicePart, request);
        // The reply must hold the echoed part number plus all part.size bytes: 211 for part 2 (210
        // bytes).
        if (!reply || reply->payload.size() < 1 + part.size ||
            At(reply->payload, 0) != part.number) {
            ReportExchangeFailure(host, reply.End(), kMsgReadBlockFailed);
            return false;
        }
        // The echoed number byte is skipped. For part 4 this copies the one check byte the
        // controller holds.
        std::copy_n(reply->payload.constData() + 1, part.size, voice.begin() + part.first);
        host.Progress(++done, total);
    }
    return true;
}

} // namespace

bool ReadVoiceTableFromDevice(Exchange& exchange, Host& host, VoiceTableBlock& voice) {
    // Works on a copy so that a failure leaves voice as it was; progress here counts to 4.
    VoiceTableBlock newVoice = voice;
    int done = 0;
    if (!ReadVoiceParts(exchange, host, newVoice, done, int(kVoiceParts.size())))
        return false;
    voice = newVoice;
    return true;
}

bool ReadProjectFromDevice(Exchange& exchange, Host& host, ConfigImage& image,
                           VoiceTableBlock& voice) {
    ConfigImage newImage = image;
    VoiceTableBlock newVoice = voice;
    // done runs on from the sections into the voice parts: after 49 section items they report 50
    // to 53 of 53.
    int done = 0;
    for (const TransferSection& s : kTransferSections) {
        for (int item = 0; item < s.items; ++item) {
            const ExchangeResult reply =
                Step(exchange, host, cmd::kReadSection, SectionRequest(s, item));
            // The item's bytes must all have come: a short reply would leave
            // stale bytes in the image.
            if (!reply || !SectionEchoed(*reply, s, item) ||
                reply->payload.size() < 2 + s.itemSize) {
                ReportExchangeFailure(host, reply.End(), kMsgReadBlockFailed);
                return false;
            }
            // The two echo bytes are skipped, and the rest lands at the item's place: first plus
            // item times itemSize.
            std::copy_n(reply->payload.constData() + 2, s.itemSize,
                        newImage.begin() + s.first + item * s.itemSize);
            host.Progress(++done, kProjectTransferSteps);
        }
    }
    if (!ReadVoiceParts(exchange, host, newVoice, done, kProjectTransferSteps))
        return false;
    image = newImage;
    voice = newVoice;
    return true;
}

bool WriteProjectToDevice(Exchange& exchange, Host& host, const ConfigImage& image,
                          const VoiceTableBlock& voice) {
    int done = 0;
    for (const TransferSection& s : kTransferSections) {
        host.AddLogLine(QStringLiteral("Загрузка блока %1").arg(s.number));
        for (int item = 0; item < s.items; ++item) {
            QByteArray payload = SectionRequest(s, item);
            // Section 11 is the image's transfer checksum byte. It is computed here over the bytes
            // before it instead of taken from the image.
            if (s.first == kImageChecksumOffset)
                payload.append(
                    static_cast<char>(TransferChecksum(image.data(), kImageChecksumOffset)));
            else
                payload.append(reinterpret_cast<const char*>(image.data()) + s.first +
                                   item * s.itemSize,
                               s.itemSize);
            const ExchangeResult reply = Step(exchange, host, cmd::kWriteSection, payload);
            // A write reply only has to echo the section and item; its length beyond that is not
            // checked.
            if (!reply || !SectionEchoed(*reply, s, item)) {
                ReportExchangeFailure(host, reply.End(), kMsgWriteBlockFailed);
                return false;
            }
            host.Progress(++done, kProjectTransferSteps);
        }
    }
    for (const VoicePart& part : kVoiceParts) {
        host.AddLogLine(QStringLiteral("Загрузка аудиоблока %1").arg(part.number));
        QByteArray payload(1, static_cast<char>(part.number));
        // Part 4 likewise carries a checksum computed over the voice bytes before it.
        if (part.first == kVoiceCheckByteOffset)
            payload.append(
                static_cast<char>(TransferChecksum(voice.data(), kVoiceCheckByteOffset)));
        else
            payload.append(reinterpret_cast<const char*>(voice.data()) + part.first, part.size);
        const ExchangeResult reply = Step(exchange, host, cmd::kWriteVoicePart, payload);
        // The reply must be non-empty and start with this part's number.
        if (!reply || reply->payload.isEmpty() || At(reply->payload, 0) != part.number) {
            ReportExchangeFailure(host, reply.End(), kMsgWriteBlockFailed);
            return false;
        }
        host.Progress(++done, kProjectTransferSteps);
    }
    return true;
}

} // namespace kavel
