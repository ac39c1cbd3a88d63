#include "SerialFramePort.h"

#include "PortFactory.h"
#include "PortOpenError.h"

#include "PortList.h"
#include "common/Platform.h"

#include <QDeadlineTimer>
#include <QSerialPortInfo>

namespace kavel {

namespace {

PortError ErrorOf(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::NoError:
        return PortError::None;
    case QSerialPort::DeviceNotFoundError:
        return PortError::NotFound;
    case QSerialPort::PermissionError:
        return PortError::Permission;
    case QSerialPort::UnsupportedOperationError:
        return PortError::Unsupported;
    case QSerialPort::ResourceError:
        return PortError::Resource;
    default:
        return PortError::Unknown;
    }
}

// Bound for handing a frame to the driver; 263 bytes are buffered by the
// system at once, this only guards against a wedged device.
constexpr int kSendFlushMs = 1000;
} // namespace

SerialFramePort::~SerialFramePort() {
    if (port_.isOpen())
        port_.close();
}

bool SerialFramePort::Open(const QString& portName, int baudRate) {
    if (port_.isOpen())
        port_.close();
    decoder_ = FrameDecoder();
    openFailure_.clear();
    if (portName.isEmpty())
        return Failed(portName, false);
    port_.setPortName(portName);
    if (!port_.open(QIODevice::ReadWrite))
        return Failed(portName, false);
    // The port's own lock goes by the name it was opened under and does not
    // stop root; this one goes by the device, so a second program is told
    // the port is busy whatever name (a link, /dev/pts/N) it used.
    if (!platform::LockDevice(port_.handle())) {
        port_.close();
        openFailure_ = DescribeOpenFailure(GatherOpenFailure(portName, PortError::Permission, {}));
        return false;
    }
    const bool configured = port_.setBaudRate(baudRate) && port_.setDataBits(QSerialPort::Data8) &&
                            port_.setParity(QSerialPort::NoParity) &&
                            port_.setStopBits(QSerialPort::OneStop) &&
                            port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        Failed(portName, true);
        port_.close();
        return false;
    }
    port_.clear(QSerialPort::AllDirections);
    return true;
}

bool SerialFramePort::Failed(const QString& portName, bool refusedSettings) {
    OpenFailureFacts facts =
        GatherOpenFailure(portName, ErrorOf(port_.error()), port_.errorString());
    facts.refusedSettings = refusedSettings;
    openFailure_ = DescribeOpenFailure(facts);
    return false;
}

bool SerialFramePort::IsOpen() const {
    return port_.isOpen();
}

bool SerialFramePort::Close() {
    if (!port_.isOpen())
        return false;
    // A receive that timed out leaves TimeoutError behind; only what closing
    // itself reports counts here.
    port_.clearError();
    port_.close();
    decoder_.Reset();
    return port_.error() == QSerialPort::NoError;
}

bool SerialFramePort::Send(const Frame& frame) {
    if (!port_.isOpen())
        return false;
    const QByteArray bytes = EncodeFrame(frame);
    if (port_.write(bytes) != bytes.size())
        return false;
    port_.flush();
    if (port_.bytesToWrite() > 0 && !port_.waitForBytesWritten(kSendFlushMs))
        return false;
    return !Lost();
}

bool SerialFramePort::SendDelimiter() {
    if (!port_.isOpen() || port_.write(QByteArray(1, kDelimiter)) != 1)
        return false;
    port_.flush();
    return !Lost();
}

void SerialFramePort::DropUnfinished() {
    if (!port_.isOpen())
        return;
    // Whatever has come in belongs to what is given up; let the port take in
    // what the system holds for it first.
    port_.waitForReadyRead(0);
    ReadAvailable();
    decoder_.DropUnfinished();
}

bool SerialFramePort::Lost() const {
    // What the port reports when its device went away under the open handle:
    // a USB adapter pulled out gives ResourceError; a terminal that hung up
    // fails its reads (ReadError). Neither comes back on this handle.
    return port_.error() == QSerialPort::ResourceError || port_.error() == QSerialPort::ReadError;
}

void SerialFramePort::ReadAvailable() {
    const QByteArray bytes = port_.readAll();
    if (!bytes.isEmpty())
        decoder_.Feed(bytes);
}

std::optional<Frame> SerialFramePort::Receive(int waitMs) {
    if (!port_.isOpen())
        return std::nullopt;
    ReadAvailable();
    const QDeadlineTimer deadline(waitMs);
    while (!decoder_.HasFrame()) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0 || !port_.waitForReadyRead(static_cast<int>(remaining)))
            break;
        ReadAvailable();
    }
    return decoder_.TakeFrame();
}

QStringList ListPortNames() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.append(info.portName());
    names.append(QString::fromLatin1(kDemoPortName));
    return names;
}

std::unique_ptr<FramePort> MakeSerialFramePort(const QString&) {
    return std::make_unique<SerialFramePort>();
}

QList<PortEntry> ListPorts() {
    QList<PortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortEntry e;
        e.name = info.portName();
        e.location = info.systemLocation();
        e.description = info.description().trimmed();
        e.manufacturer = info.manufacturer().trimmed();
        if (info.hasVendorIdentifier())
            e.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            e.productId = info.productIdentifier();
        e.serialNumber = info.serialNumber().trimmed();
        ports.append(std::move(e));
    }
    ports.append(DemoPortEntry());
    return OrderPorts(std::move(ports));
}

} // namespace kavel
