// Start-up cost of the main window next to a bare window: the time from
// starting the program to the window's first paint, and the resident memory
// at that moment. Each sample is a fresh process (this program run again with
// --child), so the dynamic loading and the first font and style set-up count
// as they do for the user.
//
//   bench_gui_start [rounds]        (default 5; QT_QPA_PLATFORM as set)

#include "shell/MainForm.h"

#include <QApplication>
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

// Reports once, on the window's first paint, then ends the event loop.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QElapsedTimer& clock) : clock_(clock) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            const qint64 ms = clock_.elapsed();
            // After the paint has been delivered, so its memory counts.
            QTimer::singleShot(0, [ms] {
                std::printf("ready %lld %.1f\n", static_cast<long long>(ms), VmRssMb());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer& clock_;
    bool done_ = false;
};

int RunChild(int argc, char** argv, bool mainForm) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    FirstPaint watch(clock);
    std::unique_ptr<QWidget> window;
    if (mainForm) {
        window = std::make_unique<kavel::TMainForm>();
    } else {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
    }
    window->installEventFilter(&watch);
    window->show();
    return QApplication::exec();
}

struct Sample {
    double wallMs = 0;     // parent: from starting the process to "ready"
    double insideMs = 0;   // child: from main() to the first paint
    double rssMb = 0;
};

bool RunOnce(const QString& self, const char* which, Sample& out) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(self, {QStringLiteral("--child"), QString::fromLatin1(which)});
    QByteArray line;
    while (!line.contains('\n') && child.waitForReadyRead(30000))
        line += child.readAllStandardOutput();
    out.wallMs = double(clock.elapsed());
    child.waitForFinished(30000);
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() != 3 || parts[0] != "ready")
        return false;
    out.insideMs = parts[1].toDouble();
    out.rssMb = parts[2].toDouble();
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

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

    double wall[2], inside[2], rss[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<double> w, i, m;
        for (const Sample& s : samples[k]) {
            w.push_back(s.wallMs);
            i.push_back(s.insideMs);
            m.push_back(s.rssMb);
        }
        wall[k] = Median(w);
        inside[k] = Median(i);
        rss[k] = Median(m);
    }
    std::printf("first paint, median of %d runs (platform %s)\n", rounds,
                qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                    ? "default"
                    : qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("%-10s %12s %14s %10s\n", "window", "start ms", "in-process ms", "VmRSS MB");
    for (int k = 0; k < 2; ++k)
        std::printf("%-10s %12.0f %14.0f %10.1f\n", kinds[k], wall[k], inside[k], rss[k]);
    std::printf("start ratio kavel/minimal: %.2f (target at most 2.00)\n",
                wall[0] > 0 ? wall[1] / wall[0] : 0.0);
    std::printf("kavel VmRSS: %.1f MB (target under 80 MB)\n", rss[1]);
    return 0;
}
