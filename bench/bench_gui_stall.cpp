// How long the window's own thread stops answering while it runs device
// operations against the demo controller paced like a real 9600-baud line:
// a project read, a project write, a voice file upload through the audio
// list and a firmware update, each started by its button as an installer
// would. While each runs, a 10 ms timer on the window's thread notes the
// longest gap between its ticks; the click itself counts as a stall too, for
// a handler that does not return at once freezes the window just the same.
// For the longest gap it also prints how much of it the thread ran and how
// much it waited for a core (Linux's schedstat), and beside it the longest
// gap of the same timer in a program of its own over the same time: on a
// busy machine the scheduler, not the window, makes most of the long gaps.
//
//   bench_gui_stall [idle] [read] [write] [upload] [firmware] [--kib N] [--idle S]
//
// Without names it runs all of them in that order, "idle" being the
// connected window with no operation for S seconds (default 5). --kib sets
// the size of the voice file and of the firmware image (default 64). Run it
// where there is a display, or with QT_QPA_PLATFORM=offscreen.

#include "BenchWindow.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareUpdate.h"
#include "link/Exchange.h"
#include "project/Transfer.h"
#include "shell/AudioFilesDialog.h"
#include "shell/GuiHost.h"
#include "shell/MainWindow.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace kavel;

constexpr int kTickMs = 10;
constexpr double kTargetStallMs = 50.0;

// What the scheduler says of this thread: the time it ran and the time it
// was ready but waited for a core. A gap that is mostly waiting for a core
// is the machine's doing (other programs), not the window's. Zero where
// the kernel does not tell.
struct ThreadTimes {
    qint64 runNs = 0;
    qint64 queuedNs = 0;
};

ThreadTimes ReadThreadTimes() {
    static const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    ThreadTimes t;
    char text[128];
    const ssize_t n = fd >= 0 ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    if (n > 0) {
        text[n] = '\0';
        long long run = 0;
        long long queued = 0;
        if (std::sscanf(text, "%lld %lld", &run, &queued) == 2) {
            t.runNs = run;
            t.queuedNs = queued;
        }
    }
    return t;
}

// The machine's cores as /proc/stat counts them, in clock ticks: all time,
// the time they were idle and the time the host took them from this
// machine (a virtual one) for others.
struct MachineTimes {
    long long total = 0;
    long long idle = 0;
    long long steal = 0;
};

MachineTimes ReadMachineTimes() {
    MachineTimes t;
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return t;
    const QList<QByteArray> fields = f.readLine().simplified().split(' ');
    if (fields.size() < 9 || fields[0] != "cpu")
        return t;
    for (qsizetype i = 1; i < fields.size(); ++i)
        t.total += fields[i].toLongLong();
    t.idle = fields[4].toLongLong() + fields[5].toLongLong();
    t.steal = fields[8].toLongLong();
    return t;
}

// One stall: how long, when it ended (from the click), and how much of it
// this thread ran and waited for a core.
struct Stall {
    qint64 ns = 0;
    qint64 endNs = 0;
    qint64 runNs = 0;
    qint64 queuedNs = 0;
};

// Notes the gaps between the ticks of a 10 ms timer on this thread.
class StallWatch {
public:
    StallWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Gap(); });
    }
    // Counts from the moment clock was started, the time until now (the
    // click) being the first gap.
    void Start(const QElapsedTimer& clock, ThreadTimes before) {
        gaps_.clear();
        longest_ = {};
        clock_ = clock;
        lastNs_ = 0;
        first_ = before;
        last_ = before;
        Gap();
        timer_.start();
    }
    void Stop() {
        timer_.stop();
        // The time since the last tick is a gap too, if the end came late.
        Gap();
    }
    // Ticks of the timer, without the click and the end.
    long long Ticks() const { return static_cast<long long>(gaps_.size()) - 2; }
    long long Over(double ms) const {
        return std::count_if(gaps_.begin(), gaps_.end(),
                             [ms](qint64 ns) { return static_cast<double>(ns) / 1e6 >= ms; });
    }
    qint64 PercentileNs(int percent) const {
        if (gaps_.empty())
            return 0;
        std::vector<qint64> sorted = gaps_;
        const auto at = sorted.begin() + static_cast<qsizetype>(sorted.size() - 1) * percent / 100;
        std::nth_element(sorted.begin(), at, sorted.end());
        return *at;
    }
    const Stall& Longest() const { return longest_; }
    // What this thread ran from the click to the end.
    qint64 RunNs() const { return last_.runNs - first_.runNs; }

private:
    void Gap() {
        const qint64 now = clock_.nsecsElapsed();
        const ThreadTimes times = ReadThreadTimes();
        const Stall gap{now - lastNs_, now, times.runNs - last_.runNs,
                        times.queuedNs - last_.queuedNs};
        if (gap.ns > longest_.ns)
            longest_ = gap;
        gaps_.push_back(gap.ns);
        lastNs_ = now;
        last_ = times;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastNs_ = 0;
    ThreadTimes first_;
    ThreadTimes last_;
    Stall longest_;
    std::vector<qint64> gaps_;
};

// The same timer in a program of its own, with nothing else to do, watched
// over the same spans as the window: what the machine alone does to it.
// It reads "start" and "stop" on stdin and answers each stop with its
// longest gap in nanoseconds.
int RunAlone(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    StallWatch watch;
    QElapsedTimer clock;
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QByteArray line = pending.left(end);
            if (line == "start") {
                const ThreadTimes before = ReadThreadTimes();
                clock.start();
                watch.Start(clock, before);
            } else if (line == "stop") {
                watch.Stop();
                std::printf("%lld\n", static_cast<long long>(watch.Longest().ns));
                std::fflush(stdout);
            }
        }
    });
    return QCoreApplication::exec();
}

// The parent's side of it; -1 when the other program is not there.
class Alone {
public:
    Alone() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--alone")});
        running_ = process_.waitForStarted(10000);
    }
    ~Alone() {
        if (!running_)
            return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    void Start() { Say("start\n"); }
    qint64 StopNs() {
        if (!Say("stop\n"))
            return -1;
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(5000))
                return -1;
        return process_.readLine().trimmed().toLongLong();
    }

private:
    bool Say(const char* line) {
        if (!running_)
            return false;
        process_.write(line);
        return process_.waitForBytesWritten(1000);
    }
    QProcess process_;
    bool running_ = false;
};

struct Figures {
    double wallS = 0;
    double clickMs = 0; // how long the click took to return
    Stall longest;      // the longest gap between ticks, the click being the first
    qint64 p99Ns = 0;
    qint64 aloneNs = -1; // the longest gap of the timer in a program of its own
    qint64 runNs = 0;    // what this thread ran, all told
    long long ticks = 0;
    long long overTarget = 0; // gaps of kTargetStallMs or more
    bool ended = false;       // the session went idle before the deadline
};

// Waits like the program's own event loop, asleep between events: a loop
// that spins would take a core from the session's thread on a small
// machine. The watch's ticks wake it every 10 ms. Unless untilIdle, it waits
// out the whole time.
bool WaitSleeping(MainWindow& form, int timeoutMs, bool untilIdle) {
    const QDeadlineTimer deadline(timeoutMs);
    while ((!untilIdle || !form.Session().Idle()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return form.Session().Idle();
}

// Clicks, then watches the window's thread until the session is idle again
// (or, for a fixed span, until it has passed).
Figures Measure(MainWindow& form, StallWatch& watch, Alone& alone,
                const std::function<void()>& click, int fixedMs) {
    Figures f;
    alone.Start();
    const ThreadTimes before = ReadThreadTimes();
    QElapsedTimer wall;
    wall.start();
    if (click)
        click();
    f.clickMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    watch.Start(wall, before);
    f.ended = WaitSleeping(form, fixedMs > 0 ? fixedMs : 30 * 60 * 1000, fixedMs == 0);
    watch.Stop();
    f.wallS = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    f.aloneNs = alone.StopNs();
    f.longest = watch.Longest();
    f.p99Ns = watch.PercentileNs(99);
    f.runNs = watch.RunNs();
    f.ticks = watch.Ticks();
    f.overTarget = watch.Over(kTargetStallMs);
    return f;
}

QPushButton* Button(QObject& parent, const char* name) {
    return parent.findChild<QPushButton*>(QString::fromLatin1(name));
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray RandomBytes(qsizetype size, unsigned seed) {
    QByteArray bytes(size, '\0');
    std::mt19937 rng(seed);
    for (auto& b : bytes)
        b = static_cast<char>(rng());
    return bytes;
}

struct Operation {
    const char* word;
    const char* name;
    QString success; // the message it ends with; empty for the idle span
    std::function<void()> click;
    int fixedMs = 0; // watched this long instead of until the session is idle
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--alone") == 0)
        return RunAlone(argc, argv);
    QApplication app(argc, argv);
    int kib = 64;
    int idleS = 5;
    QStringList words;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--kib") == 0 && i + 1 < argc)
            kib = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc)
            idleS = std::max(1, std::atoi(argv[++i]));
        else
            words << QString::fromLocal8Bit(argv[i]);
    }

    auto sim = std::make_shared<Simulator>();
    LoadDemoState(sim->State());
    sim->Pacing().on = true;
    MainWindow form([sim](const QString&) { return std::make_unique<DemoFramePort>(sim); },
                    SystemPauser());
    form.show();

    QStringList messages;
    form.Host().SetMessageFn([&messages](const QString& text) { messages << text; });
    form.Host().SetQuestionFn([](const QString&) { return true; });
    if (!bench::ConnectDemo(form)) {
        std::fprintf(stderr, "the demo controller did not answer\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("BENCH.WAV"));
    FirmwareFile firmware;
    firmware.text = QByteArrayLiteral("Bench firmware");
    firmware.image = RandomBytes(qsizetype(kib) * 1024, 2);
    const QString update = dir.filePath(QStringLiteral("bench.update"));
    if (!WriteFile(wav, RandomBytes(qsizetype(kib) * 1024, 1)) ||
        !WriteFile(update, FirmwareFileBytes(firmware))) {
        std::fprintf(stderr, "could not write the files to send\n");
        return 1;
    }
    form.AudioFiles()->SetOpenFilesChooser([&wav](const QString&) { return QStringList{wav}; });
    form.SetFirmwareFileChooser([&update](const QString&) { return update; });

    const QString done = kMsgOperationDone;
    const Operation operations[] = {
        // What the machine itself does to the ticks, with the status poll running.
        {"idle", "idle, connected", {}, {}, idleS * 1000},
        {"read", "project read", done, [&] { Button(form, "bReadProj")->click(); }},
        {"write", "project write", done, [&] { Button(form, "bLoadProj")->click(); }},
        // The dialog is open before the click: only the upload counts.
        {"upload", "voice file upload", done,
         [&] { Button(*form.AudioFiles(), "Button1")->click(); }},
        {"firmware", "firmware update", QString::fromUtf8(kMsgUpdateDone),
         [&] { Button(form, "bFrmUpdate")->click(); }},
    };

    for (const QString& word : std::as_const(words))
        if (std::none_of(std::begin(operations), std::end(operations),
                         [&](const Operation& op) { return word == QLatin1String(op.word); })) {
            std::fprintf(stderr, "usage: bench_gui_stall [idle] [read] [write] [upload] [firmware] "
                                 "[--kib N] [--idle S]\n");
            return 2;
        }

    std::printf("paced demo controller (9600 baud), file size %d KiB, tick %d ms, platform %s\n",
                kib, kTickMs, qPrintable(QGuiApplication::platformName()));
    std::printf("%-24s %7s %8s %8s %6s %6s %6s %6s %5s %6s %7s %8s  %s\n", "operation", "wall s",
                "click ms", "longest", "at s", "ran", "queued", "p99", ">=50", "ticks", "cpu ms",
                "alone", "result");
    StallWatch watch;
    Alone alone;
    bool allDone = true;
    const MachineTimes machineBefore = ReadMachineTimes();
    for (const Operation& op : operations) {
        const QString word = QString::fromLatin1(op.word);
        if (!words.isEmpty() && !words.contains(word))
            continue;
        bench::WaitIdle(form);
        const bool upload = word == QLatin1String("upload");
        if (upload) {
            form.AudioFiles()->OpenIn(AudioFilesDialog::Mode::Manage);
            WaitSleeping(form, 300, false);
            bench::WaitIdle(form);
        }
        messages.clear();
        const Figures f = Measure(form, watch, alone, op.click, op.fixedMs);
        if (upload)
            Button(*form.AudioFiles(), "Button5")->click();
        const bool ok =
            op.success.isEmpty() ? messages.isEmpty() : f.ended && messages.contains(op.success);
        const double longestMs = static_cast<double>(f.longest.ns) / 1e6;
        const bool quick = longestMs < kTargetStallMs;
        allDone = allDone && ok;
        QString name = QString::fromLatin1(op.name);
        if (upload || word == QLatin1String("firmware"))
            name += QStringLiteral(" %1 KiB").arg(kib);
        const auto ms = [](qint64 ns) { return static_cast<double>(ns) / 1e6; };
        const QByteArray aloneMs =
            f.aloneNs < 0 ? QByteArrayLiteral("-") : QByteArray::number(ms(f.aloneNs), 'f', 2);
        std::printf(
            "%-24s %7.2f %8.2f %8.2f %6.2f %6.2f %6.2f %6.2f %5lld %6lld %7.1f %8s  %s\n",
            qPrintable(name), f.wallS, f.clickMs, longestMs,
            static_cast<double>(f.longest.endNs) / 1e9, ms(f.longest.runNs), ms(f.longest.queuedNs),
            ms(f.p99Ns), f.overTarget, f.ticks, ms(f.runNs), aloneMs.constData(),
            !ok     ? (f.ended ? "FAILED" : "DID NOT END")
            : quick ? (op.success.isEmpty() ? "-" : "done")
                    : (op.success.isEmpty() ? "stall over target" : "done, stall over target"));
        if (!ok)
            for (const QString& m : std::as_const(messages))
                std::fprintf(stderr, "  %s\n", qPrintable(m));
        std::fflush(stdout);
    }
    std::printf("target: longest stall under %.0f ms\n"
                "(ms unless marked. longest: the longest gap between ticks, the click counted as"
                " one;\n at s: when it ended, from the click; ran / queued: how much of it this"
                " thread ran\n and waited for a core. p99: 99 %% of the gaps were no longer."
                " >=50: gaps of 50 ms\n or more. cpu: what this thread ran, all told. alone:"
                " the longest gap of the same\n timer in a program of its own, with nothing"
                " else to do, over the same time.)\n",
                kTargetStallMs);
    const MachineTimes machine = ReadMachineTimes();
    if (const long long total = machine.total - machineBefore.total; total > 0) {
        const auto share = [total](long long ticks) {
            return 100.0 * static_cast<double>(ticks) / static_cast<double>(total);
        };
        std::printf("the machine's %d cores meanwhile: %.0f %% busy, %.1f %% taken by the host\n",
                    QThread::idealThreadCount(), 100.0 - share(machine.idle - machineBefore.idle),
                    share(machine.steal - machineBefore.steal));
    }
    return allDone ? 0 : 1;
}
