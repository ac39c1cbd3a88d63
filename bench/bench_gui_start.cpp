// Start-up cost of the main window next to a bare window: the time from
// starting the program to the window's first paint, the time until the main
// window has built its pages as well (it shows its frame first, as the program
// does), and the resident memory once it is complete. Each sample is a fresh
// process (this program run again with --child), so the dynamic loading and
// the first font and style set-up count as they do for the user.
//
//   bench_gui_start [rounds]        (default 5; QT_QPA_PLATFORM as set)

#include "shell/MainWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double VmRssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Notes the window's first paint; reports when the window is complete (at
// once for the bare window), then ends the event loop.
class StartWatch : public QObject {
public:
    explicit StartWatch(QElapsedTimer& clock) : clock_(clock) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && paintMs_ < 0) {
            paintMs_ = clock_.elapsed();
            paintEpochMs_ = QDateTime::currentMSecsSinceEpoch();
            if (complete_)
                Report();
        }
        return QObject::eventFilter(watched, event);
    }
    void Complete() {
        complete_ = true;
        if (paintMs_ >= 0)
            Report();
    }

private:
    void Report() {
        const qint64 paint = paintMs_;
        const qint64 done = std::max(paint, clock_.elapsed());
        const qint64 paintEpoch = paintEpochMs_;
        // After the paint has been delivered, so its memory counts.
        QTimer::singleShot(0, [paint, done, paintEpoch] {
            std::printf("ready %lld %lld %.1f %lld\n", static_cast<long long>(paint),
                        static_cast<long long>(done), VmRssMb(),
                        static_cast<long long>(paintEpoch));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

    QElapsedTimer& clock_;
    qint64 paintMs_ = -1;
    qint64 paintEpochMs_ = -1; // wall clock of the first paint, for the parent
    bool complete_ = false;
};

int RunChild(int argc, char** argv, bool mainForm) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    StartWatch watch(clock);
    std::unique_ptr<QWidget> window;
    if (mainForm) {
        auto form = std::make_unique<kavel::MainWindow>(kavel::MainWindow::Start::AfterFirstPaint);
        QObject::connect(form.get(), &kavel::MainWindow::StartCompleted, &app,
                         [&watch] { watch.Complete(); });
        window = std::move(form);
    } else {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        watch.Complete();
    }
    window->installEventFilter(&watch);
    window->show();
    return QApplication::exec();
}

struct Sample {
    double wallMs = 0;     // from starting the process to the first paint, on the wall clock
    double paintMs = 0;    // child: from main() to the first paint
    double completeMs = 0; // child: from main() to the complete window
    double rssMb = 0;
};

bool RunOnce(const QString& self, const char* which, Sample& out) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child reports the wall-clock moment of its first paint, so the
    // time from starting the process (library loading included) to the
    // first paint needs no guess about what came after it.
    const qint64 startEpoch = QDateTime::currentMSecsSinceEpoch();
    child.start(self, {QStringLiteral("--child"), QString::fromLatin1(which)});
    QByteArray line;
    while (!line.contains('\n') && child.waitForReadyRead(30000))
        line += child.readAllStandardOutput();
    child.waitForFinished(30000);
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() != 5 || parts[0] != "ready")
        return false;
    out.paintMs = parts[1].toDouble();
    out.completeMs = parts[2].toDouble();
    out.rssMb = parts[3].toDouble();
    out.wallMs = double(parts[4].toLongLong() - startEpoch);
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return RunChild(argc, argv, qstrcmp(argv[2], "kavel") == 0);

    QCoreApplication app(argc, argv);
    const int rounds = argc >= 2 ? std::max(1, atoi(argv[1])) : 5;
    const QString self = QCoreApplication::applicationFilePath();
    const char* kinds[] = {"minimal", "kavel"};
    std::vector<Sample> samples[2];
    // Alternate, so that a slow moment of the machine hits both alike.
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < 2; ++k) {
            Sample s;
            if (!RunOnce(self, kinds[k], s)) {
                std::fprintf(stderr, "%s window did not report its first paint\n", kinds[k]);
                return 1;
            }
            samples[k].push_back(s);
        }

    double wall[2], paint[2], complete[2], rss[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<double> w, p, c, m;
        for (const Sample& s : samples[k]) {
            w.push_back(s.wallMs);
            p.push_back(s.paintMs);
            c.push_back(s.completeMs);
            m.push_back(s.rssMb);
        }
        wall[k] = Median(w);
        paint[k] = Median(p);
        complete[k] = Median(c);
        rss[k] = Median(m);
    }
    std::printf("median of %d runs (platform %s)\n", rounds,
                qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                    ? "default"
                    : qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("%-10s %15s %15s %15s %10s\n", "window", "shown ms", "main->paint ms",
                "main->ready ms", "VmRSS MB");
    for (int k = 0; k < 2; ++k)
        std::printf("%-10s %15.0f %15.0f %15.0f %10.1f\n", kinds[k], wall[k], paint[k], complete[k],
                    rss[k]);
    std::printf("(shown: from starting the process to the first paint)\n");
    std::printf("shown ratio kavel/minimal: %.2f (target at most 2.00)\n",
                wall[0] > 0 ? wall[1] / wall[0] : 0.0);
    std::printf("kavel VmRSS when complete: %.1f MB (target under 80 MB)\n", rss[1]);
    return 0;
}
