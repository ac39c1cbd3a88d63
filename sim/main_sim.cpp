// kavel-sim: the simulated controller on a pseudo-terminal. Prints the device
// path of the terminal's slave side (the port name to connect to) and serves
// until SIGINT or SIGTERM.
#include "sim/SimLine.h"
#include "sim/Simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
    gStop = 1;
}

// One byte is 10 bit times at 9600 baud; the controller takes a moment
// before it answers.
constexpr auto kByteTime = std::chrono::microseconds(10'000'000 / 9600);
constexpr auto kTurnaround = std::chrono::milliseconds(5);
// How often the loop looks at the stop flag when the line is quiet.
constexpr int kIdlePollMs = 200;

bool MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, kIdlePollMs);
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool Send(int fd, const QByteArray& bytes, bool paced) {
    if (!paced)
        return WriteAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::this_thread::sleep_for(kTurnaround);
    auto due = std::chrono::steady_clock::now();
    for (char byte : bytes) {
        due += kByteTime;
        std::this_thread::sleep_until(due);
        if (!WriteAll(fd, &byte, 1))
            return false;
    }
    return true;
}

// A numeric option's value within its range; a text that is not one is
// refused rather than read as 0, which would switch a failure mode on.
bool IntValue(const QString& text, int min, int max, const char* option, int* out) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max) {
        std::fprintf(stderr, "kavel-sim: bad %s\n", option);
        return false;
    }
    *out = value;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavel-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated controller on a pseudo-terminal. Prints the port name to connect to."));
    parser.addHelpOption();
    const QCommandLineOption serialOpt(QStringLiteral("serial"),
                                       QStringLiteral("Serial number (0-65535)."),
                                       QStringLiteral("n"), QStringLiteral("2587"));
    const QCommandLineOption paceOpt(
        QStringLiteral("pace"), QStringLiteral("Send replies at the pace of a 9600-baud line."));
    const QCommandLineOption noReplyOpt(
        QStringLiteral("no-reply"), QStringLiteral("Never answer this command code (repeatable)."),
        QStringLiteral("code"));
    const QCommandLineOption wrongEchoOpt(QStringLiteral("wrong-probe-echo"),
                                          QStringLiteral("Answer the probe with a wrong byte."));
    const QCommandLineOption stopAfterOpt(QStringLiteral("stop-after"),
                                          QStringLiteral("Stop answering after this many frames."),
                                          QStringLiteral("n"));
    const QCommandLineOption garbleOpt(QStringLiteral("garble"),
                                       QStringLiteral("Garble the first n replies (-1: all)."),
                                       QStringLiteral("n"));
    const QCommandLineOption noiseOpt(
        QStringLiteral("noise"), QStringLiteral("Put stray bytes on the line before each reply."));
    parser.addOptions(
        {serialOpt, paceOpt, noReplyOpt, wrongEchoOpt, stopAfterOpt, garbleOpt, noiseOpt});
    parser.process(app);

    auto sim = std::make_shared<kavel::Simulator>();
    int serial = 0;
    if (!IntValue(parser.value(serialOpt), 0, 0xFFFF, "--serial", &serial))
        return 2;
    sim->State().serial = static_cast<std::uint16_t>(serial);
    kavel::SimFailures& failures = sim->Failures();
    for (const QString& text : parser.values(noReplyOpt)) {
        int code = 0;
        if (!IntValue(text, 0, 255, "--no-reply", &code))
            return 2;
        failures.noReplyTo.insert(static_cast<std::uint8_t>(code));
    }
    failures.wrongProbeEcho = parser.isSet(wrongEchoOpt);
    failures.lineNoise = parser.isSet(noiseOpt);
    if (parser.isSet(stopAfterOpt) && !IntValue(parser.value(stopAfterOpt), 0, INT_MAX,
                                                "--stop-after", &failures.stopAfterFrames))
        return 2;
    if (parser.isSet(garbleOpt) &&
        !IntValue(parser.value(garbleOpt), -1, INT_MAX, "--garble", &failures.garbleReplies))
        return 2;
    const bool paced = parser.isSet(paceOpt);

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("kavel-sim: pseudo-terminal");
        return 1;
    }
    const char* slaveName = ptsname(master);
    if (!slaveName) {
        std::perror("kavel-sim: ptsname");
        return 1;
    }
    // Holding the slave side open keeps the terminal alive between clients, so
    // the master never sees a hang-up when a configurator closes the port.
    const int slaveHold = open(slaveName, O_RDWR | O_NOCTTY);
    if (slaveHold < 0 || !MakeRaw(slaveHold) || !MakeRaw(master)) {
        std::perror("kavel-sim: raw mode");
        return 1;
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    std::printf("%s\n", slaveName);
    std::fflush(stdout);

    kavel::SimLine line(sim);
    char buffer[512];
    while (!gStop) {
        pollfd p{master, POLLIN, 0};
        const int ready = poll(&p, 1, kIdlePollMs);
        if (ready < 0 && errno != EINTR) {
            std::perror("kavel-sim: poll");
            break;
        }
        if (ready <= 0 || !(p.revents & POLLIN))
            continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        line.Feed(QByteArrayView(buffer, n));
        const QByteArray out = line.TakeOutput();
        if (!out.isEmpty() && !Send(master, out, paced)) {
            std::perror("kavel-sim: write");
            break;
        }
    }
    close(slaveHold);
    close(master);
    return 0;
}
