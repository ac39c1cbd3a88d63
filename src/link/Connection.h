#pragma once
// The link to one controller: opens the port by name, probes and identifies
// the controller, closes the port again, and holds the link state that the
// connection page shows. Device operations borrow its exchange inside a
// DeviceOperation. The device session (session/DeviceSession.h) owns the
// connection in both front ends and opens that guard around every operation:
//
//   DeviceSession session(MakeFramePort, pauser);    // sim/DemoFramePort.h
//   if (!session.Connect(portName, host)) return;    // messages go to host
//   Outcome end = session.Run(host, [&](Exchange& ex, Host& h) {
//       return ex.Request(h, cmd::kReadSection, payload, limit).has_value();
//   });

#include "Exchange.h"
#include "FramePort.h"
#include "Host.h"
#include "PortFactory.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace kavel {

// Messages of the connection, shown through Host::ShowMessage.
inline constexpr char kMsgOpenFailed[] = "Ошибка при открыти порта";
inline constexpr char kMsgDeviceNotFound[] = "Устройство не найдено";
inline constexpr char kMsgCloseFailed[] = "Ошибка при закрытии порта";
inline constexpr char kMsgNotIdentified[] = "Устройство не опознано!";
inline constexpr char kMsgNotConnected[] = "Устройство не подключено!";
// A device operation asked for while another one runs.
inline constexpr char kMsgOperationRunning[] = "Дождитесь окончания текущей операции с устройством";

// "Ошибка при открыти порта", and after it the cause the port gave, when it
// gave one (see PortOpenError.h).
QString OpenFailedMessage(const QString& cause);

// Texts of the port label and the device label.
inline constexpr char kPortClosedText[] = "Порт закрыт";
inline constexpr char kPortOpenText[] = "Порт открыт";
inline constexpr char kDeviceAbsentText[] = "Не подключено";
inline constexpr char kDevicePresentText[] = "Подключено";

// Probe: each send is followed by one receive with this bound, no pause, no
// event processing. A lost or garbled echo is asked for once more.
inline constexpr std::uint8_t kProbeByte = 0x55;
inline constexpr int kProbeWaitMs = 1000;
inline constexpr int kProbeSends = 2;
// Identification: polls of the ordinary exchange, each a kPollWaitMs receive
// and a kPollPauseMs pause, so about 11 s. The probe has just shown a
// controller on the line, which answers at once; the limit only bounds how
// long one that echoes but does not identify itself holds up connecting (it
// is connected all the same, without a serial). A reply on a later poll does
// not count.
inline constexpr int kIdentifyPollLimit = 100;
// Where the serial sits in the identification reply.
inline constexpr int kSerialOffset = 4;
// A port name is taken up to this many characters; no system names a port
// with more, and the name goes into messages and the status bar.
inline constexpr int kMaxPortNameLength = 255;

// Sends the probe on an open port; true when the controller echoes it. Sent
// again only when no echo came; an echo with the wrong byte fails at once.
bool Probe(FramePort& port);
// Sends the identification request; the reply, or nothing after the limit.
std::optional<Frame> Identify(Exchange& exchange, Host& host);
// The serial number in an identification reply (missing bytes read as 0).
std::uint16_t SerialFromIdentification(const Frame& reply);

// The link as the connection page shows it.
struct LinkState {
    bool portOpen = false;
    bool connected = false;
    // Decimal serial of the identified controller; empty when identification
    // failed or none was ever made.
    QString serial;

    QString PortLabelText() const;
    QString DeviceLabelText() const;
};

class Connection;

// Held while a device operation runs (also while connecting or
// disconnecting), so that no second one starts before it ends, whatever the
// front end asks for meanwhile.
class OperationLock {
public:
    OperationLock(OperationLock&& other) noexcept : busy_(other.busy_) { other.busy_ = nullptr; }
    OperationLock& operator=(OperationLock&&) = delete;
    OperationLock(const OperationLock&) = delete;
    ~OperationLock() {
        if (busy_)
            *busy_ = false;
    }

private:
    friend class Connection;
    explicit OperationLock(bool* busy) : busy_(busy) { *busy_ = true; }
    bool* busy_;
};

// Opens every device operation: checks the connection (showing "Устройство
// не подключено!" when there is none), takes the operation lock (saying so
// when another operation holds it), pauses the
// status poll and tells the front end it is busy; leaving the scope undoes
// all of it, on every way out, and lets go of a port that was lost meanwhile.
// DeviceSession::Run opens one around every operation.
//
//   DeviceOperation op(link, host);
//   if (!op) return;
//   auto reply = op.GetExchange().Request(host, cmd::kReadSection, payload, limit);
class DeviceOperation {
public:
    DeviceOperation(Connection& link, Host& host);
    ~DeviceOperation();
    DeviceOperation(const DeviceOperation&) = delete;
    DeviceOperation& operator=(const DeviceOperation&) = delete;

    // False when the operation may not run (not connected, or another runs).
    explicit operator bool() const { return lock_.has_value(); }
    Exchange& GetExchange();

private:
    Connection& link_;
    Host& host_;
    std::optional<OperationLock> lock_;
};

class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(PortFactory makePort, Pauser& pauser = SystemPauser(),
                        QObject* parent = nullptr);
    // Closes the port if it is still open; nothing is sent.
    ~Connection() override;

    // Open, probe, identify. Does nothing when already connected or while
    // another device operation runs. True when connected afterwards.
    bool Connect(const QString& portName, Host& host);
    // Close and forget the controller. Does nothing when not connected.
    void Disconnect(Host& host);
    // When the port went away under its handle (a pulled cable, a USB
    // adapter gone): lets go of it and marks the link disconnected, so the
    // labels say so, the status poll stops and a later Connect opens the port
    // afresh. True when it did; nothing is sent or shown.
    bool DropLostPort();

    bool IsConnected() const { return connected_; }
    bool IsPortOpen() const { return port_ != nullptr; }
    LinkState State() const { return {IsPortOpen(), connected_, serialText_}; }
    QString PortLabelText() const { return State().PortLabelText(); }
    QString DeviceLabelText() const { return State().DeviceLabelText(); }
    // Decimal serial of the identified controller; empty when identification
    // failed or none was ever made.
    QString SerialNumberText() const { return serialText_; }

    // The first step of every device operation: shows "Устройство не
    // подключено!" and returns false when not connected.
    bool RequireConnected(Host& host) const;

    // Empty while another device operation holds the lock.
    std::optional<OperationLock> TryBeginOperation();
    bool OperationInProgress() const { return busy_; }

    Exchange& GetExchange() { return exchange_; }

signals:
    // Any of the flags or texts above changed. Emitted at once, also in the
    // middle of Connect (the port label changes before the probe waits).
    void StateChanged();

private:
    void ClosePort(Host* host);

    PortFactory makePort_;
    std::unique_ptr<FramePort> port_;
    Exchange exchange_;
    bool connected_ = false;
    bool busy_ = false;
    QString serialText_;
};

} // namespace kavel
