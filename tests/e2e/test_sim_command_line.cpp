// kavel-sim's command line. Each command line is read in-process into a
// simulator, as the program reads it, and what it switches on is seen through
// the demo port on a clock that moves only when the test moves it, so no case
// waits to see that nothing more comes. The program itself runs for what only
// it shows: its exit status and streams, and its serving loop on a real
// pseudo-terminal for some cases of each table.
#include "SimProcess.h"

#include "link/CommandCodes.h"
#include "link/Connection.h"
#include "link/SerialFramePort.h"
#include "sim/DemoFramePort.h"
#include "sim/SimTestUtil.h"
#include "sim/Simulator.h"
#include "sim/program/CommandLine.h"

#include <gtest/gtest.h>

#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavel {
namespace {

using namespace std::chrono_literals;
using simprogram::PeriodicFrames;
using test::RunResult;
using test::RunSim;
using test::SimProcess;

constexpr int kUsage = 2;

// A command line as ReadCommandLine takes it: the status the program would
// end with (empty: it would serve) and what it would print.
struct ReadResult {
    std::optional<int> exitStatus;
    QString out;
    QString err;
};

ReadResult ReadArgs(const QStringList& args, Simulator& sim, PeriodicFrames* periodic) {
    ReadResult r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.exitStatus = simprogram::ReadCommandLine(QStringList{QStringLiteral("kavel-sim")} + args, sim,
                                               periodic, out, err);
    out.flush();
    err.flush();
    return r;
}

// A simulator read from a command line, and the demo port to it. They share a
// clock that moves only when the test moves it or a receive waits for a timer
// of the controller's; without a timer a receive finds nothing at once.
struct DemoSim {
    explicit DemoSim(const QStringList& args) {
        sim->SetClock(clock);
        read = ReadArgs(args, *sim, &periodic);
        port.Open(QString::fromLatin1(kDemoPortName), kBaudRate);
    }
    test::FakeSimClock clock;
    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    PeriodicFrames periodic;
    ReadResult read;
    DemoFramePort port{sim, clock};
};

TEST(SimCommandLine, UsageErrorsAreRefusedNamingTheCulprit) {
    struct Case {
        QStringList args;
        const char* err; // expected in stderr
    };
    const Case cases[] = {
        // Values out of range or not numbers: a bad text read as 0 would
        // switch a failure mode on (--stop-after x answering nothing).
        {{"--serial", "65536"}, "--serial"},
        {{"--serial", "0x10000"}, "--serial"},
        {{"--serial", "x"}, "'x'"},
        {{"--serial", "0x"}, "--serial"},
        {{"--serial", "0xg1"}, "--serial"},
        {{"--serial", "0x-1"}, "--serial"},
        {{"--serial", "-0x1"}, "--serial"},
        {{"--serial", "12 "}, "--serial"},
        {{"--no-reply", "256"}, "--no-reply"},
        {{"--no-reply", "0x100"}, "--no-reply"},
        {{"--no-reply", "-1"}, "--no-reply"},
        {{"--no-reply", "2", "--no-reply", "x"}, "--no-reply"},
        {{"--stop-after", "x"}, "--stop-after"},
        {{"--stop-after", "-1"}, "--stop-after"},
        {{"--stop-after", "4294967296"}, "--stop-after"},
        {{"--pull-after", "x"}, "--pull-after"},
        {{"--pull-after", "-1"}, "--pull-after"},
        {{"--garble", "once"}, "--garble"},
        {{"--garble", "-2"}, "--garble"},
        {{"--status", "93"}, "--status"},
        {{"--status", "93="}, "--status"},
        {{"--status", "93=0"}, "--status"},
        {{"--status", "93=256"}, "--status"},
        {{"--status", "=5"}, "--status"},
        {{"--status", "x=5"}, "'x'"},
        {{"--status", "7=5"}, "no status byte"}, // a section reply has none
        {{"--status", "2=5"}, "no status byte"},
        {{"--wrong-echo", "256"}, "--wrong-echo"},
        {{"--wrong-echo", "7=items"}, "'items'"},
        {{"--wrong-echo", "7="}, "--wrong-echo"},
        {{"--short-reply", "-1"}, "--short-reply"},
        {{"--short-reply", "97=1"}, "--short-reply"},
        {{"--blank=1"}, "--blank"},
        {{"--key", "0102030405060"}, "--key"},
        {{"--key", "01020304050607080"}, "--key"},
        {{"--key", "0102030405060g08"}, "'0102030405060g08'"},
        {{"--key", "0x02030405060708"}, "--key"},
        {{"--dtmf", "256"}, "--dtmf"},
        {{"--dtmf", "1", "--dtmf", "x"}, "'x'"},
        {{"--every", "0"}, "--every"},
        {{"--every", "3601"}, "--every"},
        {{"--demo-key=1"}, "--demo-key"},
        {{"--fob-after", "-1"}, "--fob-after"},
        {{"--fob-after", "Never"}, "'Never'"},
        {{"--fob-after", "3601"}, "--fob-after"},
        {{"--signal", "256"}, "--signal"},
        {{"--gsm-state", "-1"}, "--gsm-state"},
        {{"--battery", "65281"}, "--battery"},
        {{"--mains", "x"}, "--mains"},
        {{"--drift", "1001"}, "--drift"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--seed", "-1"}, "--seed"},
        {{"--corrupt-page", "2048"}, "--corrupt-page"},
        {{"--corrupt-page", "1", "--corrupt-page", "x"}, "'x'"},
        {{"--page-replies", "-1"}, "--page-replies"},
        {{"--page-replies", "many"}, "--page-replies"},
        {{"--ber", "x"}, "--ber"},
        {{"--ber", "-1e-4"}, "--ber"},
        {{"--ber", "1.5"}, "--ber"},
        {{"--ber", "nan"}, "--ber"},
        {{"--ber", "1e-4 "}, "--ber"},
        {{"--drop-rate", "2"}, "--drop-rate"},
        {{"--drop-rate", ""}, "--drop-rate"},
        {{"--burst-every", "0"}, "--burst-every"},
        {{"--burst-every", "x"}, "--burst-every"},
        {{"--burst-every", "4", "--burst-bytes", "0"}, "--burst-bytes"},
        {{"--burst-every", "4", "--burst-bytes", "4097"}, "--burst-bytes"},
        {{"--burst-bytes", "8"}, "--burst-bytes needs --burst-every"},
        {{"--restart-after", "-1"}, "--restart-after"},
        {{"--restart-after", "1", "--restart-silence", "-5"}, "--restart-silence"},
        {{"--restart-after", "1", "--restart-silence", "3600001"}, "--restart-silence"},
        {{"--restart-silence", "100"}, "--restart-silence needs --restart-after"},
        {{"--late-reply", "0"}, "--late-reply"},
        {{"--late-reply", "3", "--late-by", "x"}, "--late-by"},
        {{"--late-by", "100"}, "--late-by needs --late-reply"},
        {{"--line-seed", "-1"}, "--line-seed"},
        {{"--line-seed", "4294967296"}, "--line-seed"},
        // What the parser itself refuses.
        {{"--serial"}, "--serial"},
        {{"--bogus"}, "bogus"},
        {{"--noise=1"}, "--noise"},
        // Positional arguments: the simulator takes none.
        {{"extra"}, "'extra'"},
        {{"--serial", "5", "stray", "more"}, "'stray'"},
    };
    for (const Case& c : cases) {
        const std::string name = c.args.join(' ').toStdString();
        Simulator sim;
        PeriodicFrames periodic;
        const ReadResult r = ReadArgs(c.args, sim, &periodic);
        EXPECT_EQ(r.exitStatus, kUsage) << name;
        EXPECT_TRUE(r.out.isEmpty()) << name;
        EXPECT_TRUE(r.err.startsWith("kavel-sim: ")) << name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err)))
            << name << ": " << r.err.toStdString();
    }
}

// The program ends with 2 before it opens a terminal (no port printed), and
// says on stderr what the reading said: a refused value, a companion option
// alone, an option the parser refuses, a stray argument.
TEST(SimCommandLine, TheProgramExits2OnAUsageErrorAndServesNothing) {
    const QStringList runs[] = {
        {"--serial", "x"},
        {"--burst-bytes", "8"},
        {"--bogus"},
        {"--serial", "5", "stray"},
    };
    for (const QStringList& args : runs) {
        const std::string name = args.join(' ').toStdString();
        Simulator sim;
        PeriodicFrames periodic;
        const ReadResult read = ReadArgs(args, sim, &periodic);
        ASSERT_EQ(read.exitStatus, kUsage) << name;
        const RunResult r = RunSim(args);
        EXPECT_EQ(r.exitCode, kUsage) << name;
        EXPECT_TRUE(r.out.isEmpty()) << name << ": no port is served, none printed";
        EXPECT_EQ(r.err, read.err) << name;
    }
}

// The help names each failure option and the codes the simulator answers at
// all, so a user knows what --no-reply can silence.
TEST(SimCommandLine, HelpListsTheOptionsAndTheAnsweredCodes) {
    const RunResult r = RunSim({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    QStringList answered;
    const Simulator sim;
    for (int code = 0; code <= 0xFF; ++code)
        if (sim.Handles(static_cast<std::uint8_t>(code)))
            answered.append(QString::number(code));
    ASSERT_FALSE(answered.isEmpty());
    EXPECT_TRUE(r.out.contains(answered.join(", "))) << r.out.toStdString();
    for (const char* option : {"--serial",
                               "--no-reply",
                               "--wrong-probe-echo",
                               "--wrong-echo",
                               "--status",
                               "--short-reply",
                               "--blank",
                               "--stop-after",
                               "--garble",
                               "--pull-after",
                               "--noise",
                               "--pace",
                               "0x",
                               "--key",
                               "--dtmf",
                               "--every",
                               "--demo-key",
                               "--fob-after",
                               "--signal",
                               "--gsm-state",
                               "--battery",
                               "--mains",
                               "--drift",
                               "--seed",
                               "--corrupt-page",
                               "--page-replies",
                               "--ber",
                               "--drop-rate",
                               "--burst-every",
                               "--burst-bytes",
                               "--restart-after",
                               "--restart-silence",
                               "--line-seed"})
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(option))) << option;
}

// Values as the simulator takes them, each seen on the line: the requests
// probe, identification, probe go out at once, and the codes of the replies
// that arrive, in order, show which were answered.
struct NumberCase {
    QStringList args;
    std::vector<int> replies; // command codes, in arrival order
    int serial;               // in the identification reply, if one comes
    int drops;                // replies the receiver dropped as garbled
    bool onTerminal = false;  // run by the program on a pseudo-terminal too
};
const NumberCase kNumberCases[] = {
    {{"--serial", "0x10E1"}, {2, 3, 2}, 4321, 0, true},
    {{"--serial", "0XffFF"}, {2, 3, 2}, 65535, 0},
    {{"--serial", "4321"}, {2, 3, 2}, 4321, 0},
    {{"--serial", "010"}, {2, 3, 2}, 10, 0}, // decimal, not octal
    {{"--no-reply", "0x02"}, {3}, 2587, 0},
    {{"--no-reply", "0x03", "--no-reply", "80"}, {2, 2}, 0, 0},
    {{"--stop-after", "0x2"}, {2, 3}, 2587, 0},
    {{"--garble", "0x1"}, {3, 2}, 2587, 1, true},
    {{"--garble", "-1"}, {}, 0, 3},
    // Every bit flipped: no request survives the way in.
    {{"--ber", "1"}, {}, 0, 0},
    {{"--drop-rate", "1"}, {}, 0, 0},
    {{"--ber", "0", "--drop-rate", "0.0", "--line-seed", "0x7"}, {2, 3, 2}, 2587, 0},
    // The first reply, then the restart: a minute of silence.
    {{"--restart-after", "1", "--restart-silence", "60000"}, {2}, 0, 0},
    // A burst before every frame: the garbage runs into each of them.
    {{"--burst-every", "1", "--burst-bytes", "1", "--line-seed", "3"}, {}, 0, 3},
};

// The round of requests on port, and what comes back checked against c. On a
// terminal, this long without another reply counts as nothing more coming (a
// reply that comes later still fails the case); the demo port knows at once.
void CheckRound(FramePort& port, const NumberCase& c, const std::string& name) {
    constexpr int kReplyWaitMs = 5000;
    constexpr int kQuietMs = 300;
    const Frame probe{0, cmd::kProbe, QByteArray(1, char(kProbeByte))};
    port.Send(probe);
    port.Send(Frame{0, cmd::kIdentify, {}});
    port.Send(probe);

    std::vector<int> codes;
    for (std::size_t i = 0; i < c.replies.size(); ++i) {
        const std::optional<Frame> f = port.Receive(kReplyWaitMs);
        if (!f)
            break;
        codes.push_back(f->command);
        if (f->command == cmd::kIdentify) {
            EXPECT_EQ(SerialFromIdentification(*f), c.serial) << name;
        } else if (f->command == cmd::kProbe) {
            EXPECT_EQ(f->payload, probe.payload) << name;
        }
    }
    // Garbled replies show as drops, not frames: they get a reply's time.
    for (int waited = 0; port.DropCount() < c.drops && waited < kReplyWaitMs; waited += kQuietMs)
        if (const std::optional<Frame> f = port.Receive(kQuietMs))
            codes.push_back(f->command);
    if (const std::optional<Frame> more = port.Receive(kQuietMs))
        codes.push_back(more->command);
    EXPECT_EQ(codes, c.replies) << name;
    EXPECT_EQ(port.DropCount(), c.drops) << name;
}

TEST(SimCommandLine, NumbersAreDecimalOrHexAndDoWhatTheySay) {
    for (const NumberCase& c : kNumberCases) {
        const std::string name = c.args.join(' ').toStdString();
        DemoSim demo(c.args);
        ASSERT_EQ(demo.read.exitStatus, std::nullopt)
            << name << ": " << demo.read.err.toStdString();
        CheckRound(demo.port, c, name);
    }
}

TEST(SimCommandLine, NumbersDoWhatTheySayOnAPseudoTerminal) {
    for (const NumberCase& c : kNumberCases) {
        if (!c.onTerminal)
            continue;
        const std::string name = c.args.join(' ').toStdString();
        SimProcess sim(c.args);
        ASSERT_FALSE(sim.Port().isEmpty()) << name;
        SerialFramePort port;
        ASSERT_TRUE(port.Open(sim.Port(), kBaudRate)) << name;
        CheckRound(port, c, name);
        EXPECT_TRUE(port.Close()) << name;
        EXPECT_EQ(sim.Stop(), 0) << name;
    }
}

// The per-command failure options and the starting contents, each seen in
// the reply to one request on the other end of the terminal.
TEST(SimCommandLine, FailureOptionsShowInTheReply) {
    auto bytes = [](std::initializer_list<int> values) {
        QByteArray out;
        for (int v : values)
            out.append(static_cast<char>(v));
        return out;
    };
    const Frame readItem{0, cmd::kReadSection, bytes({2, 3})};
    const Frame diskInfo{0, cmd::kFileSystemInfo, {}};
    const Frame startMark{0, cmd::kReadSection, bytes({0, 0})};
    struct Case {
        QStringList args;
        Frame request;
        std::function<bool(const Frame&)> expected;
        const char* what;
    };
    const Case cases[] = {
        {{"--status", "97=7"},
         diskInfo,
         [&](const Frame& f) {
             return f == Frame{0, cmd::kFileSystemInfo, bytes({7}) + QByteArray(8, '\0')};
         },
         "status 7, zero fields"},
        {{"--short-reply", "0x61"},
         diskInfo,
         [](const Frame& f) { return f.command == cmd::kFileSystemInfo && f.payload.size() == 8; },
         "8 of 9 bytes"},
        {{"--wrong-echo", "7"},
         readItem,
         [](const Frame& f) {
             return f.command == cmd::kReadSection && f.payload.startsWith("\x03\x03");
         },
         "section 3 for 2"},
        {{"--wrong-echo", "7=item"},
         readItem,
         [](const Frame& f) {
             return f.command == cmd::kReadSection && f.payload.startsWith("\x02\x04");
         },
         "item 4 for 3"},
        {{"--wrong-echo", "97"},
         diskInfo,
         [](const Frame& f) { return f.command == (cmd::kFileSystemInfo ^ 0x80); },
         "another code"},
        {{},
         startMark,
         [&](const Frame& f) {
             return f.payload == bytes({0, 0, kStartMark0, kStartMark1});
         },
         "the default image"},
        {{"--blank"},
         startMark,
         [&](const Frame& f) {
             return f.payload == bytes({0, 0, 0, 0});
         },
         "a zero image"},
    };
    constexpr int kReplyWaitMs = 5000;
    for (const Case& c : cases) {
        const std::string name = c.args.join(' ').toStdString() + ": " + c.what;
        SimProcess sim(c.args);
        ASSERT_FALSE(sim.Port().isEmpty()) << name;
        SerialFramePort port;
        ASSERT_TRUE(port.Open(sim.Port(), kBaudRate)) << name;
        port.Send(c.request);
        const std::optional<Frame> reply = port.Receive(kReplyWaitMs);
        ASSERT_TRUE(reply) << name;
        EXPECT_TRUE(c.expected(*reply)) << name << ": code " << int(reply->command) << ", "
                                        << reply->payload.toHex(' ').toStdString();
        EXPECT_TRUE(port.Close()) << name;
        EXPECT_EQ(sim.Stop(), 0) << name;
    }
}

// The live options, each seen on the line: the status reply carries the
// readings given, and a learned fob is reported when its time has come,
// while the configurator only listens.
TEST(SimCommandLine, LiveOptionsShowOnTheLine) {
    const Frame status{0, cmd::kStatus, {}};
    const Frame learn{0, cmd::kKeeloqLearn, {}};
    const Frame learned{0, cmd::kKeeloqLearned, test::Bytes({1})};
    struct Case {
        QStringList args;
        std::vector<Frame> requests;
        std::vector<Frame> atOnce;               // in arrival order
        std::chrono::milliseconds after;         // nothing more until then,
        std::vector<Frame> later;                // and then these
        std::function<bool(const Frame&)> check; // of the one frame at once, instead
        const char* what;
    };
    const Case cases[] = {
        {{"--blank", "--signal", "30", "--gsm-state", "34", "--battery", "0xFF", "--mains", "4080"},
         {status},
         {},
         0ms,
         {},
         [](const Frame& f) {
             return f.command == cmd::kStatus && f.payload.size() == 35 &&
                    f.payload.mid(20, 4) == test::Bytes({0, 1, 0, 16}) &&
                    f.payload.mid(30, 2) == test::Bytes({30, 34});
         },
         "readings"},
        {{"--fob-after", "0"}, {learn}, {learn, learned}, 0ms, {}, nullptr, "a fob at once"},
        {{"--fob-after", "1"},
         {learn},
         {learn},
         1s,
         {learned},
         nullptr,
         "a fob a second later, with no request meanwhile"},
        {{"--fob-after", "never"}, {learn}, {learn}, 3600s, {}, nullptr, "no fob"},
    };
    for (const Case& c : cases) {
        const std::string name = c.args.join(' ').toStdString() + ": " + c.what;
        DemoSim demo(c.args);
        ASSERT_EQ(demo.read.exitStatus, std::nullopt)
            << name << ": " << demo.read.err.toStdString();
        for (const Frame& r : c.requests)
            demo.port.Send(r);
        std::vector<Frame> got;
        while (const std::optional<Frame> f = demo.port.Receive(0))
            got.push_back(*f);
        if (c.check) {
            ASSERT_EQ(got.size(), 1u) << name;
            EXPECT_TRUE(c.check(got[0])) << name << ": " << got[0].payload.toHex(' ').toStdString();
            continue;
        }
        EXPECT_EQ(got, c.atOnce) << name;
        demo.clock.now += c.after - 1ms;
        EXPECT_EQ(demo.port.Receive(0), std::nullopt) << name << ": before its time";
        demo.clock.now += 1ms;
        got.clear();
        while (const std::optional<Frame> f = demo.port.Receive(0))
            got.push_back(*f);
        EXPECT_EQ(got, c.later) << name;
    }
}

// The frames --key and --dtmf ask for, which the serving loop sends every
// --every seconds: the key as the table shows it goes byte 0 first on the
// line, and repeated DTMF bytes take turns.
TEST(SimCommandLine, KeyAndDtmfOptionsGiveTheFramesAndTheirPeriod) {
    const QByteArray key = test::Bytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    struct Case {
        QStringList args;
        std::optional<QByteArray> key; // the key frame's payload
        std::vector<std::uint8_t> dtmf;
        std::chrono::seconds every;
    };
    const Case cases[] = {
        {{"--key", "EF CD AB 89 67 45 23 01", "--every", "1"}, key, {}, 1s},
        {{"--key", "efcdab8967452301"}, key, {}, 5s},
        {{"--dtmf", "5", "--every", "0x3"}, std::nullopt, {5}, 3s},
        {{"--dtmf", "5", "--dtmf", "0x0A", "--key", "EFCDAB8967452301"}, key, {5, 10}, 5s},
        {{}, std::nullopt, {}, 5s},
    };
    for (const Case& c : cases) {
        const std::string name = c.args.join(' ').toStdString();
        DemoSim demo(c.args);
        ASSERT_EQ(demo.read.exitStatus, std::nullopt)
            << name << ": " << demo.read.err.toStdString();
        EXPECT_EQ(demo.periodic.every, c.every) << name;
        EXPECT_EQ(demo.periodic.dtmf, c.dtmf) << name;
        ASSERT_EQ(demo.periodic.key.has_value(), c.key.has_value()) << name;
        if (!c.key)
            continue;
        demo.sim->HoldKey(*demo.periodic.key);
        EXPECT_EQ(demo.port.Receive(0), (Frame{0, cmd::kTouchKeyRead, *c.key})) << name;
    }
}

// What falls due on the controller's timers and the frames sent every period
// go out while the configurator only listens: the program's serving loop
// wakes for them.
TEST(SimCommandLine, TheServingLoopSendsWhatFallsDueOnAPseudoTerminal) {
    SimProcess sim(
        {"--fob-after", "1", "--key", "EF CD AB 89 67 45 23 01", "--dtmf", "5", "--every", "1"});
    ASSERT_FALSE(sim.Port().isEmpty());
    SerialFramePort port;
    ASSERT_TRUE(port.Open(sim.Port(), kBaudRate));
    const Frame learn{0, cmd::kKeeloqLearn, {}};
    port.Send(learn);
    constexpr int kReplyWaitMs = 5000;
    EXPECT_EQ(port.Receive(kReplyWaitMs), learn);
    // A second after the start and a second after the request, in either
    // order; on a slow machine the period may come round again meanwhile.
    const std::vector<Frame> expected = {
        Frame{0, cmd::kKeeloqLearned, test::Bytes({1})},
        Frame{0, cmd::kTouchKeyRead, test::Bytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF})},
        Frame{0, cmd::kDtmfData, test::Bytes({5})},
    };
    auto seen = [&](const std::vector<Frame>& got, const Frame& f) {
        return std::find(got.begin(), got.end(), f) != got.end();
    };
    std::vector<Frame> got;
    while (!std::all_of(expected.begin(), expected.end(),
                        [&](const Frame& f) { return seen(got, f); })) {
        const std::optional<Frame> f = port.Receive(kReplyWaitMs);
        if (!f)
            break;
        EXPECT_TRUE(seen(expected, *f)) << "code " << int(f->command);
        got.push_back(*f);
    }
    for (const Frame& f : expected)
        EXPECT_TRUE(seen(got, f)) << "code " << int(f.command);
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(sim.Stop(), 0);
}

} // namespace
} // namespace kavel
