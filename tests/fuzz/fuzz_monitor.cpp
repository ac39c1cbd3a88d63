// The status poll: status replies and the unasked frames (touch key read,
// DTMF digits, learned fob) reach the monitor both through its tick, where
// the status request's reply comes from the input (see FuzzLink.h), and as
// frames cut straight from the input. What the handlers get must be what
// the window can show.
//
// After the header: flags (bit 0 key wait, bit 1 learning window open, bit 2
// status requests paused), then steps: an odd byte is one tick, an even one
// a frame (code, counted payload) dispatched directly.
#include "FuzzLink.h"

#include "keys/KeyTable.h"
#include "monitor/Monitor.h"

#include <QLocale>

using namespace kavel;

namespace {

void CheckRecord(const StatusRecord& r) {
    for (const StatusRecord::Input& in : r.inputs) {
        KAVEL_FUZZ_CHECK(in.level >= 0 && in.level <= 255 * 255 + 255);
        KAVEL_FUZZ_CHECK(in.gauge >= 0 && in.gauge <= kLevelGaugeMax);
    }
    KAVEL_FUZZ_CHECK(r.signalGauge >= 0 && r.signalGauge <= kSignalGaugeMax);
    // Two digits a field, three for a value the controller should not send.
    KAVEL_FUZZ_CHECK(r.time.size() >= 8 && r.time.size() <= 11);
    KAVEL_FUZZ_CHECK(r.date.size() >= 8 && r.date.size() <= 11);
    KAVEL_FUZZ_CHECK(!r.stateText.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    fuzz::FuzzLink link(in);
    const std::uint8_t flagBits = in.Byte();
    MonitorFlags flags;
    flags.keyWait = (flagBits & 1) != 0;
    flags.fobLearnCountdown = (flagBits & 2) != 0 ? kFobLearnSeconds : 0;
    flags.statusPollPauses = (flagBits & 4) != 0 ? 1 : 0;

    DeviceSettings settings;
    Monitor::Handlers handlers;
    handlers.status = CheckRecord;
    handlers.keyRead = [&](const QByteArray& key) {
        KAVEL_FUZZ_CHECK(flags.keyWait && key.size() == 8);
        KAVEL_FUZZ_CHECK(!KeyCodeTextFromPayload(key).isEmpty());
    };
    handlers.fobLearned = [&](int slot) {
        KAVEL_FUZZ_CHECK(slot >= 1 && slot <= kFobCount);
        KAVEL_FUZZ_CHECK(flags.fobLearnCountdown == 0);
    };
    Monitor monitor(flags, handlers);

    while (!in.Empty()) {
        if ((in.Byte() & 1) != 0) {
            monitor.Tick(link.exchange, link.host);
            continue;
        }
        const std::uint8_t code = in.Byte();
        const Frame frame = test::MakeFrame(code, fuzz::FitPayload(in.Counted()));
        monitor.Dispatch(frame, link.host);
        if (const auto record = DecodeStatus(frame.payload, QLocale::c()))
            CheckRecord(*record);
        StoreLearnedFob(settings, LearnedFobSlot(frame.payload), QStringLiteral("fob"));
    }
    return 0;
}
