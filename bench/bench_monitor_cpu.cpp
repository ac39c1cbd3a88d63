// CPU use of watching the controller live. The window: shown, connected to
// the built-in demo controller and polling it every 200 ms, once on an input
// page (its gauge and trend drawing) and once on the connection page (the
// poll alone, nothing live drawn). The command line: kavelctl printing 50
// status replies from the demo controller, as a process of its own.
// CPU is user + system time over the wall time of the same stretch.
//
//   bench_monitor_cpu [seconds]      (default 20 for each window stretch)

#include "BenchWindow.h"
#include "shell/MainWindow.h"
#include "shell/Navigation.h"
#include "shell/pages/ConfigPages.h"
#include "shell/pages/InputTrend.h"
#include "shell/pages/IoPages.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <vector>

extern char** environ;

namespace {

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

void ShowPage(QTreeWidget* tree, const QString& page) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const int node = (*it)->data(0, Qt::UserRole).toInt();
        if (kavel::NavigationNodes()[std::size_t(node)].page == page)
            tree->setCurrentItem(*it);
    }
}

void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Stretch {
    double cpu = 0;
    double wall = 0;
    int paints = 0;
    int samples = 0;
};

Stretch Measure(kavel::MainWindow& form, PaintCounter& counter, int seconds) {
    kavel::InputTrend* trend = form.Pages()->Input(1)->Trend();
    const int samplesBefore = trend->Samples().Size();
    counter.paints = 0;
    QElapsedTimer wall;
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    wall.start();
    RunEvents(seconds * 1000);
    Stretch s;
    s.cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    s.wall = double(wall.nsecsElapsed()) / 1e9;
    s.paints = counter.paints;
    // The ring holds a minute: a stretch longer than that reads it as full.
    s.samples = trend->Samples().Size() - samplesBefore;
    return s;
}

void Print(const char* what, const Stretch& s) {
    std::printf("%-34s %6.2f %% of a core  (%.3f s CPU in %.1f s; trend paints %d, samples %d)\n",
                what, s.wall > 0 ? 100.0 * s.cpu / s.wall : 0.0, s.cpu, s.wall, s.paints,
                s.samples);
}

// Runs the command, waits for it, and gives its own CPU and wall time.
bool RunProcess(const std::vector<const char*>& argv, double* cpu, double* wall) {
    std::vector<char*> args;
    for (const char* a : argv)
        args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid)
        return false;
    *wall = double(clock.nsecsElapsed()) / 1e9;
    *cpu = Seconds(u.ru_utime) + Seconds(u.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    kavel::MainWindow form;
    form.show();
    if (!kavel::bench::ConnectDemo(form)) {
        std::fprintf(stderr, "the demo controller did not answer\n");
        return 1;
    }
    auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    form.findChild<QSlider*>(QStringLiteral("tbHighBorderInp1"))->setValue(3000);
    form.findChild<QSlider*>(QStringLiteral("tbLowBorderInp1"))->setValue(1000);
    PaintCounter counter;
    form.Pages()->Input(1)->Trend()->installEventFilter(&counter);

    std::printf("window polling the demo controller every %d ms (platform %s)\n",
                kavel::kStatusTickMs, qPrintable(QApplication::platformName()));
    ShowPage(tree, QStringLiteral("tsInp1"));
    RunEvents(2000); // the page laid out and its first paints done
    const Stretch input = Measure(form, counter, seconds);
    ShowPage(tree, QStringLiteral("tsDevCon"));
    RunEvents(1000);
    const Stretch idle = Measure(form, counter, seconds);
    Print("input page, gauge and trend:", input);
    Print("connection page, poll only:", idle);
    std::printf("target: the input page under 2 %% of a core\n");

    double cpu = 0, wall = 0;
    if (!RunProcess({KAVEL_CTL_PATH, "--port", "demo", "status", "--count", "50"}, &cpu, &wall)) {
        std::fprintf(stderr, "kavelctl status did not succeed\n");
        return 1;
    }
    std::printf(
        "kavelctl --port demo status --count 50: %.3f s CPU in %.2f s (%.2f %% of a core)\n", cpu,
        wall, wall > 0 ? 100.0 * cpu / wall : 0.0);
    return 0;
}
