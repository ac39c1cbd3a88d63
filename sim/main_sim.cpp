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
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// Exit status of a command line that cannot be served.
constexpr int kExitUsage = 2;

// A number as a user writes it: decimal, or hexadecimal after 0x. A leading 0
// stays decimal (010 is ten, not eight).
std::optional<long long> ParseNumber(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const char* first = bytes.constData();
    const char* const last = first + bytes.size();
    int base = 10;
    if (bytes.size() > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        first += 2;
        base = 16;
        // from_chars would take a sign here too.
        if (*first == '-')
            return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(first, last, value, base);
    if (error != std::errc() || end != last || first == last)
        return std::nullopt;
    return value;
}

// A numeric option's value within its range; a text that is not one is
// refused rather than read as 0, which would switch a failure mode on.
bool IntValue(const QString& text, int min, int max, const char* option, int* out) {
    const std::optional<long long> value = ParseNumber(text);
    if (!value || *value < min || *value > max) {
        std::fprintf(stderr, "kavel-sim: %s: '%s' is not a number from %d to %d\n", option,
                     text.toLocal8Bit().constData(), min, max);
        return false;
    }
    *out = static_cast<int>(*value);
    return true;
}

// The codes the simulator answers, from its own handler table, so the help
// stays true when a command is added.
QString AnsweredCodes(const kavel::Simulator& sim) {
    QStringList codes;
    for (int code = 0; code <= 0xFF; ++code)
        if (sim.Handles(static_cast<std::uint8_t>(code)))
            codes.append(QString::number(code));
    return codes.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavel-sim"));
    auto sim = std::make_shared<kavel::Simulator>();
    const QString answered = AnsweredCodes(*sim);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated controller on a pseudo-terminal. Prints the port name to "
                       "connect to and serves until SIGINT or SIGTERM.\n"
                       "It answers the command codes %1 and leaves every other code "
                       "unanswered.\n"
                       "Numbers are decimal, or hexadecimal after 0x (0x10E1).")
            .arg(answered));
    const QCommandLineOption helpOpt = parser.addHelpOption();
    const QCommandLineOption serialOpt(
        QStringLiteral("serial"),
        QStringLiteral("Serial number that the identification (code 3) reports, 0-65535; "
                       "2587 when not given."),
        QStringLiteral("n"), QStringLiteral("2587"));
    const QCommandLineOption paceOpt(QStringLiteral("pace"),
                                     QStringLiteral("Send at the pace of a 9600-baud line: 5 ms of "
                                                    "turnaround, then 1.04 ms a byte."));
    const QCommandLineOption noReplyOpt(
        QStringLiteral("no-reply"),
        QStringLiteral("Leave requests with this command code unanswered, 0-255 (repeatable). "
                       "Only %1 are answered otherwise.")
            .arg(answered),
        QStringLiteral("code"));
    const QCommandLineOption wrongEchoOpt(
        QStringLiteral("wrong-probe-echo"),
        QStringLiteral("Answer the probe (code 2) with its byte inverted, in a frame that "
                       "arrives whole."));
    const QCommandLineOption stopAfterOpt(
        QStringLiteral("stop-after"),
        QStringLiteral("Answer only the first n frames that arrive whole, of any code (those "
                       "left unanswered count too); nothing after them."),
        QStringLiteral("n"));
    const QCommandLineOption garbleOpt(
        QStringLiteral("garble"),
        QStringLiteral("Corrupt the checksum of the first n frames sent, of any code (-1: all), "
                       "so the receiver drops them. Requests left unanswered do not count."),
        QStringLiteral("n"));
    const QCommandLineOption noiseOpt(
        QStringLiteral("noise"),
        QStringLiteral("Put stray bytes and a delimiter on the line before every frame sent, of "
                       "any code; the receiver drops them and reads the frame after."));
    parser.addOptions(
        {serialOpt, paceOpt, noReplyOpt, wrongEchoOpt, stopAfterOpt, garbleOpt, noiseOpt});

    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "kavel-sim: %s\n", parser.errorText().toLocal8Bit().constData());
        return kExitUsage;
    }
    if (parser.isSet(helpOpt)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Qt's own help of its options; prints and exits.
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kavel-sim: unexpected argument '%s'\n",
                     parser.positionalArguments().first().toLocal8Bit().constData());
        return kExitUsage;
    }

    int serial = 0;
    if (!IntValue(parser.value(serialOpt), 0, 0xFFFF, "--serial", &serial))
        return kExitUsage;
    sim->State().serial = static_cast<std::uint16_t>(serial);
    kavel::SimFailures& failures = sim->Failures();
    for (const QString& text : parser.values(noReplyOpt)) {
        int code = 0;
        if (!IntValue(text, 0, 255, "--no-reply", &code))
            return kExitUsage;
        failures.noReplyTo.insert(static_cast<std::uint8_t>(code));
    }
    failures.wrongProbeEcho = parser.isSet(wrongEchoOpt);
    failures.lineNoise = parser.isSet(noiseOpt);
    if (parser.isSet(stopAfterOpt) && !IntValue(parser.value(stopAfterOpt), 0, INT_MAX,
                                                "--stop-after", &failures.stopAfterFrames))
        return kExitUsage;
    if (parser.isSet(garbleOpt) &&
        !IntValue(parser.value(garbleOpt), -1, INT_MAX, "--garble", &failures.garbleReplies))
        return kExitUsage;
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
