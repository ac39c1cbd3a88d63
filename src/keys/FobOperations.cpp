#include "FobOperations.h"

#include "KeyTable.h"

#include "link/CommandCodes.h"

namespace kavel {

namespace {

void ReportFailure(Host& host, const ExchangeResult& reply, const QString& message) {
    if (reply.End() == ExchangeEnd::Cancelled)
        return;
    host.ShowMessage(reply.End() == ExchangeEnd::PortLost ? QString::fromUtf8(kMsgPortLost)
                                                          : message);
}

} // namespace

bool StartFobLearning(Exchange& exchange, Host& host) {
    const ExchangeResult reply =
        exchange.Request(host, cmd::kKeeloqLearn, QByteArray(), kFobLearnPollLimit);
    if (!reply) {
        ReportFailure(host, reply, kMsgFobLearnFailed);
        return false;
    }
    return true;
}

bool EraseAllFobs(Exchange& exchange, Host& host, DeviceSettings& settings, ConfigImage& image) {
    if (!host.AskYesNo(kQuestionEraseFobs))
        return false;
    const ExchangeResult reply =
        exchange.Request(host, cmd::kKeeloqDeleteAll, QByteArray(), kFobErasePollLimit);
    if (!reply) {
        ReportFailure(host, reply, kMsgFobEraseFailed);
        return false;
    }
    ClearFobRegion(image);
    for (FobSettings& fob : settings.fobs)
        fob = FobSettings{};
    return true;
}

} // namespace kavel
