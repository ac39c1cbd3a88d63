#pragma once
// The frame port on a real serial line: 8N1, no flow control, the wire
// framing of FrameCodec. Works without an event loop: sending flushes at once
// and receiving waits on the port itself. On Windows it is a thin layer over
// the system's own calls (SerialFramePortWin.cpp), elsewhere QSerialPort.

#include "FrameCodec.h"
#include "FramePort.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <QSerialPort>
#endif

namespace kavel {

class SerialFramePort final : public FramePort {
public:
    SerialFramePort() = default;
    ~SerialFramePort() override;
    SerialFramePort(const SerialFramePort&) = delete;
    SerialFramePort& operator=(const SerialFramePort&) = delete;

    // portName: a name from the port list ("ttyUSB0", "COM3") or a device
    // path ("/dev/pts/5", "\\.\COM12").
    bool Open(const QString& portName, int baudRate) override;
    QString OpenFailure() const override { return openFailure_; }
    bool Close() override;
    bool IsOpen() const override;
    bool Send(const Frame& frame) override;
    bool Lost() const override;
    std::optional<Frame> Receive(int waitMs) override;

    // Dropped collections since the port was opened, for diagnostics.
    int DropCount() const override { return decoder_.DropCount(); }
    bool SendDelimiter() override;
    void DropUnfinished() override;

private:
    FrameDecoder decoder_;
    QString openFailure_;
#ifdef Q_OS_WIN
    // Reads what has come, waiting at most waitMs for the first byte.
    bool ReadSome(int waitMs);
    bool SetReadWait(int waitMs);
    bool WriteAll(const QByteArray& bytes);

    void* handle_ = nullptr; // the port's HANDLE; null when closed
    int readWaitMs_ = -1;    // the read timeout the port is set to
    bool lost_ = false;
#else
    void ReadAvailable();
    bool Failed(const QString& portName, bool refusedSettings);

    QSerialPort port_;
#endif
};

} // namespace kavel
