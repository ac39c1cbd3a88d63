#pragma once
// The status poll: on each tick one short receive and the dispatch of what
// came (a status reply, a touch key read, DTMF digits, a learned fob), then
// the next status request. GUI-free: the device session (session/DeviceSession.h)
// holds the monitor in both front ends. It ticks it while no operation runs
// (the window asks for a tick every kStatusTickMs; the command line never
// does), and hands it, as the exchange's other-frame sink, every frame of
// another code that arrives while an operation waits, so the command line
// gets the unasked frames too. Each front end shows what is decoded through
// the handlers it gives the session.

#include "Status.h"

#include "link/Exchange.h"

#include <QByteArray>

#include <functional>

namespace kavel {

// The status poll's period (the window's tick; also the beat of the wait for
// a learned fob and of repeated status requests on the command line), and
// how long each tick's receive waits for a frame.
inline constexpr int kStatusTickMs = 200;
inline constexpr int kStatusReceiveMs = 10;
// How long the controller's learning window stays open for a fob's ALARM
// button once it acknowledged the learn command.
inline constexpr int kFobLearnSeconds = 35;

// The slot a learned-fob frame names: payload byte 0 AND 0x0F when that is
// 1-7, else 0.
int LearnedFobSlot(const QByteArray& payload);

// "Данные DTMF = " and the digit byte in decimal.
QString DtmfLogLine(const QByteArray& payload);

// What steers the poll, held once, by the device session
// (DeviceSession::Flags). The window asks the session's thread for a change
// (SessionThread::SetKeyWait, PauseStatusPoll) and is told the result as a
// value; the monitor reads and updates them where they are.
struct MonitorFlags {
    // Open pauses of the status requests: a device operation awaiting its
    // replies, the add-key dialog waiting for a key. Taken and given back
    // through the host (DeviceOperation, StatusPollPause), so every way out
    // gives its pause back; the tick still receives and dispatches while
    // paused.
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

    // One tick of the poll, on an open exchange (DeviceSession::Tick).
    // False when a status request was due and the port did not take it.
    bool Tick(Exchange& exchange, Host& host);
    // A frame that came on its own (from Tick) or while an exchange waited
    // for another (the session's other-frame sink).
    void Dispatch(const Frame& frame, Host& host);

private:
    MonitorFlags& flags_;
    Handlers handlers_;
};

} // namespace kavel
