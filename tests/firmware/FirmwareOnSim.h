#pragma once
// The firmware update's tests against the simulated controller: a demo line
// that records what was sent, pauses that only count, and a host that
// records the progress. Time is injected: nothing waits on the wall clock.

#include "firmware/FirmwareUpdate.h"
#include "link/CommandCodes.h"
#include "link/LinkFakes.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace kavel {

// The demo line, recording what was sent; it can fail under its handle after
// a number of frames, like a pulled cable.
class RecordingPort final : public ForwardingFramePort {
public:
    explicit RecordingPort(std::shared_ptr<Simulator> sim)
        : ForwardingFramePort(std::make_unique<DemoFramePort>(std::move(sim))) {}
    bool Lost() const override {
        return (lostAfter >= 0 && int(sent.size()) >= lostAfter) || ForwardingFramePort::Lost();
    }
    bool Send(const Frame& frame) override {
        if (Lost())
            return false;
        sent.push_back(frame);
        return ForwardingFramePort::Send(frame);
    }
    bool SendDelimiter() override { return !Lost() && ForwardingFramePort::SendDelimiter(); }

    std::vector<Frame> sent;
    int lostAfter = -1;
};

// Records each pause by its length.
class RecordingPauser final : public Pauser {
public:
    void Pause(int ms) override { ++byLength[ms]; }
    std::map<int, int> byLength;
};

class ProgressHost final : public test::RecordingHost {
public:
    std::vector<std::pair<int, int>> progress;
    std::function<void(int done)> onProgress;
    void Progress(int done, int total) override {
        progress.emplace_back(done, total);
        if (onProgress)
            onProgress(done);
    }
};

inline QByteArray RandomImage(int size, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray image(size, '\0');
    for (auto& b : image)
        b = static_cast<char>(rng());
    return image;
}

inline int PageOf(const Frame& f) {
    const int at = f.command == cmd::kFirmwareWrite ? 2 : 1;
    return (static_cast<std::uint8_t>(f.payload[at]) << 8) |
           static_cast<std::uint8_t>(f.payload[at + 1]);
}

class FirmwareOnSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(port.Open(QStringLiteral("sim"), kBaudRate));
        exchange.SetPort(&port);
    }

    bool Send(const QByteArray& body) { return SendFirmware(exchange, host, body); }
    int Sent(std::uint8_t command) const {
        return static_cast<int>(
            std::count_if(port.sent.begin(), port.sent.end(),
                          [&](const Frame& f) { return f.command == command; }));
    }
    // Page 0 as the failed update left it: cleared, no marker.
    void ExpectNoMarker() const {
        SimPage zero{};
        EXPECT_EQ(sim->State().firmware.Page(0), zero);
        EXPECT_EQ(sim->ReceivedCount(cmd::kFirmwareStart), 0);
        EXPECT_EQ(sim->State().firmware.result, SimUpdateResult::None);
    }

    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    RecordingPort port{sim};
    RecordingPauser pauser;
    ProgressHost host;
    Exchange exchange{pauser};
};

} // namespace kavel
