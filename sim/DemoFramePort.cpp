#include "DemoFramePort.h"

#include "link/SerialFramePort.h"

namespace kavel {

DemoFramePort::DemoFramePort(std::shared_ptr<Simulator> sim) : sim_(sim), line_(std::move(sim)) {}

bool DemoFramePort::Open(const QString&, int) {
    // Like a serial port opening with cleared buffers.
    line_.TakeOutput();
    decoder_.Reset();
    open_ = true;
    return true;
}

bool DemoFramePort::Close() {
    if (!open_)
        return false;
    open_ = false;
    return true;
}

bool DemoFramePort::Send(const Frame& frame) {
    if (!open_)
        return false;
    line_.Feed(EncodeFrame(frame));
    return true;
}

std::optional<Frame> DemoFramePort::Receive(int) {
    if (!open_)
        return std::nullopt;
    // Nothing arrives later on its own, so there is nothing to wait for.
    decoder_.Feed(line_.TakeOutput());
    return decoder_.TakeFrame();
}

std::shared_ptr<Simulator> DemoSimulator() {
    static const std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    return sim;
}

std::unique_ptr<FramePort> MakeFramePort(const QString& portName) {
    if (portName == QLatin1String(kDemoPortName))
        return std::make_unique<DemoFramePort>(DemoSimulator());
    return MakeSerialFramePort(portName);
}

} // namespace kavel
