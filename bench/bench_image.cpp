// Times the image passes and the project file round trip.
// Prints microseconds per operation. A save ends with QSaveFile's commit,
// which syncs the file to disk; that sync is most of its time. Give a
// directory as the first argument to measure on another file system.
#include "image/ConfigImage.h"
#include "project/Project.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class QuietHost : public kavel::Host {
public:
    void AddLogLine(const QString&) override {}
    void ShowMessage(const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool AskYesNo(const QString&) override { return false; }
};

template <class F> void Time(const char* what, int iterations, F&& f) {
    f(); // first run outside the clock: static tables and converters
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i)
        f();
    const double us = static_cast<double>(timer.nsecsElapsed()) / 1000.0 / iterations;
    std::printf("%-28s %10.1f us/op  (%d iterations)\n", what, us, iterations);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace kavel;

    ConfigImage image{};
    VoiceTableBlock voice{};
    DeviceSettings settings;
    NewProject(image, voice, settings);
    // A full configuration: every key row, rule and fob used, non-ASCII names.
    for (int k = 0; k < kTouchKeyCount; ++k) {
        settings.touchKeys[k].code =
            QStringLiteral("01 02 03 04 05 06 07 %1").arg(k, 2, 10, QLatin1Char('0'));
        settings.touchKeys[k].name = QStringLiteral("Ключ%1").arg(k);
        settings.touchKeys[k].meTouchDelKeyTime = QStringLiteral("12:30   01.02.27");
    }
    for (auto& t : settings.templates) {
        for (auto& r : t)
            r = {true, QStringLiteral("08:00-18:00")};
    }
    for (int f = 0; f < kFobCount; ++f)
        settings.fobs[f] = {QStringLiteral("Брелок%1").arg(f), true};
    for (int c = 0; c < kConnectionCount; ++c)
        settings.connections[c].eTelNumLink = QStringLiteral("+7900123456%1").arg(c);

    const int n = 2000;
    Time("BuildImage", n, [&] {
        if (BuildImage(settings, image))
            std::abort();
    });
    DeviceSettings shown;
    Time("ApplyImage", n, [&] { ApplyImage(image, shown); });

    QTemporaryDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("bench.kvd"));
    QuietHost host;
    Time("SaveProject (build + write)", 300, [&] {
        if (!SaveProject(path, kDefaultImageKey, settings, image, host))
            std::abort();
    });
    Time("OpenProject (read + apply)", 300, [&] {
        if (!OpenProject(path, kDefaultImageKey, image, shown, host))
            std::abort();
    });
    Time("ProjectFileBytes", n, [&] { (void)ProjectFileBytes(image, kDefaultImageKey); });
    const QByteArray bytes = ProjectFileBytes(image, kDefaultImageKey);
    Time("ParseProjectFile", n, [&] {
        if (!ParseProjectFile(bytes, kDefaultImageKey))
            std::abort();
    });
    return 0;
}
