#pragma once
// The frame port on a real serial line: 8N1, no flow control, the wire
// framing of FrameCodec. Works without an event loop: sending flushes at once
// and receiving waits on the port itself.

#include "FrameCodec.h"
#include "FramePort.h"

#include <QSerialPort>

namespace kavel {

class SerialFramePort final : public FramePort {
public:
    SerialFramePort() = default;
    ~SerialFramePort() override;

    // portName: a name from QSerialPortInfo or a device path.
    bool Open(const QString& portName, int baudRate) override;
    QString OpenFailure() const override { return openFailure_; }
    bool Close() override;
    bool IsOpen() const override { return port_.isOpen(); }
    bool Send(const Frame& frame) override;
    bool Lost() const override;
    std::optional<Frame> Receive(int waitMs) override;

    // Dropped collections since the port was opened, for diagnostics.
    int DropCount() const override { return decoder_.DropCount(); }
    bool SendDelimiter() override;
    void DropUnfinished() override;
    QString ErrorText() const { return port_.errorString(); }

private:
    void ReadAvailable();

    bool Failed(const QString& portName, bool refusedSettings);

    QSerialPort port_;
    FrameDecoder decoder_;
    QString openFailure_;
};

} // namespace kavel
