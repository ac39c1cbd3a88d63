// kavel-sim: the simulated controller on a pseudo-terminal. Prints the device
// path of the terminal's slave side (the port name to connect to) and serves
// until SIGINT or SIGTERM.
#include "sim/SimLine.h"
#include "sim/Simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
#include <tuple>
#include <vector>

namespace {

// Set by the signal handler and read by the main loop. sig_atomic_t makes the write safe inside a
// handler.
volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
    // Only sets the flag. The loop notices it within one poll timeout of at most kIdlePollMs.
    gStop = 1;
}

// How often the loop looks at the stop flag when the line is quiet.
constexpr int kIdlePollMs = 200;

// cfmakeraw turns off echo, line editing and character translation, so frame bytes pass through
// untouched. Both directions are set to 9600 baud.
bool MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Loops until every byte is written, advancing past partial writes. A write interrupted by a
// signal is retried.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // When the terminal cannot take more, waits up to kIdlePollMs for it to become
            // writable and tries again.
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, kIdlePollMs);
                continue;
            }
            // Any other error gives up, and the caller stops the loop.
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The configurator's bytes reach the terminal at once; on a real line each
// one takes a byte time, so the request is counted as in only then.
void CountIn(std::chrono::steady_clock::time_point* requestIn, const kavel::SimPacing& pace,
             ssize_t bytes) {
    *requestIn = std::max(std::chrono::steady_clock::now(), *requestIn) +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(pace.Bytes(bytes));
}

// The answer starts a turnaround after the request is in, then a byte time a byte.
bool Send(int fd, const QByteArray& bytes, const kavel::SimPacing& pace,
          std::chrono::steady_clock::time_point requestIn) {
    // Without pacing, the whole answer goes out in one write.
    if (!pace.on)
        return WriteAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    auto due = requestIn +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(pace.turnaround);
    std::this_thread::sleep_until(due);
    // When the turnaround has already passed, for example for an unasked frame long after the last
    // request, the bytes are paced from now instead of bursting out to catch up.
    due = std::max(due, std::chrono::steady_clock::now());
    for (char byte : bytes) {
        // Each byte waits one byte time before it is written, so n bytes take n byte times.
        due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(pace.byteTime);
        std::this_thread::sleep_until(due);
        if (!WriteAll(fd, &byte, 1))
            return false;
    }
    return true;
}

// Unread bytes on the terminal beyond which nobody is reading: frames the
// controller sends on its own pile up there while no configurator has the
// port open, and a full terminal would block the simulator. A real line keeps
// nothing for a port nobody reads, so they are dropped.
constexpr int kMaxUnread = 2048;

// FIONREAD on the slave side counts the bytes written by the simulator that no client has read
// yet. Above kMaxUnread, TCIFLUSH discards them.
void DropUnread(int slave) {
    int unread = 0;
    if (ioctl(slave, FIONREAD, &unread) == 0 && unread > kMaxUnread)
        tcflush(slave, TCIFLUSH);
}

// The pseudo-terminal the controller is reached through. Its slave side is
// held open so the terminal stays alive between clients: the master never
// sees a hang-up when a configurator closes the port. Closing both makes the
// terminal go away under a configurator that still has it open, as a pulled
// USB cable does.
struct Terminal {
    // -1 while closed.
    int master = -1;
    // The slave side the simulator holds open itself. It is not the client's handle.
    int slaveHold = -1;
    QByteArray path;

    bool Open() {
        // O_NOCTTY keeps the terminal from becoming the simulator's controlling terminal.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            std::perror("kavel-sim: pseudo-terminal");
            return false;
        }
        const char* name = ptsname(master);
        if (!name) {
            std::perror("kavel-sim: ptsname");
            return false;
        }
        path = name;
        // Opened only after grantpt and unlockpt have succeeded; before that the slave cannot be
        // opened.
        slaveHold = open(name, O_RDWR | O_NOCTTY);
        // Both ends are made raw: the slave, because its settings govern what the client sees, and
        // the master, too.
        if (slaveHold < 0 || !MakeRaw(slaveHold) || !MakeRaw(master)) {
            std::perror("kavel-sim: raw mode");
            return false;
        }
        return true;
    }
    void PrintPath() const {
        std::printf("%s\n", path.constData());
        // Flushed at once, so a script reading stdout through a pipe gets the path without waiting
        // for a buffer to fill.
        std::fflush(stdout);
    }
    void Close() {
        if (slaveHold >= 0)
            close(slaveHold);
        if (master >= 0)
            close(master);
        // Reset to -1, so a second Close does nothing and a later Open starts clean.
        master = slaveHold = -1;
    }
};

// Exit status of a command line that cannot be served.
constexpr int kExitUsage = 2;

// A number as a user writes it: decimal, or hexadecimal after 0x. A leading 0
// stays decimal (010 is ten, not eight).
std::optional<long long> ParseNumber(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const char* first = bytes.constData();
    const char* const last = first + bytes.size();
    int base = 10;
    // Needs more than two characters, so "0x" alone is parsed as decimal; from_chars stops at the
    // 'x' and the text is refused. "0x10E1" gives 4321.
    if (bytes.size() > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        first += 2;
        base = 16;
        // from_chars would take a sign here too.
        if (*first == '-')
            return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(first, last, value, base);
    // Refuses text with trailing characters ("12a"), an empty string, and numbers out of range for
    // long long. A leading '+' is refused by from_chars too; a leading '-' in decimal is accepted
    // and left to the range check.
    if (error != std::errc() || end != last || first == last)
        return std::nullopt;
    return value;
}

// A numeric option's value within its range; a text that is not one is
// refused rather than read as 0, which would switch a failure mode on.
bool IntValue(const QString& text, int min, int max, const char* option, int* out) {
    const std::optional<long long> value = ParseNumber(text);
    // *out is written only after the range check passes.
    if (!value || *value < min || *value > max) {
        std::fprintf(stderr, "kavel-sim: %s: '%s' is not a number from %d to %d\n", option,
                     text.toLocal8Bit().constData(), min, max);
        return false;
    }
    *out = static_cast<int>(*value);
    return true;
}

// A seed of one of the random sequences, 0 to 2^32 - 1.
bool SeedValue(const QString& text, const char* option, std::uint64_t* out) {
    const std::optional<long long> seed = ParseNumber(text);
    // The upper bound is 2^32 - 1.
    if (!seed || *seed < 0 || *seed > 0xFFFFFFFFLL) {
        std::fprintf(stderr, "kavel-sim: %s: '%s' is not a number from 0 to 4294967295\n", option,
                     text.toLocal8Bit().constData());
        return false;
    }
    *out = static_cast<std::uint64_t>(*seed);
    return true;
}

// A probability, 0 to 1, plain or with an exponent (1e-4).
bool RateValue(const QString& text, const char* option, double* out) {
    const QByteArray bytes = text.toLatin1();
    const char* const last = bytes.constData() + bytes.size();
    double value = 0;
    // from_chars reads plain and exponent forms such as "1e-4"; "inf" parses but fails the range
    // check.
    const auto [end, error] = std::from_chars(bytes.constData(), last, value);
    // Written so that NaN fails too.
    if (error != std::errc() || end != last || !(value >= 0 && value <= 1)) {
        std::fprintf(stderr, "kavel-sim: %s: '%s' is not a probability from 0 to 1\n", option,
                     text.toLocal8Bit().constData());
        return false;
    }
    *out = value;
    return true;
}

// "CODE" or "CODE=VALUE" of the per-command options: the code and the text
// after '=' (empty when there is none).
bool CodeValue(const QString& text, const char* option, int* code, QString* value) {
    // "7=item" gives code 7 and value "item". "7" gives code 7 and an empty value. The value is
    // set even when the code turns out to be invalid.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    *value = eq < 0 ? QString() : text.mid(eq + 1);
    return IntValue(eq < 0 ? text : text.left(eq), 0, 255, option, code);
}

// --wrong-echo CODE[=FIELD]
bool WrongEchoValue(const QString& text, kavel::SimFailures& failures) {
    int code = 0;
    QString field;
    if (!CodeValue(text, "--wrong-echo", &code, &field))
        return false;
    const auto command = static_cast<std::uint8_t>(code);
    // Tests for '=' rather than for an empty field, so "7=" is refused instead of taking the
    // default field.
    if (!text.contains(QLatin1Char('=')))
        failures.wrongEcho[command] = kavel::DefaultEchoField(command);
    else if (field == QLatin1String("number"))
        failures.wrongEcho[command] = kavel::EchoField::Number;
    else if (field == QLatin1String("item"))
        failures.wrongEcho[command] = kavel::EchoField::Item;
    else if (field == QLatin1String("code"))
        failures.wrongEcho[command] = kavel::EchoField::Code;
    else {
        std::fprintf(stderr, "kavel-sim: --wrong-echo: '%s' is not number, item or code\n",
                     field.toLocal8Bit().constData());
        return false;
    }
    return true;
}

// --status CODE=N, for the commands whose replies carry a status.
bool StatusValue(const QString& text, kavel::SimFailures& failures) {
    int code = 0;
    QString statusText;
    if (!CodeValue(text, "--status", &code, &statusText))
        return false;
    // The code is checked before the form. A code without a status byte is refused with that
    // message even when '=' is missing.
    if (!kavel::HasStatusByte(static_cast<std::uint8_t>(code))) {
        std::fprintf(stderr, "kavel-sim: --status: the reply to code %d has no status byte\n",
                     code);
        return false;
    }
    if (!text.contains(QLatin1Char('='))) {
        std::fprintf(stderr, "kavel-sim: --status: '%s' is not CODE=N\n",
                     text.toLocal8Bit().constData());
        return false;
    }
    int status = 0;
    // The status must be 1 to 255, because ForcedStatus uses 0 to mean that no fault is set.
    if (!IntValue(statusText, 1, 255, "--status", &status))
        return false;
    failures.status[static_cast<std::uint8_t>(code)] = static_cast<std::uint8_t>(status);
    return true;
}

// --key HEX: the code as the key table shows it, byte 7 first; blanks between
// the groups are allowed.
bool KeyValue(const QString& text, kavel::KeyCodeBytes* code) {
    QString hex = text;
    // Only spaces are removed; tabs and other blanks fail the pattern.
    hex.remove(QLatin1Char(' '));
    static const QRegularExpression kHex(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    if (!kHex.match(hex).hasMatch()) {
        std::fprintf(stderr, "kavel-sim: --key: '%s' is not 16 hexadecimal digits\n",
                     text.toLocal8Bit().constData());
        return false;
    }
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    // The byte order is reversed. "01 23 45 67 89 AB CD EF" gives code[0] = 0xEF and code[7] =
    // 0x01.
    for (int i = 0; i < kavel::kKeyCodeBytes; ++i)
        (*code)[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(bytes[kavel::kKeyCodeBytes - 1 - i]);
    return true;
}

// --fob-after S or never.
bool FobAfterValue(const QString& text, kavel::SimLive& live) {
    if (text == QLatin1String("never")) {
        // An empty fobPressAfter means no press ever comes and the learning runs out.
        live.fobPressAfter.reset();
        return true;
    }
    const std::optional<long long> seconds = ParseNumber(text);
    if (!seconds || *seconds < 0 || *seconds > 3600) {
        std::fprintf(stderr,
                     "kavel-sim: --fob-after: '%s' is not a number from 0 to 3600 or never\n",
                     text.toLocal8Bit().constData());
        return false;
    }
    // 0 is kept as zero seconds, which StartFobLearning turns into a press at once.
    live.fobPressAfter = std::chrono::seconds(*seconds);
    return true;
}

// The codes whose replies carry a status, for the help.
QString StatusCodes() {
    QStringList codes;
    // Scans all 256 codes, so the help follows HasStatusByte.
    for (int code = 0; code <= 0xFF; ++code)
        if (kavel::HasStatusByte(static_cast<std::uint8_t>(code)))
            codes.append(QString::number(code));
    return codes.join(QStringLiteral(", "));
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
    // Held by a shared pointer because SimLine is built from it further down.
    auto sim = std::make_shared<kavel::Simulator>();
    // Read after the constructor has registered the handlers, and before the parser, because the
    // help texts contain it.
    const QString answered = AnsweredCodes(*sim);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated controller on a pseudo-terminal. Prints the port name to "
                       "connect to and serves until SIGINT or SIGTERM.\n"
                       "It takes the command codes %1 and leaves every other code "
                       "unanswered; 30 and 31 set its clock and 11 starts a firmware update, and "
                       "none of them is answered.\n"
                       "Numbers are decimal, or hexadecimal after 0x (0x10E1).")
            .arg(answered));
    const QCommandLineOption helpOpt = parser.addHelpOption();
    const QCommandLineOption serialOpt(
        QStringLiteral("serial"),
        QStringLiteral("Serial number that the identification (code 3) reports, 0-65535; "
                       "2587 when not given."),
        QStringLiteral("n"), QStringLiteral("2587"));
    const QCommandLineOption paceOpt(
        QStringLiteral("pace"),
        QStringLiteral("Keep the pace of a 9600-baud line, 1.04 ms a byte in both directions: "
                       "the answer starts 5 ms after the request's last byte would be in."));
    const QCommandLineOption blankOpt(
        QStringLiteral("blank"),
        QStringLiteral("Start as a blank controller: zero configuration and voice table, empty "
                       "disk. Otherwise it starts with the default configuration and a disk "
                       "holding some of the default voice files."));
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
    const QCommandLineOption wrongFieldOpt(
        QStringLiteral("wrong-echo"),
        QStringLiteral("Answer this command code with a wrong echo (repeatable). CODE alone "
                       "alters the section or part number (7, 8, 12, 13) or the probe byte "
                       "(2), and the reply's command code for the others. CODE=number, "
                       "CODE=item (the item number of 7 and 8) or CODE=code name the field."),
        QStringLiteral("code[=field]"));
    const QCommandLineOption statusOpt(
        QStringLiteral("status"),
        QStringLiteral("Answer the file-system command CODE (%1) with status N, 1-255, and do "
                       "nothing (repeatable).")
            .arg(StatusCodes()),
        QStringLiteral("code=n"));
    const QCommandLineOption shortReplyOpt(
        QStringLiteral("short-reply"),
        QStringLiteral("Answer requests with this command code one payload byte short "
                       "(repeatable)."),
        QStringLiteral("code"));
    const QCommandLineOption stopAfterOpt(
        QStringLiteral("stop-after"),
        QStringLiteral("Answer only the first n frames that arrive whole, of any code (those "
                       "left unanswered count too); nothing after them."),
        QStringLiteral("n"));
    const QCommandLineOption pullAfterOpt(
        QStringLiteral("pull-after"),
        QStringLiteral("Pull the cable once n frames have come in: the terminal goes away under "
                       "the configurator's open port. A new terminal takes its place at once, "
                       "its path printed on the next line (the cable plugged back in)."),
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
    const QCommandLineOption berOpt(
        QStringLiteral("ber"),
        QStringLiteral("Bit error rate of the line, both ways, 0-1 (1e-4): each bit flips with "
                       "this probability; a damaged frame is dropped whole by its receiver."),
        QStringLiteral("p"));
    const QCommandLineOption dropRateOpt(
        QStringLiteral("drop-rate"),
        QStringLiteral("Lose each byte on the line, both ways, with this probability, 0-1."),
        QStringLiteral("p"));
    const QCommandLineOption burstEveryOpt(
        QStringLiteral("burst-every"),
        QStringLiteral("Put a burst of random bytes, zeros among them, on the line before every "
                       "n-th frame sent, of any code; the frame after it is mostly lost."),
        QStringLiteral("n"));
    const QCommandLineOption burstBytesOpt(
        QStringLiteral("burst-bytes"),
        QStringLiteral("Bytes in each burst of --burst-every, 1-4096; 32 when not given."),
        QStringLiteral("b"));
    const QCommandLineOption restartAfterOpt(
        QStringLiteral("restart-after"),
        QStringLiteral("Restart once, after n frames have come in: the open file is forgotten "
                       "(what was written to it stays) and nothing is answered until "
                       "--restart-silence has passed."),
        QStringLiteral("n"));
    const QCommandLineOption restartSilenceOpt(
        QStringLiteral("restart-silence"),
        QStringLiteral("Milliseconds the controller stays silent after --restart-after, "
                       "0-3600000; 2000 when not given."),
        QStringLiteral("ms"));
    const QCommandLineOption lateReplyOpt(
        QStringLiteral("late-reply"),
        QStringLiteral("Hold back the reply to the nth frame that comes in (1: the first) for "
                       "--late-by, like a controller busy for a moment."),
        QStringLiteral("n"));
    const QCommandLineOption lateByOpt(
        QStringLiteral("late-by"),
        QStringLiteral("Milliseconds --late-reply holds its reply back, 0-3600000; 1500 when "
                       "not given."),
        QStringLiteral("ms"));
    const QCommandLineOption lineSeedOpt(
        QStringLiteral("line-seed"),
        QStringLiteral("Seed of the random line faults (--ber, --drop-rate, --burst-every), "
                       "0-4294967295; the same seed gives the same damage."),
        QStringLiteral("n"));
    const QCommandLineOption corruptPageOpt(
        QStringLiteral("corrupt-page"),
        QStringLiteral("Keep firmware page n (0-%1) with its first byte altered when it is "
                       "written (code 9), so that it reads back (code 10) differently "
                       "(repeatable).")
            .arg(kavel::kSimFirmwarePages - 1),
        QStringLiteral("n"));
    const QCommandLineOption pageRepliesOpt(
        QStringLiteral("page-replies"),
        QStringLiteral("Answer only the first n firmware page commands (codes 9 and 10 "
                       "together); after them pages are neither written nor read."),
        QStringLiteral("n"));
    const QCommandLineOption keyOpt(
        QStringLiteral("key"),
        QStringLiteral("Hold this touch key to the reader every --every seconds (code 20). HEX "
                       "is 16 hexadecimal digits as the key table shows the code, byte 7 "
                       "first; blanks between the groups are allowed."),
        QStringLiteral("hex"));
    const QCommandLineOption dtmfOpt(
        QStringLiteral("dtmf"),
        QStringLiteral("Send this DTMF data byte, 0-255 (code 59), every --every seconds; "
                       "repeated, the bytes take turns."),
        QStringLiteral("n"));
    const QCommandLineOption everyOpt(
        QStringLiteral("every"),
        QStringLiteral("Seconds between the frames of --key and --dtmf, 1-3600; 5 when not "
                       "given. The first comes one period after the start."),
        QStringLiteral("s"), QStringLiteral("5"));
    const QCommandLineOption demoKeyOpt(
        QStringLiteral("demo-key"),
        QStringLiteral("Like the built-in demo: hold a new key to the reader whenever no "
                       "request came for 1 s, once until the next request. A configurator "
                       "stops polling while it waits for a key."));
    const QCommandLineOption fobAfterOpt(
        QStringLiteral("fob-after"),
        QStringLiteral("Seconds after a learn request (code 111) until the fob is pressed and "
                       "reported (code 114), 0-3600, or never; 3 when not given."),
        QStringLiteral("s|never"), QStringLiteral("3"));
    const QCommandLineOption signalOpt(
        QStringLiteral("signal"),
        QStringLiteral("GSM signal level in the status reply (code 80), 0-255."),
        QStringLiteral("n"));
    const QCommandLineOption gsmStateOpt(
        QStringLiteral("gsm-state"),
        QStringLiteral("GSM state byte in the status reply, 0-255 (34: SIM card error)."),
        QStringLiteral("n"));
    const QCommandLineOption batteryOpt(
        QStringLiteral("battery"),
        QStringLiteral("Raw battery voltage in the status reply, 0-65280 (volts = raw / 4096 x "
                       "19)."),
        QStringLiteral("raw"));
    const QCommandLineOption mainsOpt(
        QStringLiteral("mains"),
        QStringLiteral("Raw external supply voltage in the status reply, 0-65280."),
        QStringLiteral("raw"));
    const QCommandLineOption driftOpt(
        QStringLiteral("drift"),
        QStringLiteral("Move each input level by up to n either way in every status reply, "
                       "0-1000 (0: steady levels)."),
        QStringLiteral("n"));
    const QCommandLineOption seedOpt(
        QStringLiteral("seed"),
        QStringLiteral("Seed of the level drift, 0-4294967295; the same seed gives the same "
                       "levels reply by reply."),
        QStringLiteral("n"));
    parser.addOptions({serialOpt,      paceOpt,         blankOpt,          noReplyOpt,
                       wrongEchoOpt,   wrongFieldOpt,   statusOpt,         shortReplyOpt,
                       stopAfterOpt,   pullAfterOpt,    garbleOpt,         noiseOpt,
                       keyOpt,         dtmfOpt,         everyOpt,          demoKeyOpt,
                       fobAfterOpt,    signalOpt,       gsmStateOpt,       batteryOpt,
                       mainsOpt,       driftOpt,        seedOpt,           corruptPageOpt,
                       pageRepliesOpt, berOpt,          dropRateOpt,       burstEveryOpt,
                       burstBytesOpt,  restartAfterOpt, restartSilenceOpt, lineSeedOpt,
                       lateReplyOpt,   lateByOpt});

    // parse rather than process, so errors and help go to this program's own output and exit
    // status.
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
    // The simulator takes no positional arguments.
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kavel-sim: unexpected argument '%s'\n",
                     parser.positionalArguments().first().toLocal8Bit().constData());
        return kExitUsage;
    }

    int serial = 0;
    // The option has a default of "2587", so value() always returns text to check.
    if (!IntValue(parser.value(serialOpt), 0, 0xFFFF, "--serial", &serial))
        return kExitUsage;
    sim->State().serial = static_cast<std::uint16_t>(serial);
    kavel::SimFailures& failures = sim->Failures();
    // Each repeated --no-reply adds a code. A code given twice is stored once, since noReplyTo is
    // a set.
    for (const QString& text : parser.values(noReplyOpt)) {
        int code = 0;
        if (!IntValue(text, 0, 255, "--no-reply", &code))
            return kExitUsage;
        failures.noReplyTo.insert(static_cast<std::uint8_t>(code));
    }
    for (const QString& text : parser.values(wrongFieldOpt))
        if (!WrongEchoValue(text, failures))
            return kExitUsage;
    for (const QString& text : parser.values(statusOpt))
        if (!StatusValue(text, failures))
            return kExitUsage;
    for (const QString& text : parser.values(shortReplyOpt)) {
        int code = 0;
        if (!IntValue(text, 0, 255, "--short-reply", &code))
            return kExitUsage;
        failures.shortReplyTo.insert(static_cast<std::uint8_t>(code));
    }
    for (const QString& text : parser.values(corruptPageOpt)) {
        int page = 0;
        if (!IntValue(text, 0, kavel::kSimFirmwarePages - 1, "--corrupt-page", &page))
            return kExitUsage;
        failures.corruptPages.insert(page);
    }
    // Unset, pageCommandsAnswered keeps -1, which answers every page command.
    if (parser.isSet(pageRepliesOpt) && !IntValue(parser.value(pageRepliesOpt), 0, INT_MAX,
                                                  "--page-replies", &failures.pageCommandsAnswered))
        return kExitUsage;
    // Plain switches: present is on.
    failures.wrongProbeEcho = parser.isSet(wrongEchoOpt);
    failures.lineNoise = parser.isSet(noiseOpt);
    if (parser.isSet(stopAfterOpt) && !IntValue(parser.value(stopAfterOpt), 0, INT_MAX,
                                                "--stop-after", &failures.stopAfterFrames))
        return kExitUsage;
    if (parser.isSet(pullAfterOpt) && !IntValue(parser.value(pullAfterOpt), 0, INT_MAX,
                                                "--pull-after", &failures.pullCableAfterFrames))
        return kExitUsage;
    // -1 is allowed here and means every reply.
    if (parser.isSet(garbleOpt) &&
        !IntValue(parser.value(garbleOpt), -1, INT_MAX, "--garble", &failures.garbleReplies))
        return kExitUsage;
    if (parser.isSet(berOpt) && !RateValue(parser.value(berOpt), "--ber", &failures.bitErrorRate))
        return kExitUsage;
    if (parser.isSet(dropRateOpt) &&
        !RateValue(parser.value(dropRateOpt), "--drop-rate", &failures.dropByteRate))
        return kExitUsage;
    // The minimum is 1, because 0 would mean no bursts at all.
    if (parser.isSet(burstEveryOpt) && !IntValue(parser.value(burstEveryOpt), 1, INT_MAX,
                                                 "--burst-every", &failures.garbageBurstEvery))
        return kExitUsage;
    if (parser.isSet(burstBytesOpt) && !IntValue(parser.value(burstBytesOpt), 1, 4096,
                                                 "--burst-bytes", &failures.garbageBurstBytes))
        return kExitUsage;
    if (parser.isSet(restartAfterOpt) && !IntValue(parser.value(restartAfterOpt), 0, INT_MAX,
                                                   "--restart-after", &failures.restartAfterFrames))
        return kExitUsage;
    if (parser.isSet(restartSilenceOpt)) {
        int ms = 0;
        if (!IntValue(parser.value(restartSilenceOpt), 0, 3'600'000, "--restart-silence", &ms))
            return kExitUsage;
        failures.restartSilence = std::chrono::milliseconds(ms);
    }
    // The minimum is 1, because 0 means no late reply.
    if (parser.isSet(lateReplyOpt) &&
        !IntValue(parser.value(lateReplyOpt), 1, INT_MAX, "--late-reply", &failures.lateReplyTo))
        return kExitUsage;
    if (parser.isSet(lateByOpt)) {
        int ms = 0;
        if (!IntValue(parser.value(lateByOpt), 0, 3'600'000, "--late-by", &ms))
            return kExitUsage;
        failures.lateReplyBy = std::chrono::milliseconds(ms);
    }
    // A companion option alone would change nothing the user could see.
    for (const auto& [companion, needs, name] :
         {std::tuple{&burstBytesOpt, &burstEveryOpt, "--burst-bytes needs --burst-every"},
          std::tuple{&restartSilenceOpt, &restartAfterOpt,
                     "--restart-silence needs --restart-after"},
          std::tuple{&lateByOpt, &lateReplyOpt, "--late-by needs --late-reply"}}) {
        // Options are only checked for presence here; their values were parsed above.
        if (parser.isSet(*companion) && !parser.isSet(*needs)) {
            std::fprintf(stderr, "kavel-sim: %s\n", name);
            return kExitUsage;
        }
    }
    if (parser.isSet(lineSeedOpt) &&
        !SeedValue(parser.value(lineSeedOpt), "--line-seed", &failures.lineSeed))
        return kExitUsage;
    // Pacing is on only with --pace.
    sim->Pacing().on = parser.isSet(paceOpt);
    // The demo state is loaded after the failure options and before the live options below, so
    // those options override the demo readings.
    if (!parser.isSet(blankOpt))
        kavel::LoadDemoState(sim->State());

    // The live side, after the starting state so the options win over it.
    kavel::SimLive& live = sim->State().live;
    std::optional<kavel::KeyCodeBytes> key;
    // emplace makes key engaged before parsing. On failure the program exits, so an engaged key
    // always holds parsed bytes.
    if (parser.isSet(keyOpt) && !KeyValue(parser.value(keyOpt), &key.emplace()))
        return kExitUsage;
    std::vector<std::uint8_t> dtmf;
    for (const QString& text : parser.values(dtmfOpt)) {
        int value = 0;
        if (!IntValue(text, 0, 255, "--dtmf", &value))
            return kExitUsage;
        dtmf.push_back(static_cast<std::uint8_t>(value));
    }
    int everySeconds = 0;
    // --every defaults to "5", so this always runs. It is used only when --key or --dtmf is given.
    if (!IntValue(parser.value(everyOpt), 1, 3600, "--every", &everySeconds))
        return kExitUsage;
    // --fob-after has a default of "3", so the demo state's fob delay is always overridden.
    if (!FobAfterValue(parser.value(fobAfterOpt), live))
        return kExitUsage;
    // One parse path for the byte-sized readings. The reference points to options that outlive the
    // loop.
    struct ByteOption {
        const QCommandLineOption& option;
        const char* name;
        std::uint8_t* field;
    };
    for (const ByteOption& o : {ByteOption{signalOpt, "--signal", &live.gsmSignal},
                                ByteOption{gsmStateOpt, "--gsm-state", &live.gsmState}}) {
        int value = 0;
        if (!parser.isSet(o.option))
            continue;
        if (!IntValue(parser.value(o.option), 0, 255, o.name, &value))
            return kExitUsage;
        *o.field = static_cast<std::uint8_t>(value);
    }
    // kSimMaxReading is 255 × 255 + 255 = 65280, the range the help states.
    if (parser.isSet(batteryOpt) && !IntValue(parser.value(batteryOpt), 0, kavel::kSimMaxReading,
                                              "--battery", &live.batteryRaw))
        return kExitUsage;
    if (parser.isSet(mainsOpt) &&
        !IntValue(parser.value(mainsOpt), 0, kavel::kSimMaxReading, "--mains", &live.mainsRaw))
        return kExitUsage;
    if (parser.isSet(driftOpt) &&
        !IntValue(parser.value(driftOpt), 0, 1000, "--drift", &live.drift))
        return kExitUsage;
    if (parser.isSet(seedOpt) && !SeedValue(parser.value(seedOpt), "--seed", &live.driftSeed))
        return kExitUsage;
    // One second of quiet, as the help describes.
    if (parser.isSet(demoKeyOpt))
        live.keyWhenQuietFor = std::chrono::seconds(1);

    Terminal term;
    // Exit status 1 tells a terminal failure apart from a usage error (2).
    if (!term.Open())
        return 1;

    // The handler only sets gStop. A blocked poll returns with EINTR and the loop then sees the
    // flag.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    // Printed only once the terminal is open and the signals are handled.
    term.PrintPath();

    kavel::SimLine line(sim);
    char buffer[512];
    // Starts in the past, so unasked frames sent before any request go out without waiting for a
    // turnaround.
    std::chrono::steady_clock::time_point requestIn{};
    const auto every = std::chrono::seconds(everySeconds);
    std::optional<std::chrono::steady_clock::time_point> nextPeriodic;
    // Without --key or --dtmf, no periodic wake is set.
    if (key || !dtmf.empty())
        nextPeriodic = std::chrono::steady_clock::now() + every;
    std::size_t nextDtmf = 0;
    while (!gStop) {
        // Wake for the line, for the next frame the controller sends on its
        // own, or to look at the stop flag.
        std::optional<std::chrono::steady_clock::time_point> wake = sim->NextDue();
        // The earlier of the next timer and the next periodic frame.
        if (nextPeriodic && (!wake || *nextPeriodic < *wake))
            wake = nextPeriodic;
        int timeoutMs = kIdlePollMs;
        if (wake) {
            // Rounded up, so the loop never wakes before the time is due. A wake 37.2 ms away
            // waits 38 ms; a past wake gives 0, and no wake at all keeps 200 ms.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *wake - std::chrono::steady_clock::now());
            timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, kIdlePollMs));
        }
        pollfd p{term.master, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        // EINTR falls through with no data, and the while condition then checks gStop.
        if (ready < 0 && errno != EINTR) {
            std::perror("kavel-sim: poll");
            break;
        }
        if (ready > 0 && (p.revents & POLLIN)) {
            // Reads at most 512 bytes per turn; a longer request is read over several turns. A
            // read of zero or an error is ignored.
            const ssize_t n = read(term.master, buffer, sizeof buffer);
            if (n > 0) {
                // Only with pacing: each read pushes requestIn on by the byte time of what
                // arrived.
                if (sim->Pacing().on)
                    CountIn(&requestIn, sim->Pacing(), n);
                line.Feed(QByteArrayView(buffer, n));
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (nextPeriodic && *nextPeriodic <= now) {
            if (key)
                sim->HoldKey(*key);
            if (!dtmf.empty())
                sim->SendDtmf(dtmf[nextDtmf++ % dtmf.size()]);
            // After a stall, one frame and the next a whole period later.
            *nextPeriodic += every;
            // Every 5 s, due at 10 s, and reached at 11 s: next is 15 s. Reached at 23 s instead:
            // 15 s has passed too, so next is 28 s.
            if (*nextPeriodic <= now)
                *nextPeriodic = now + every;
        }
        // The cable out: the terminal goes away under the open port, and
        // what the controller had to say is lost with it.
        if (sim->CablePulled()) {
            // Output pending at the pull is taken and thrown away.
            line.TakeOutput();
            term.Close();
            // Disarms the fault, so the new terminal stays plugged in.
            sim->PlugCableBack();
            if (!term.Open())
                return 1;
            term.PrintPath();
            // Skips sending, since the configurator has not opened the new path yet.
            continue;
        }
        // Replies and what fell due on the controller's timers.
        const QByteArray out = line.TakeOutput();
        if (out.isEmpty())
            continue;
        // Before each send, unread output beyond kMaxUnread is dropped, so writing never blocks on
        // a port nobody reads.
        DropUnread(term.slaveHold);
        // requestIn times the answer from the end of the last request when pacing is on.
        if (!Send(term.master, out, sim->Pacing(), requestIn)) {
            std::perror("kavel-sim: write");
            break;
        }
    }
    // Reached on SIGINT, SIGTERM, or a poll or write error; both sides of the terminal are closed.
    term.Close();
    return 0;
}
