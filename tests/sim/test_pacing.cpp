// The paced demo line: with pacing on, a frame takes its bytes' time on the
// line in each direction plus the controller's turnaround, and a receive
// waits for it like a serial port, up to its bound. Time is a fake clock.
#include "SimTestUtil.h"
#include "link/CommandCodes.h"
#include "link/FrameCodec.h"
#include "sim/DemoFramePort.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

using namespace std::chrono_literals;

using FakeClock = test::FakeSimClock;

const Frame kProbe{0, cmd::kProbe, QByteArray(1, '\x55')};

class PacedDemo : public ::testing::Test {
protected:
    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    FakeClock clock;
    DemoFramePort port{sim, clock};

    void SetUp() override {
        sim->Pacing().on = true;
        ASSERT_TRUE(port.Open("demo", kBaudRate));
    }
    static SimClock::Duration Wire(const Frame& f) {
        return std::chrono::duration_cast<SimClock::Duration>(kByteTime * EncodeFrame(f).size());
    }
};

TEST_F(PacedDemo, AnExchangeTakesBothFramesAndTheTurnaround) {
    const SimClock::TimePoint start = clock.now;
    port.Send(kProbe);
    EXPECT_EQ(clock.now, start) << "sending returns at once";
    ASSERT_EQ(port.Receive(1000), kProbe);
    // 8 bytes out, the turnaround, 8 bytes back: about 21.7 ms.
    EXPECT_EQ(clock.now - start, Wire(kProbe) + kSimTurnaround + Wire(kProbe));
}

TEST_F(PacedDemo, AReceiveWaitsNoLongerThanItsBound) {
    const SimClock::TimePoint start = clock.now;
    port.Send(kProbe);
    EXPECT_FALSE(port.Receive(10));
    EXPECT_EQ(clock.now - start, 10ms);
    ASSERT_EQ(port.Receive(100), kProbe);
    EXPECT_EQ(clock.now - start, Wire(kProbe) + kSimTurnaround + Wire(kProbe));
    // Nothing more coming: the bound is waited out, as on a quiet line.
    EXPECT_FALSE(port.Receive(100));
    EXPECT_EQ(clock.now - start, Wire(kProbe) + kSimTurnaround + Wire(kProbe) + 100ms);
}

// Requests sent back to back queue on the line; so do their answers.
TEST_F(PacedDemo, BackToBackFramesQueueOnTheLine) {
    const Frame big{0, cmd::kWriteVoicePart, QByteArray(1, '\x01') + QByteArray(252, 'A')};
    const Frame bigReply{0, cmd::kWriteVoicePart, QByteArray(1, '\x01')};
    const SimClock::TimePoint start = clock.now;
    port.Send(big);
    port.Send(kProbe);
    ASSERT_EQ(port.Receive(1000), bigReply);
    const SimClock::Duration firstIn = Wire(big) + kSimTurnaround + Wire(bigReply);
    EXPECT_EQ(clock.now - start, firstIn);
    ASSERT_EQ(port.Receive(1000), kProbe);
    const SimClock::Duration probeAnswered = Wire(big) + Wire(kProbe) + kSimTurnaround;
    EXPECT_EQ(clock.now - start, std::max(firstIn, probeAnswered) + Wire(kProbe));
}

// A firmware page read: the long reply is on the line far longer than the
// configurator's 100 ms wait before it polls.
TEST_F(PacedDemo, AFirmwarePagePartTakesItsFramesTime) {
    const Frame read{0, cmd::kFirmwareRead, QByteArray("\x00\x00\x01", 3)};
    const SimClock::TimePoint start = clock.now;
    port.Send(read);
    const std::optional<Frame> reply = port.Receive(1000);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->payload.size(), 200);
    EXPECT_EQ(clock.now - start, Wire(read) + kSimTurnaround + Wire(*reply));
    EXPECT_GT(clock.now - start, 200ms);
}

TEST_F(PacedDemo, UnaskedFramesTakeTheirTimeToArrive) {
    const Frame key{0, cmd::kTouchKeyRead, QByteArray("12345678")};
    sim->SendUnasked(key.command, key.payload);
    const SimClock::TimePoint start = clock.now;
    ASSERT_EQ(port.Receive(100), key);
    EXPECT_EQ(clock.now - start, Wire(key));
}

TEST_F(PacedDemo, UnpacedNothingWaits) {
    sim->Pacing().on = false;
    const SimClock::TimePoint start = clock.now;
    port.Send(kProbe);
    ASSERT_EQ(port.Receive(1000), kProbe);
    EXPECT_FALSE(port.Receive(1000));
    EXPECT_EQ(clock.now, start);
}

TEST(SimPacing, ByteTimeIsTenBitsAt9600Baud) {
    // 960 bytes a second, to within a microsecond.
    EXPECT_NEAR(std::chrono::duration<double>(SimPacing{}.Bytes(960)).count(), 1.0, 1e-6);
}

} // namespace
} // namespace kavel
