// Runs the device operations many times against the simulator on a poor
// line and prints, per operation and fault, how each run ended: completed and
// verified against what the controller holds, failed with a message, a false
// success (the operation said done but the controller holds something else),
// a hang (the watchdog had to stop it). Time runs on the line's own terms:
// every empty receive counts its whole wait, every pause its length, so the
// figures do not depend on this machine's speed.
//
//   soak [runs] [firmware KiB]      (defaults 100, 16)

#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareUpdate.h"
#include "link/Connection.h"
#include "project/Project.h"
#include "project/Transfer.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace kavel;

// The line's clock: pauses and empty receives move it, nothing sleeps.
struct LineTime final : Pauser {
    long long ms = 0;
    void Pause(int waitMs) override { ms += waitMs; }
};

class TimedPort final : public FramePort {
public:
    TimedPort(std::shared_ptr<Simulator> sim, LineTime& time)
        : port_(std::move(sim)), time_(time) {}
    bool Open(const QString& name, int baud) override { return port_.Open(name, baud); }
    bool Close() override { return port_.Close(); }
    bool IsOpen() const override { return port_.IsOpen(); }
    bool Send(const Frame& frame) override { return port_.Send(frame); }
    bool SendDelimiter() override { return port_.SendDelimiter(); }
    bool Lost() const override { return port_.Lost(); }
    int DropCount() const override { return port_.DropCount(); }
    std::optional<Frame> Receive(int waitMs) override {
        std::optional<Frame> frame = port_.Receive(waitMs);
        if (!frame)
            time_.ms += waitMs;
        return frame;
    }

private:
    DemoFramePort port_;
    LineTime& time_;
};

// Says nothing, answers yes, and stops a run that polls far past any limit.
struct SoakHost final : Host {
    int messages = 0;
    int events = 0;
    bool stopped = false;
    QString last;
    void AddLogLine(const QString&) override {}
    void ShowMessage(const QString& text) override {
        ++messages;
        last = text;
    }
    bool AskYesNo(const QString&) override { return true; }
    void ProcessEvents() override { ++events; }
    bool CancelRequested() override {
        stopped = stopped || events > 2000000;
        return stopped;
    }
};

enum class Op { Read, Write, Firmware };
const char* Name(Op op) {
    return op == Op::Read ? "project read" : op == Op::Write ? "project write" : "firmware update";
}

struct Cell {
    int runs = 0, verified = 0, failed = 0, falseSuccess = 0, silentFailure = 0, hangs = 0;
    std::vector<long long> failMs;
};

// A demo controller on its own line, the default project to write to it,
// and a link to it that runs on the line's clock.
struct Rig {
    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    ConfigImage image{};
    VoiceTableBlock voice{};
    DeviceSettings settings;
    LineTime time;
    Connection link{[this](const QString&) { return std::make_unique<TimedPort>(sim, time); },
                    time};
    SoakHost host;

    Rig() {
        LoadDemoState(sim->State());
        NewProject(image, voice, settings);
    }
};

// What the controller holds after the default project was written over a
// clean line: the reference a written project is checked against.
SimState CleanlyWritten() {
    Rig rig;
    rig.link.Connect(QStringLiteral("demo"), rig.host);
    DeviceOperation operation(rig.link, rig.host);
    if (!WriteProjectToDevice(operation.GetExchange(), rig.host, rig.image, rig.voice)) {
        std::fprintf(stderr, "soak: the clean write failed\n");
        std::exit(1);
    }
    return rig.sim->State();
}

void RunOnce(Op op, double ber, bool resend, int seed, const QByteArray& firmware,
             const SimState& written, Cell& cell) {
    Rig rig;
    Simulator* const sim = rig.sim.get();
    const ConfigImage& image = rig.image;
    const VoiceTableBlock& voice = rig.voice;
    LineTime& time = rig.time;
    Connection& link = rig.link;
    SoakHost& host = rig.host;
    link.GetExchange().SetResend(resend);
    sim->Failures().bitErrorRate = ber;
    sim->Failures().lineSeed = static_cast<std::uint64_t>(seed) * 7919 + 17;
    ++cell.runs;
    bool done = false;
    const int falseBefore = cell.falseSuccess;
    if (link.Connect(QStringLiteral("demo"), host)) {
        DeviceOperation operation(link, host);
        Exchange& ex = operation.GetExchange();
        switch (op) {
        case Op::Read: {
            ConfigImage got{};
            VoiceTableBlock gotVoice{};
            done = ReadProjectFromDevice(ex, host, got, gotVoice);
            if (done && (got != sim->State().image || gotVoice != sim->State().voice))
                ++cell.falseSuccess, done = false;
            break;
        }
        case Op::Write:
            done = WriteProjectToDevice(ex, host, image, voice);
            if (done &&
                (sim->State().image != written.image || sim->State().voice != written.voice))
                ++cell.falseSuccess, done = false;
            break;
        case Op::Firmware:
            done = SendFirmware(ex, host, FirmwareBody(firmware));
            if (done && sim->State().firmware.result != SimUpdateResult::Accepted)
                ++cell.falseSuccess, done = false;
            break;
        }
    }
    if (host.stopped) {
        ++cell.hangs;
    } else if (cell.falseSuccess != falseBefore) {
        // Counted above.
    } else if (done) {
        ++cell.verified;
    } else if (host.messages > 0) {
        if (std::getenv("SOAK_VERBOSE"))
            std::fprintf(stderr, "%s, seed %d: %s (%d re-sends)\n", Name(op), seed,
                         qPrintable(host.last), link.GetExchange().Resends());
        ++cell.failed;
        cell.failMs.push_back(time.ms);
    } else {
        ++cell.silentFailure;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int kib = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 190) : 16;
    QByteArray firmware(kib * 1024, '\0');
    for (qsizetype i = 0; i < firmware.size(); ++i)
        firmware[i] = static_cast<char>((i * 131) ^ (i >> 7));

    const SimState written = CleanlyWritten();
    std::printf("| operation | bit error rate | re-send | runs | verified | failed, message | "
                "false success | failed silently | hangs | median / worst time to fail |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (Op op : {Op::Read, Op::Write, Op::Firmware}) {
        for (double ber : {1e-5, 1e-4}) {
            for (bool resend : {true, false}) {
                Cell cell;
                const int n = op == Op::Firmware ? std::max(1, runs / 5) : runs;
                for (int i = 0; i < n; ++i)
                    RunOnce(op, ber, resend, i, firmware, written, cell);
                std::sort(cell.failMs.begin(), cell.failMs.end());
                char times[64] = "-";
                if (!cell.failMs.empty())
                    std::snprintf(times, sizeof times, "%.1f s / %.1f s",
                                  cell.failMs[cell.failMs.size() / 2] / 1000.0,
                                  cell.failMs.back() / 1000.0);
                std::printf("| %s | %.0e | %s | %d | %d (%.1f %%) | %d | %d | %d | %d | %s |\n",
                            Name(op), ber, resend ? "on" : "off", cell.runs, cell.verified,
                            100.0 * cell.verified / cell.runs, cell.failed, cell.falseSuccess,
                            cell.silentFailure, cell.hangs, times);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
