#pragma once
// The "demo" port: a frame port that talks to a simulator inside the program.
// Frames still pass through the wire framing, so the simulator's line faults
// (garbled replies, noise) show exactly as on a real line.

#include "link/FrameCodec.h"
#include "link/FramePort.h"
#include "link/PortFactory.h"
#include "sim/SimLine.h"
#include "sim/Simulator.h"

#include <memory>

namespace kavel {

class DemoFramePort final : public FramePort {
public:
    // Shares the simulator, so its memory outlives one connection like a real
    // controller's.
    explicit DemoFramePort(std::shared_ptr<Simulator> sim);

    bool Open(const QString& portName, int baudRate) override;
    bool Close() override;
    bool IsOpen() const override { return open_; }
    bool Send(const Frame& frame) override;
    std::optional<Frame> Receive(int waitMs) override;

    Simulator& Sim() { return *sim_; }

private:
    std::shared_ptr<Simulator> sim_;
    SimLine line_;
    FrameDecoder decoder_;
    bool open_ = false;
};

// The simulator behind every "demo" port of this program.
std::shared_ptr<Simulator> DemoSimulator();

// The port factory of the program: "demo" is the in-process controller,
// anything else a serial port.
std::unique_ptr<FramePort> MakeFramePort(const QString& portName);

} // namespace kavel
