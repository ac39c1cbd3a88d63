#include "Connection.h"

#include "CommandCodes.h"

#include "common/ByteOrder.h"

namespace kavel {

bool Probe(FramePort& port) {
    const Frame probe{0, cmd::kProbe, QByteArray(1, static_cast<char>(kProbeByte))};
    for (int send = 0; send < kProbeSends; ++send) {
        if (send > 0) {
            // What the last try left half-collected on either side would
            // spoil this one (see Exchange::Request).
            port.DropUnfinished();
            port.SendDelimiter();
        }
        // A port that does not take the probe has nothing to wait for.
        if (!port.Send(probe))
            return false;
        const std::optional<Frame> reply = port.Receive(kProbeWaitMs);
        // One bad byte on the line drops the whole echo, so nothing (or only
        // a frame of another code) is worth one more try. An echo that came
        // whole but wrong is an answer: not our controller.
        if (reply && reply->command == cmd::kProbe)
            return !reply->payload.isEmpty() &&
                   static_cast<std::uint8_t>(reply->payload[0]) == kProbeByte;
    }
    return false;
}

std::optional<Frame> Identify(Exchange& exchange, Host& host) {
    ExchangeResult reply = exchange.Request(host, cmd::kIdentify, QByteArray(), kIdentifyPollLimit);
    if (!reply)
        return std::nullopt;
    return *reply;
}

std::uint16_t SerialFromIdentification(const Frame& reply) {
    auto byteAt = [&](int i) -> std::uint8_t {
        return i < reply.payload.size() ? static_cast<std::uint8_t>(reply.payload[i]) : 0;
    };
    const std::uint8_t serial[] = {byteAt(kSerialOffset), byteAt(kSerialOffset + 1)};
    return GetLe16(serial);
}

QString OpenFailedMessage(const QString& cause) {
    const QString text = QString::fromUtf8(kMsgOpenFailed);
    return cause.isEmpty() ? text : text + QStringLiteral(": ") + cause;
}

Connection::Connection(PortFactory makePort, Pauser& pauser, QObject* parent)
    : QObject(parent), makePort_(std::move(makePort)), exchange_(pauser) {}

Connection::~Connection() {
    ClosePort(nullptr);
}

QString LinkState::PortLabelText() const {
    return QString::fromUtf8(portOpen ? kPortOpenText : kPortClosedText);
}

QString LinkState::DeviceLabelText() const {
    return QString::fromUtf8(connected ? kDevicePresentText : kDeviceAbsentText);
}

DeviceOperation::DeviceOperation(Connection& link, Host& host) : link_(link), host_(host) {
    if (!link.RequireConnected(host))
        return;
    std::optional<OperationLock> lock = link.TryBeginOperation();
    if (!lock) {
        host.ShowMessage(QString::fromUtf8(kMsgOperationRunning));
        return;
    }
    lock_.emplace(std::move(*lock));
    // A controller that went silent in the last operation gets its full
    // limits again: the user asked once more.
    link.GetExchange().StartSilence();
    host.PauseStatusPoll();
    emit link.StateChanged();
}

DeviceOperation::~DeviceOperation() {
    if (!lock_)
        return;
    host_.ResumeStatusPoll();
    lock_.reset();
    link_.DropLostPort();
    emit link_.StateChanged();
}

Exchange& DeviceOperation::GetExchange() {
    return link_.GetExchange();
}

bool Connection::RequireConnected(Host& host) const {
    if (connected_)
        return true;
    host.ShowMessage(QString::fromUtf8(kMsgNotConnected));
    return false;
}

std::optional<OperationLock> Connection::TryBeginOperation() {
    if (busy_)
        return std::nullopt;
    return OperationLock(&busy_);
}

bool Connection::Connect(const QString& portName, Host& host) {
    if (connected_)
        return true;
    std::optional<OperationLock> lock = TryBeginOperation();
    if (!lock)
        return false;

    const QString name = portName.left(kMaxPortNameLength);
    std::unique_ptr<FramePort> port = makePort_ ? makePort_(name) : nullptr;
    if (!port || !port->Open(name, kBaudRate)) {
        host.ShowMessage(OpenFailedMessage(port ? port->OpenFailure() : QString()));
        return false;
    }
    // Held only while open, so the port label follows it.
    port_ = std::move(port);
    exchange_.SetPort(port_.get());
    emit StateChanged();

    if (!Probe(*port_)) {
        host.ShowMessage(QString::fromUtf8(kMsgDeviceNotFound));
        ClosePort(&host);
        emit StateChanged();
        return false;
    }

    const std::optional<Frame> reply = Identify(exchange_, host);
    if (reply) {
        serialText_ = QString::number(SerialFromIdentification(*reply));
    } else {
        host.ShowMessage(QString::fromUtf8(kMsgNotIdentified));
        serialText_.clear();
    }
    connected_ = true;
    emit StateChanged();
    return true;
}

void Connection::Disconnect(Host& host) {
    if (!connected_)
        return;
    std::optional<OperationLock> lock = TryBeginOperation();
    if (!lock)
        return;
    ClosePort(&host);
    connected_ = false;
    // The number was the controller's on this link: gone with it.
    serialText_.clear();
    emit StateChanged();
}

bool Connection::DropLostPort() {
    if (!port_ || !exchange_.PortGone() || busy_)
        return false;
    ClosePort(nullptr);
    connected_ = false;
    serialText_.clear();
    emit StateChanged();
    return true;
}

void Connection::ClosePort(Host* host) {
    exchange_.SetPort(nullptr);
    if (port_) {
        const bool closed = !port_->IsOpen() || port_->Close();
        if (!closed && host)
            host->ShowMessage(QString::fromUtf8(kMsgCloseFailed));
        port_.reset();
    }
}

} // namespace kavel
