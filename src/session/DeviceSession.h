#pragma once
// One controller's session as both front ends run it: the link, the monitor
// that takes the frames the controller sends unasked, one device operation at
// a time, and how each operation ended. Used from one thread; the window runs
// it on a thread of its own (SessionThread.h), the command line inline.
//
//   DeviceSession session(MakeFramePort, pauser);
//   if (!session.Connect(port, host)) return;
//   Outcome end = session.Run(host, [&](Exchange& ex, Host& h) { return ...; });

#include "link/Connection.h"
#include "link/Exchange.h"
#include "link/Host.h"
#include "link/PortFactory.h"
#include "monitor/Monitor.h"

#include <QString>

#include <functional>

namespace kavel {

// How a device operation ended. One outcome per operation: the front end
// shows its success message only for Done.
enum class Outcome {
    Done,      // the step succeeded and showed no message
    Failed,    // the step failed, or showed a message (its failure, already said)
    Cancelled, // the user asked to stop; nothing more is said
    Refused,   // it never ran: not connected, or another operation runs (said why)
};

// Said when the status poll could not send its request on a port that is
// still open.
inline constexpr char kMsgStatusNotSent[] =
    "Запрос состояния не отправлен: порт не принимает данные";

// What a device operation does between its guard's opening and closing:
// true when it succeeded. It talks only through the exchange and the host.
using DeviceStep = std::function<bool(Exchange& exchange, Host& host)>;

class DeviceSession {
public:
    explicit DeviceSession(PortFactory makePort, Pauser& pauser = SystemPauser());
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    Connection& Link() { return link_; }
    const Connection& Link() const { return link_; }
    // What steers the status poll: the front end sets the key wait and the
    // pauses; operations pause it through their host.
    MonitorFlags& Flags() { return flags_; }
    // What the monitor decoded goes to these (the status record, a key read).
    void SetMonitorHandlers(Monitor::Handlers handlers);

    // Open, probe, identify, with a log line naming the port. True when
    // connected afterwards (also when the controller did not identify itself).
    bool Connect(const QString& portName, Host& host);
    void Disconnect(Host& host);

    // Runs step as one device operation: checks the connection, takes the
    // operation lock, pauses the status poll; frames of other codes that come
    // meanwhile go to the monitor.
    Outcome Run(Host& host, const DeviceStep& step);

    // One tick of the status poll while no operation runs: takes what came,
    // asks for the next status. A port that went away meanwhile is let go,
    // with kMsgPortLost as a warning.
    void Tick(Host& host);

private:
    // The host the monitor tells about DTMF digits while a call runs.
    class MonitorScope;

    MonitorFlags flags_;
    Connection link_;
    Monitor monitor_;
    Monitor::Handlers handlers_;
    Host* current_ = nullptr;
    bool statusUnsent_ = false;
};

} // namespace kavel
