// Times a firmware update of a 64 KiB image against the simulator paced like a
// real 9600-baud line, and prints it as ratios of the time measured:
// - to the line time as the transfer benchmark counts it (every byte on the
//   wire in both directions, the controller's turnaround before each reply)
//   plus the fixed 100 ms waits before the page read replies;
// - to the least time the line allows: the same, except that a read reply
//   that is still on the line when its wait ends hides that wait;
// and the time the program announces before it starts (DescribeFirmware).
#include "firmware/FirmwareUpdate.h"
#include "link/CommandCodes.h"
#include "link/Connection.h"
#include "link/FrameCodec.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <random>

namespace {

using namespace kavel;
using Seconds = std::chrono::duration<double>;

// Counts what goes over the line, exchange by exchange, and forwards to the
// paced simulator.
class CountingPort final : public ForwardingFramePort {
public:
    explicit CountingPort(std::shared_ptr<Simulator> sim)
        : ForwardingFramePort(std::make_unique<DemoFramePort>(std::move(sim))) {}
    bool Send(const Frame& frame) override {
        exchanges.push_back({frame.command, EncodeFrame(frame).size(), 0});
        return ForwardingFramePort::Send(frame);
    }
    std::optional<Frame> Receive(int waitMs) override {
        std::optional<Frame> frame = ForwardingFramePort::Receive(waitMs);
        if (frame && !exchanges.empty())
            exchanges.back().replyBytes = EncodeFrame(*frame).size();
        return frame;
    }

    struct Counted {
        std::uint8_t command;
        long long requestBytes;
        long long replyBytes;
    };
    std::vector<Counted> exchanges;
};

// Sleeps like the program and counts the read waits.
class TimingPauser final : public Pauser {
public:
    void Pause(int ms) override {
        if (ms == kPageReadWaitMs)
            ++readWaits;
        QThread::msleep(static_cast<unsigned long>(ms));
    }
    int readWaits = 0;
};

class QuietHost final : public Host {
public:
    void AddLogLine(const QString&) override {}
    void ShowMessage(const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        failed = true;
    }
    bool AskYesNo(const QString&) override { return true; }
    bool failed = false;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto sim = std::make_shared<Simulator>();
    CountingPort* port = nullptr;
    TimingPauser pauser;
    QuietHost host;
    Connection link(
        [&](const QString&) {
            auto p = std::make_unique<CountingPort>(sim);
            port = p.get();
            return p;
        },
        pauser);
    if (!link.Connect(QStringLiteral("bench"), host))
        return 1;
    sim->Pacing().on = true;

    FirmwareFile file;
    file.image.resize(64 * 1024);
    std::mt19937 rng(1);
    for (auto& b : file.image)
        b = static_cast<char>(rng());
    const QByteArray body = FirmwareBody(file.image);

    port->exchanges.clear();
    pauser.readWaits = 0;
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    {
        DeviceOperation op(link, host);
        done = UpdateFirmware(op.GetExchange(), host, file);
    }
    const double measured = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    const SimPacing& pace = sim->Pacing();
    const std::chrono::nanoseconds wait = std::chrono::milliseconds(kPageReadWaitMs);
    std::chrono::nanoseconds line{0};
    std::chrono::nanoseconds least{0};
    for (const CountingPort::Counted& e : port->exchanges) {
        const bool answered = e.command != cmd::kFirmwareStart;
        const std::chrono::nanoseconds t =
            pace.Bytes(e.requestBytes + e.replyBytes) +
            (answered ? pace.turnaround : std::chrono::nanoseconds{0});
        line += t;
        least += e.command == cmd::kFirmwareRead ? std::max(t, wait) : t;
    }
    const double lineAndWaits = Seconds(line).count() + pauser.readWaits * 0.1;
    const double leastTime = Seconds(least).count();
    const double announced = Seconds(ExpectedUpdateTime(body.size())).count();
    std::printf("firmware update 64 KiB (%d pages + page 0, %zu exchanges)%s\n",
                FirmwareBodyPages(body.size()), port->exchanges.size(),
                done && !host.failed ? "" : "  FAILED");
    std::printf("  measured                     %7.2f s\n", measured);
    std::printf("  line + 100 ms waits          %7.2f s  ratio %.3f  (target 1.05)\n", lineAndWaits,
                measured / lineAndWaits);
    std::printf("  least (waits under replies)  %7.2f s  ratio %.3f\n", leastTime,
                measured / leastTime);
    std::printf("  announced beforehand         %7.2f s  ratio %.3f\n", announced,
                measured / announced);
    return done && !host.failed ? 0 : 1;
}
