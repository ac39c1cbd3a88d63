#pragma once
// The "demo" port: a frame port that talks to a simulator inside the program.
// Frames still pass through the wire framing, so the simulator's line faults
// (garbled replies, noise) show exactly as on a real line. When the
// simulator's pacing is on, bytes take the time they would on a 9600-baud
// line in both directions, and a receive call waits for them like a serial
// port does.

#include "link/FrameCodec.h"
#include "link/FramePort.h"
#include "link/PortFactory.h"
#include "sim/SimLine.h"
#include "sim/SimPacing.h"
#include "sim/Simulator.h"

#include <deque>
#include <memory>

namespace kavel {

class DemoFramePort final : public FramePort {
public:
    // Shares the simulator, so its memory outlives one connection like a real
    // controller's.
    explicit DemoFramePort(std::shared_ptr<Simulator> sim, SimClock& clock = SteadySimClock());

    bool Open(const QString& portName, int baudRate) override;
    bool Close() override;
    bool IsOpen() const override { return open_; }
    bool Send(const Frame& frame) override;
    // The simulator's cable was pulled while the port was open.
    bool Lost() const override { return open_ && sim_->CablePulled(); }
    int DropCount() const override { return decoder_.DropCount(); }
    bool SendDelimiter() override;
    void DropUnfinished() override;
    std::optional<Frame> Receive(int waitMs) override;

    Simulator& Sim() { return *sim_; }

private:
    // Bytes from the controller and when their last one is in.
    struct InFlight {
        SimClock::TimePoint arrives;
        QByteArray bytes;
    };
    // Puts what the controller has to send on the line, starting no earlier
    // than `start`.
    void QueueOutput(SimClock::TimePoint start);

    std::shared_ptr<Simulator> sim_;
    SimClock& clock_;
    SimLine line_;
    FrameDecoder decoder_;
    std::deque<InFlight> inFlight_;
    SimClock::TimePoint toDeviceFree_{}; // when the line to the controller is free
    SimClock::TimePoint fromDeviceFree_{};
    bool open_ = false;
};

// The simulator behind every "demo" port of this program, holding the demo
// controller's memory (LoadDemoState).
std::shared_ptr<Simulator> DemoSimulator();

// The port factory of the program: "demo" is the in-process controller,
// anything else a serial port.
std::unique_ptr<FramePort> MakeFramePort(const QString& portName);

} // namespace kavel
