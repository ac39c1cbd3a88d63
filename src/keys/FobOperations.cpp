#include "FobOperations.h"

#include "KeyTable.h"

#include "link/CommandCodes.h"

namespace kavel {

bool StartFobLearning(Exchange& exchange, Host& host) {
    const ExchangeResult reply =
        exchange.Request(host, cmd::kKeeloqLearn, QByteArray(), kFobLearnPollLimit);
    if (!reply) {
        ReportExchangeFailure(host, reply.End(), kMsgFobLearnFailed);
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
        ReportExchangeFailure(host, reply.End(), kMsgFobEraseFailed);
        return false;
    }
    ClearFobRegion(image);
    for (FobSettings& fob : settings.fobs)
        fob = FobSettings{};
    return true;
}

} // namespace kavel
