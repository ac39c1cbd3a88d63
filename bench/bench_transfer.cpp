// Times the project transfer and the audio transfer against the simulator
// paced like a real 9600-baud line, and prints each as a ratio of the time
// measured to the least time the line allows: every byte on the wire in
// both directions (10 bit times each), the controller's turnaround before
// each reply, and the fixed waits the operations make on purpose. A ratio
// near 1 means the program adds nothing an installer would notice.
#include "files/AudioTransfer.h"
#include "files/DeviceFiles.h"
#include "link/Connection.h"
#include "link/FrameCodec.h"
#include "project/Transfer.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <random>

namespace {

using namespace kavel;

// Counts what goes over the line, and forwards to the paced simulator.
class CountingPort final : public ForwardingFramePort {
public:
    explicit CountingPort(std::shared_ptr<Simulator> sim)
        : ForwardingFramePort(std::make_unique<DemoFramePort>(std::move(sim))) {}
    bool Send(const Frame& frame) override {
        wireBytes += EncodeFrame(frame).size();
        ++requests;
        return ForwardingFramePort::Send(frame);
    }
    std::optional<Frame> Receive(int waitMs) override {
        std::optional<Frame> frame = ForwardingFramePort::Receive(waitMs);
        if (frame)
            wireBytes += EncodeFrame(*frame).size();
        return frame;
    }

    long long wireBytes = 0;
    int requests = 0;
};

// Sleeps like the program; the long waits are the operations' own.
class TimingPauser final : public Pauser {
public:
    void Pause(int ms) override {
        if (ms >= kTransferSettleMs)
            fixedMs += ms;
        QThread::msleep(static_cast<unsigned long>(ms));
    }
    long long fixedMs = 0;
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

struct Run {
    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    CountingPort* port = nullptr;
    TimingPauser pauser;
    QuietHost host;
    Connection link{[this](const QString&) {
                        auto p = std::make_unique<CountingPort>(sim);
                        port = p.get();
                        return p;
                    },
                    pauser};

    Run() {
        LoadDemoState(sim->State());
        link.Connect(QStringLiteral("bench"), host);
        sim->Pacing().on = true;
    }

    template <class F> void Measure(const char* what, double target, F&& operation) {
        port->wireBytes = 0;
        port->requests = 0;
        pauser.fixedMs = 0;
        QElapsedTimer timer;
        timer.start();
        {
            DeviceOperation op(link, host);
            operation(op.GetExchange());
        }
        const double measured = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const SimPacing& pace = sim->Pacing();
        const double ideal = std::chrono::duration<double>(pace.Bytes(port->wireBytes) +
                                                           pace.turnaround * port->requests)
                                 .count() +
                             static_cast<double>(pauser.fixedMs) / 1000.0;
        std::printf("%-22s %7.2f s measured  %7.2f s line  ratio %.3f  (target %.2f)%s\n", what,
                    measured, ideal, measured / ideal, target, host.failed ? "  FAILED" : "");
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Run run;

    ConfigImage image{};
    VoiceTableBlock voice{};
    run.Measure("project read", 1.10,
                [&](Exchange& ex) { ReadProjectFromDevice(ex, run.host, image, voice); });
    run.Measure("project write", 1.10,
                [&](Exchange& ex) { WriteProjectToDevice(ex, run.host, image, voice); });

    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("BENCH.WAV"));
    {
        QByteArray bytes(64 * 1024, '\0');
        std::mt19937 rng(1);
        for (auto& b : bytes)
            b = static_cast<char>(rng());
        QFile f(local);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }
    DeviceFileList list;
    run.Measure("audio upload 64 KiB", 1.05,
                [&](Exchange& ex) { UploadAudio(ex, run.host, local, list); });
    run.Measure("audio download 64 KiB", 1.05, [&](Exchange& ex) {
        DownloadAudio(ex, run.host, QStringLiteral("BENCH.WAV"), dir.filePath(QStringLiteral("b")),
                      list);
    });
    return run.host.failed ? 1 : 0;
}
