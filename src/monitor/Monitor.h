#pragma once
// The status poll: on each tick one short receive and the dispatch of what
// came (a status reply, a touch key read, DTMF digits, a learned fob), then
// the next status request. GUI-free, so the window and the command line
// share it; each shows what it decodes through its own handlers.

#include "Status.h"

#include "link/Exchange.h"

#include <QByteArray>

#include <functional>

namespace kavel {

inline constexpr int kStatusTickMs = 200;
inline constexpr int kStatusReceiveMs = 10;
inline constexpr int kFobLearnSeconds = 35;

// The slot a learned-fob frame names: payload byte 0 AND 0x0F when that is
// 1-7, else 0.
int LearnedFobSlot(const QByteArray& payload);

// "Данные DTMF = " and the digit byte in decimal.
QString DtmfLogLine(const QByteArray& payload);

// What steers the poll. The front end owns them (the add-key dialog pauses
// the poll and waits for a key, the learning window counts down); the
// monitor reads and updates them where they are.
struct MonitorFlags {
    // Open pauses of the status requests: a device operation awaiting its
    // replies, the add-key dialog waiting for a key. Taken and given back by
    // StatusPollPause (through the host), never set by hand; the tick still
    // receives and dispatches while paused.
    int statusPollPauses = 0;
    bool StatusPollingEnabled() const { return statusPollPauses == 0; }
    // A key held to the reader is wanted (the add-key dialog is open).
    bool keyWait = false;
    // Seconds left of the fob learning window; 0 when closed.
    int fobLearnCountdown = 0;
};

class Monitor {
public:
    struct Handlers {
        std::function<void(const StatusRecord&)> status;
        // The 8-byte payload of a key held to the reader, while one is awaited.
        std::function<void(const QByteArray& keyPayload)> keyRead;
        // The slot (1-7) of a fob learned while the learning window was open.
        std::function<void(int slot)> fobLearned;
    };

    Monitor(MonitorFlags& flags, Handlers handlers)
        : flags_(flags), handlers_(std::move(handlers)) {}

    // One tick of the poll, on an open exchange.
    void Tick(Exchange& exchange, Host& host);
    // A frame that came on its own or while an exchange waited for another.
    void Dispatch(const Frame& frame, Host& host);

private:
    MonitorFlags& flags_;
    Handlers handlers_;
};

} // namespace kavel
