/*
 * Drives the controller's remote fobs through an Exchange: StartFobLearning sends the learn
 * request, AwaitLearnedFob then polls for the learned-fob frame until a deadline, and EraseAllFobs
 * asks the user before erasing all fobs. Every failure is reported to the Host and returns false
 * or nullopt.
 */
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

std::optional<int> AwaitLearnedFob(Exchange& exchange, Host& host, int seconds) {
    // The number of polls is seconds * 1000 / kStatusTickMs, rounded down; 0 seconds gives no poll
    // and the not-pressed message.
    const int ticks = seconds * 1000 / kStatusTickMs;
    for (int tick = 0; tick < ticks; ++tick) {
        // The pause comes only between polls and is shortened by the receive time, so each tick
        // lasts about kStatusTickMs.
        if (tick > 0) {
            exchange.GetPauser().Pause(kStatusTickMs - kStatusReceiveMs);
        }
        if (host.CancelRequested())
            return std::nullopt;
        const std::optional<Frame> frame = exchange.ReceiveOnce(kStatusReceiveMs);
        // No frame with the port still present is a quiet tick; only a lost port ends the wait.
        if (!frame && exchange.PortGone()) {
            ReportExchangeFailure(host, ExchangeEnd::PortLost, kMsgFobLearnFailed);
            return std::nullopt;
        }
        if (!frame || frame->command != cmd::kKeeloqLearned)
            continue;
        const int slot = LearnedFobSlot(frame->payload);
        // Slot 0 from LearnedFobSlot means the controller did not store the fob.
        if (slot == 0) {
            host.ShowMessage(kMsgFobLearnFailed);
            return std::nullopt;
        }
        return slot;
    }
    host.ShowMessage(kMsgFobNotPressed);
    return std::nullopt;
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
    // The local image and settings are cleared only after the controller confirms the erase.
    ClearFobRegion(image);
    for (FobSettings& fob : settings.fobs)
        fob = FobSettings{};
    return true;
}

} // namespace kavel
