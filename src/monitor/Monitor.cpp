/*
 * Runs one step of the status poll and routes each incoming frame, by its command, to the decoder
 * and handler that wants it. Tick receives briefly and dispatches what came. It then asks for the
 * next status only while no pause is held and no fob learning window is open. Dispatch reads and
 * updates the shared MonitorFlags to decide which frames count.
 */
#include "Monitor.h"

#include "image/DeviceSettings.h"
#include "link/CommandCodes.h"

namespace kavel {

namespace {
constexpr int kKeyPayloadBytes = 8;
} // namespace

int LearnedFobSlot(const QByteArray& payload) {
    if (payload.isEmpty())
        return 0;
    // Only the low four bits name the slot: 0x23 gives 3, while 0x20, or a value above kFobCount,
    // gives 0.
    const int slot = static_cast<std::uint8_t>(payload[0]) & 0x0F;
    return slot >= 1 && slot <= kFobCount ? slot : 0;
}

QString DtmfLogLine(const QByteArray& payload) {
    return QStringLiteral("Данные DTMF = ") +
           QString::number(payload.isEmpty() ? 0 : static_cast<std::uint8_t>(payload[0]));
}

bool Monitor::Tick(Exchange& exchange, Host& host) {
    if (std::optional<Frame> frame = exchange.ReceiveOnce(kStatusReceiveMs))
        Dispatch(*frame, host);
    // When the request is skipped, Tick reports true, since nothing was due.
    if (flags_.StatusPollingEnabled() && flags_.fobLearnCountdown == 0)
        return exchange.Send(cmd::kStatus, QByteArray());
    return true;
}

void Monitor::Dispatch(const Frame& frame, Host& host) {
    switch (frame.command) {
    case cmd::kStatus:
        if (const auto record = DecodeStatus(frame.payload); record && handlers_.status)
            handlers_.status(*record);
        return;
    case cmd::kTouchKeyRead:
        if (flags_.keyWait && frame.payload.size() >= kKeyPayloadBytes && handlers_.keyRead)
            handlers_.keyRead(frame.payload.left(kKeyPayloadBytes));
        return;
    case cmd::kDtmfData:
        if (!frame.payload.isEmpty())
            host.AddLogLine(DtmfLogLine(frame.payload));
        return;
    case cmd::kKeeloqLearned: {
        if (flags_.fobLearnCountdown == 0 || frame.payload.isEmpty())
            return;
        // The learning window closes on the first learned-fob frame, even when its slot is out of
        // range.
        flags_.fobLearnCountdown = 0;
        if (const int slot = LearnedFobSlot(frame.payload); slot != 0 && handlers_.fobLearned)
            handlers_.fobLearned(slot);
        return;
    }
    default:
        return;
    }
}

} // namespace kavel
