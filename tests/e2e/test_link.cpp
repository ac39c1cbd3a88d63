// The real configurator code against kavel-sim over a pseudo-terminal, and
// kavelctl as a user runs it.
#include "SimProcess.h"

#include "link/LinkFakes.h"

#include "link/CommandCodes.h"
#include "link/Connection.h"
#include "link/SerialFramePort.h"
#include "sim/DemoFramePort.h"

#include <gtest/gtest.h>

#include <csignal>

namespace kavel {
namespace {

using test::CountingPauser;
using test::RecordingHost;
using test::RunCtl;
using test::SimProcess;

// Both are matched as substrings of stderr in InfoFailuresAndUsage, and kOpenFailed is the lead-in
// to which the port's own cause is appended.
const QString kNotFound = QString::fromUtf8("Устройство не найдено");
const QString kOpenFailed = QString::fromUtf8("Ошибка при открыти порта");

// Two rounds on one Connection and one simulator check that a disconnect leaves the link reusable.
// The serial given with --serial comes back as text each time, and the host gets no message in
// either round.
TEST(PtyLink, ConnectIdentifyDisconnectAndAgain) {
    SimProcess sim({"--serial", "4242"});
    ASSERT_FALSE(sim.Port().isEmpty());
    RecordingHost host;
    Connection link(MakeFramePort);
    // The host's messages are never cleared between rounds, so the second round's empty checks
    // also cover the first.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(link.Connect(sim.Port(), host)) << host.messages.join(", ").toStdString();
        EXPECT_TRUE(host.messages.isEmpty());
        EXPECT_EQ(link.SerialNumberText(), "4242");
        link.Disconnect(host);
        EXPECT_TRUE(host.messages.isEmpty());
        EXPECT_FALSE(link.IsConnected());
    }
    EXPECT_EQ(sim.Stop(), 0);
}

// Identify is sent and then the probe, before anything is read. The replies must come out in that
// same order, each as a whole frame.
TEST(PtyLink, FramesQueueInArrivalOrder) {
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    SerialFramePort port;
    ASSERT_TRUE(port.Open(sim.Port(), kBaudRate));
    port.Send(Frame{0, cmd::kIdentify, {}});
    port.Send(Frame{0, cmd::kProbe, QByteArray(1, '\x55')});
    const std::optional<Frame> first = port.Receive(2000);
    const std::optional<Frame> second = port.Receive(2000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->command, cmd::kIdentify);
    EXPECT_EQ(second->command, cmd::kProbe);
    // A zero-millisecond receive on an empty queue returns nothing instead of blocking.
    EXPECT_FALSE(port.Receive(0));
    // A receive that waits out its bound leaves no error that closing reports.
    EXPECT_FALSE(port.Receive(50));
    // On a clean line the receiver has thrown away no frames.
    EXPECT_EQ(port.DropCount(), 0);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
}

TEST(PtyLink, LineFaultsOnARealLine) {
    // The first echo is garbled on the wire: the receiver drops it, the probe
    // waits out its bound and asks once more. Noise before every reply
    // changes nothing.
    SimProcess garbled({"--garble", "1"});
    ASSERT_FALSE(garbled.Port().isEmpty());
    RecordingHost host;
    Connection link(MakeFramePort);
    EXPECT_TRUE(link.Connect(garbled.Port(), host));
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(", ").toStdString();
    // Without --serial the simulator reports 2587, the same serial kavelctl prints for the demo
    // port.
    EXPECT_EQ(link.SerialNumberText(), "2587");
    link.Disconnect(host);

    // A second simulator is used with the same Connection after the first was disconnected. The
    // messages are cleared so that only this connect is checked.
    SimProcess noisy({"--noise"});
    ASSERT_FALSE(noisy.Port().isEmpty());
    host.messages.clear();
    EXPECT_TRUE(link.Connect(noisy.Port(), host));
    EXPECT_TRUE(host.messages.isEmpty());
}

// SIGINT must end the simulator normally with exit code 0, not as a crash.
TEST(PtyLink, SimulatorStopsOnSigint) {
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    ASSERT_EQ(::kill(static_cast<pid_t>(sim.Pid()), SIGINT), 0);
    ASSERT_TRUE(sim.Process().waitForFinished(5000));
    EXPECT_EQ(sim.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.Process().exitCode(), 0);
}

// "demo" comes after any real ports found. The output therefore always has at least that one line,
// and it is the last.
TEST(Kavelctl, PortsEndsWithDemo) {
    const test::RunResult r = RunCtl({"ports"});
    EXPECT_EQ(r.exitCode, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "demo");
}

// The demo port answers without a simulator; a simulator's --serial value must be printed exactly
// as given.
TEST(Kavelctl, InfoOnDemoAndOnAPseudoTerminal) {
    const test::RunResult demo = RunCtl({"--port", "demo", "info"});
    EXPECT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    EXPECT_EQ(demo.out, "serial: 2587\n");
    EXPECT_TRUE(demo.err.isEmpty());

    SimProcess sim({"--serial", "65535"});
    ASSERT_FALSE(sim.Port().isEmpty());
    const test::RunResult pty = RunCtl({"--port", sim.Port(), "info"});
    EXPECT_EQ(pty.exitCode, 0) << pty.err.toStdString();
    EXPECT_EQ(pty.out, "serial: 65535\n");
    EXPECT_TRUE(pty.err.isEmpty());
}

// Exit code 1 is a failed connection and 2 is bad usage. In every case stdout stays empty and
// stderr holds the expected text.
TEST(Kavelctl, InfoFailuresAndUsage) {
    SimProcess wrongEcho({"--wrong-probe-echo"});
    ASSERT_FALSE(wrongEcho.Port().isEmpty());
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QString err; // expected in stderr
    };
    // A simulator that echoes the probe wrongly is reported as no controller at all.
    const Case cases[] = {
        {"no controller answers", {"--port", wrongEcho.Port(), "info"}, 1, kNotFound},
        // The same cause as the window gives, after the same text.
        {"no such port",
         {"--port", "/dev/kavel-no-such-port", "info"},
         1,
         kOpenFailed + QStringLiteral(": порта /dev/kavel-no-such-port нет в системе")},
        {"no port given", {"info"}, 2, "--port"},
        {"stray argument", {"--port", "demo", "info", "extra"}, 2, "info"},
    };
    for (const Case& c : cases) {
        const test::RunResult r = RunCtl(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_TRUE(r.err.contains(c.err)) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.name;
    }
}

} // namespace
} // namespace kavel
