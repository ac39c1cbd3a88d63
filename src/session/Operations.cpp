#include "Operations.h"

#include "keys/FobOperations.h"
#include "link/CommandCodes.h"
#include "project/Transfer.h"

namespace kavel {

bool ReadProject(Exchange& exchange, Host& host, ProjectRead& read) {
    read.arrived = ReadProjectFromDevice(exchange, host, read.image, read.voice);
    if (!read.arrived)
        return false;
    return !read.withFiles || RefreshDeviceFiles(exchange, host, read.files);
}

bool WriteProject(Exchange& exchange, Host& host, const ConfigImage& image,
                  const std::optional<VoiceTableBlock>& voice) {
    if (voice)
        return WriteProjectToDevice(exchange, host, image, *voice);
    VoiceTableBlock own{};
    return ReadVoiceTableFromDevice(exchange, host, own) &&
           WriteProjectToDevice(exchange, host, image, own);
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
