// Connecting and disconnecting: the order of the steps, the messages, and the
// state left behind on every way out.
#include "LinkFakes.h"

#include "link/CommandCodes.h"
#include "link/Connection.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace kavel {
namespace {

using test::CountingPauser;
using test::MakeFrame;
using test::PortLog;
using test::RecordingHost;
using test::ScriptedPort;

const QString kOpenFailed = QString::fromUtf8("Ошибка при открыти порта");
const QString kNotFound = QString::fromUtf8("Устройство не найдено");
const QString kCloseFailed = QString::fromUtf8("Ошибка при закрытии порта");
const QString kNotIdentified = QString::fromUtf8("Устройство не опознано!");
const QString kNotConnected = QString::fromUtf8("Устройство не подключено!");
const QString kPortClosed = QString::fromUtf8("Порт закрыт");
const QString kPortOpen = QString::fromUtf8("Порт открыт");
const QString kAbsent = QString::fromUtf8("Не подключено");
const QString kPresent = QString::fromUtf8("Подключено");

Frame IdentReply(std::uint8_t lo, std::uint8_t hi) {
    return MakeFrame(cmd::kIdentify, QByteArray("\x01\x02\x03\x04", 4) + char(lo) + char(hi));
}

// A connection whose factory hands out a scripted port that the test keeps
// looking at after the connection owns it.
class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest()
        : link(
              [this](const QString& name) {
                  requestedNames.append(name);
                  auto p = std::make_unique<ScriptedPort>();
                  *p = templatePort;
                  p->log = std::make_shared<test::PortLog>();
                  log = p->log;
                  port = p.get();
                  return p;
              },
              pauser) {}

    // The controller that answers well unless a test changes the template.
    void SetUp() override {
        templatePort.Answer(cmd::kProbe, 1, MakeFrame(cmd::kProbe, "\x55"));
        templatePort.Answer(cmd::kIdentify, 1, IdentReply(0x1B, 0x0A));
    }

    void ExpectDisconnectedState() {
        EXPECT_FALSE(link.IsConnected());
        EXPECT_FALSE(link.IsPortOpen());
        EXPECT_EQ(link.PortLabelText(), kPortClosed);
        EXPECT_EQ(link.DeviceLabelText(), kAbsent);
    }

    ScriptedPort templatePort;
    ScriptedPort* port = nullptr;       // owned by the connection: only while connected
    std::shared_ptr<test::PortLog> log; // of the latest port, outlives it
    QStringList requestedNames;
    CountingPauser pauser;
    RecordingHost host;
    Connection link;
};

TEST_F(ConnectionTest, StartsDisconnected) {
    ExpectDisconnectedState();
    EXPECT_TRUE(link.SerialNumberText().isEmpty());
}

TEST_F(ConnectionTest, ConnectProbesIdentifiesAndShowsTheSerial) {
    ASSERT_TRUE(link.Connect("COM3", host));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(requestedNames, QStringList{"COM3"});
    EXPECT_EQ(log->openedName, "COM3");
    ASSERT_EQ(log->sent.size(), 2u);
    EXPECT_EQ(log->sent[0], (Frame{0, cmd::kProbe, QByteArray("\x55", 1)}));
    EXPECT_EQ(log->sent[1], (Frame{0, cmd::kIdentify, QByteArray()}));
    // The probe is one receive with a 1000 ms bound, before any pause.
    ASSERT_GE(log->receiveWaits.size(), 2u);
    EXPECT_EQ(log->receiveWaits[0], kProbeWaitMs);
    EXPECT_EQ(log->receiveWaits[1], kPollWaitMs);
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.SerialNumberText(), "2587");
    EXPECT_EQ(link.PortLabelText(), kPortOpen);
    EXPECT_EQ(link.DeviceLabelText(), kPresent);
}

TEST_F(ConnectionTest, SerialIsUnsignedLittleEndianDecimal) {
    struct Case {
        std::uint8_t lo, hi;
        const char* text;
    };
    for (const Case& c : {Case{0x1B, 0x0A, "2587"}, Case{0x00, 0x00, "0"}, Case{0x07, 0x00, "7"},
                          Case{0xFF, 0xFF, "65535"}, Case{0x00, 0x80, "32768"}}) {
        EXPECT_EQ(SerialFromIdentification(IdentReply(c.lo, c.hi)), QString(c.text).toUInt())
            << c.text;
        templatePort.Answer(cmd::kIdentify, 1, IdentReply(c.lo, c.hi));
        ASSERT_TRUE(link.Connect("p", host));
        EXPECT_EQ(link.SerialNumberText(), c.text);
        link.Disconnect(host);
    }
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(ConnectionTest, OpenFailureLeavesEverythingAsItWas) {
    templatePort.openResult = false;
    EXPECT_FALSE(link.Connect("COM9", host));
    EXPECT_EQ(host.messages, QStringList{kOpenFailed});
    EXPECT_TRUE(log->sent.empty());
    ExpectDisconnectedState();
}

TEST_F(ConnectionTest, EmptyPortNameOnARealFactoryFailsToOpen) {
    Connection real(MakeSerialFramePort, pauser);
    EXPECT_FALSE(real.Connect(QString(), host));
    EXPECT_EQ(host.messages, QStringList{kOpenFailed + QStringLiteral(": не задано имя порта")});
    EXPECT_FALSE(real.IsConnected());
}

// The probe is sent once more when its echo did not come (a garbled echo is
// dropped by the receiver, so it looks the same); an echo that came whole but
// wrong fails at once. Never more than two sends, never a pause.
TEST_F(ConnectionTest, ProbeAsksOnceMoreOnlyWhenNoEchoCame) {
    const Frame echo = MakeFrame(cmd::kProbe, "\x55");
    struct Case {
        const char* name;
        int lost;                   // echoes lost before the scripted reply counts
        std::optional<Frame> reply; // none: the controller stays silent
        int onReceive;
        bool found;
        int probes;
    };
    const Case cases[] = {
        {"echo at once", 0, echo, 1, true, 1},
        {"first echo lost, second comes", 1, echo, 1, true, 2},
        {"first echo late, seen after the second send", 0, echo, 2, true, 2},
        {"both echoes lost", 2, echo, 1, false, 2},
        {"silence", 0, std::nullopt, 1, false, 2},
        {"wrong echo byte", 0, MakeFrame(cmd::kProbe, "\x54"), 1, false, 1},
        {"empty echo", 0, MakeFrame(cmd::kProbe), 1, false, 1},
        {"wrong echo after a lost one", 1, MakeFrame(cmd::kProbe, "\x54"), 1, false, 2},
        {"another code carrying 0x55", 0, MakeFrame(cmd::kIdentify, "\x55"), 1, false, 2},
    };
    for (const Case& c : cases) {
        templatePort.script.erase(cmd::kProbe);
        if (c.reply)
            templatePort.Answer(cmd::kProbe, c.onReceive, *c.reply);
        templatePort.lose[cmd::kProbe] = c.lost;
        host.messages.clear();
        pauser.pauses = 0;
        link.Disconnect(host);

        EXPECT_EQ(link.Connect("p", host), c.found) << c.name;
        std::vector<Frame> probes;
        for (const Frame& f : log->sent)
            if (f.command == cmd::kProbe)
                probes.push_back(f);
        EXPECT_EQ(probes.size(), static_cast<std::size_t>(c.probes)) << c.name;
        for (const Frame& f : probes)
            EXPECT_EQ(f, (Frame{0, cmd::kProbe, QByteArray("\x55", 1)})) << c.name;
        // One receive of 1000 ms after each send, before anything else.
        ASSERT_GE(log->receiveWaits.size(), probes.size()) << c.name;
        for (std::size_t i = 0; i < probes.size(); ++i)
            EXPECT_EQ(log->receiveWaits[i], kProbeWaitMs) << c.name;
        if (c.found) {
            // An echo still on its way after the second send is skipped by
            // the identification like any frame of another code.
            EXPECT_TRUE(host.messages.isEmpty()) << c.name;
            EXPECT_EQ(log->sent.back(), MakeFrame(cmd::kIdentify)) << c.name;
            EXPECT_EQ(link.SerialNumberText(), "2587") << c.name;
        } else {
            EXPECT_EQ(host.messages, QStringList{kNotFound}) << c.name;
            EXPECT_EQ(log->closeCalls, 1) << c.name;
            EXPECT_EQ(log->sent.size(), probes.size())
                << c.name << ": no identification after a failed probe";
            EXPECT_EQ(log->ReceiveCalls(), c.probes) << c.name;
            EXPECT_EQ(pauser.pauses, 0) << c.name;
            ExpectDisconnectedState();
        }
    }
}

TEST_F(ConnectionTest, CloseFailureAfterAFailedProbeIsReportedToo) {
    templatePort.script.erase(cmd::kProbe);
    templatePort.closeResult = false;
    EXPECT_FALSE(link.Connect("p", host));
    EXPECT_EQ(host.messages, (QStringList{kNotFound, kCloseFailed}));
    ExpectDisconnectedState();
}

TEST_F(ConnectionTest, IdentificationOnPoll100CountsOn101Not) {
    // One send, as the controller's own protocol has it; re-sending is
    // tested with the exchange.
    link.GetExchange().SetResend(false);
    templatePort.Answer(cmd::kIdentify, 100, IdentReply(0x1B, 0x0A));
    ASSERT_TRUE(link.Connect("p", host));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(link.SerialNumberText(), "2587");
    EXPECT_EQ(log->ReceiveCalls(), 1 + 100);
    link.Disconnect(host);

    templatePort.Answer(cmd::kIdentify, 101, IdentReply(0x1B, 0x0A));
    ASSERT_TRUE(link.Connect("p", host)) << "connected all the same";
    EXPECT_EQ(host.messages, QStringList{kNotIdentified});
    EXPECT_EQ(log->ReceiveCalls(), 1 + 100);
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.DeviceLabelText(), kPresent);
    EXPECT_TRUE(link.SerialNumberText().isEmpty())
        << "no reply, no serial: the old one must not stay";
    // Each identification poll paused 10 ms.
    EXPECT_EQ(pauser.totalMs, long{99 + 100} * kPollPauseMs);
}

TEST_F(ConnectionTest, ConnectWhileConnectedAndDisconnectWhileDisconnectedDoNothing) {
    link.Disconnect(host);
    EXPECT_TRUE(requestedNames.isEmpty());
    ASSERT_TRUE(link.Connect("p", host));
    std::shared_ptr<PortLog> first = log;
    const std::size_t sent = first->sent.size();
    QSignalSpy spy(&link, &Connection::StateChanged);
    EXPECT_TRUE(link.Connect("other", host));
    EXPECT_EQ(requestedNames, QStringList{"p"});
    EXPECT_EQ(first->sent.size(), sent);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(ConnectionTest, DisconnectClosesAndResetsTheLabels) {
    ASSERT_TRUE(link.Connect("p", host));
    QSignalSpy spy(&link, &Connection::StateChanged);
    link.Disconnect(host);
    EXPECT_EQ(log->closeCalls, 1);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_GE(spy.count(), 1);
    ExpectDisconnectedState();
    // Nothing is sent on the way out.
    EXPECT_EQ(log->sent.size(), 2u);
}

TEST_F(ConnectionTest, DisconnectReportsAFailedCloseAndDisconnectsAnyway) {
    templatePort.closeResult = false;
    ASSERT_TRUE(link.Connect("p", host));
    link.Disconnect(host);
    EXPECT_EQ(host.messages, QStringList{kCloseFailed});
    ExpectDisconnectedState();
    // The number belonged to the link: no stale serial stays on show.
    EXPECT_TRUE(link.SerialNumberText().isEmpty());
    // Treated as closed: a new connect opens a new port.
    EXPECT_TRUE(link.Connect("p", host));
}

TEST_F(ConnectionTest, PortLabelShowsOpenWhileTheProbeWaits) {
    QSignalSpy spy(&link, &Connection::StateChanged);
    QString labelDuringProbe;
    QString deviceLabelDuringProbe;
    bool connectedDuringProbe = true;
    int signalsBeforeProbe = -1;
    templatePort.onReceive = [&] {
        if (labelDuringProbe.isEmpty()) {
            labelDuringProbe = link.PortLabelText();
            deviceLabelDuringProbe = link.DeviceLabelText();
            connectedDuringProbe = link.IsConnected();
            signalsBeforeProbe = spy.count();
        }
    };
    ASSERT_TRUE(link.Connect("p", host));
    EXPECT_EQ(labelDuringProbe, kPortOpen);
    EXPECT_EQ(signalsBeforeProbe, 1);
    // An open port is not yet a controller: the flag waits for the probe.
    EXPECT_FALSE(connectedDuringProbe);
    EXPECT_EQ(deviceLabelDuringProbe, kAbsent);
    EXPECT_GE(spy.count(), 2);

    spy.clear();
    link.Disconnect(host);
    EXPECT_GE(spy.count(), 1);
}

TEST_F(ConnectionTest, RequireConnectedShowsTheMessageOnlyWhenDisconnected) {
    EXPECT_FALSE(link.RequireConnected(host));
    EXPECT_EQ(host.messages, QStringList{kNotConnected});
    ASSERT_TRUE(link.Connect("p", host));
    host.messages.clear();
    EXPECT_TRUE(link.RequireConnected(host));
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(ConnectionTest, OneDeviceOperationAtATime) {
    ASSERT_TRUE(link.Connect("p", host));
    {
        std::optional<OperationLock> op = link.TryBeginOperation();
        ASSERT_TRUE(op);
        EXPECT_TRUE(link.OperationInProgress());
        // A click on another operation inside this one's wait finds it busy.
        EXPECT_FALSE(link.TryBeginOperation());
        // Disconnect clicked meanwhile does nothing either.
        link.Disconnect(host);
        EXPECT_TRUE(link.IsConnected());
        std::optional<OperationLock> moved = std::move(op);
        EXPECT_TRUE(link.OperationInProgress());
    }
    EXPECT_FALSE(link.OperationInProgress());
    EXPECT_TRUE(link.TryBeginOperation());
    EXPECT_FALSE(link.OperationInProgress());
}

// The guard every device operation opens with: refused without a
// connection or inside another operation, and every way out undoes it.
TEST_F(ConnectionTest, DeviceOperationGuard) {
    {
        DeviceOperation op(link, host);
        EXPECT_FALSE(op);
    }
    EXPECT_EQ(host.messages, QStringList{kNotConnected});
    EXPECT_EQ(host.pauses, 0);
    EXPECT_EQ(host.resumes, 0);
    EXPECT_FALSE(link.OperationInProgress());

    ASSERT_TRUE(link.Connect("p", host));
    host.messages.clear();
    {
        DeviceOperation op(link, host);
        ASSERT_TRUE(op);
        EXPECT_TRUE(link.OperationInProgress());
        EXPECT_EQ(host.pauses, 1);
        EXPECT_EQ(&op.GetExchange(), &link.GetExchange());
        // A second operation asked for inside this one's wait does not
        // start, says why, and does not undo the first one's pause.
        {
            DeviceOperation nested(link, host);
            EXPECT_FALSE(nested);
        }
        EXPECT_TRUE(link.OperationInProgress());
        EXPECT_EQ(host.resumes, 0);
    }
    EXPECT_FALSE(link.OperationInProgress());
    EXPECT_EQ(host.resumes, 1);
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8(kMsgOperationRunning)});

    // A controller silent through one operation gets its full limits in
    // the next: the user asked again.
    port->script.erase(cmd::kIdentify);
    {
        DeviceOperation op(link, host);
        EXPECT_FALSE(op.GetExchange().Request(host, cmd::kReadSection, "\x01\x00", 50));
        EXPECT_TRUE(op.GetExchange().WentSilent());
    }
    const int before = log->ReceiveCalls();
    {
        DeviceOperation op(link, host);
        EXPECT_FALSE(op.GetExchange().Request(host, cmd::kReadSection, "\x01\x00", 50));
    }
    EXPECT_EQ(log->ReceiveCalls() - before, 50);
}

TEST_F(ConnectionTest, APortLostUnderAnOperationDisconnectsAndAReconnectWorks) {
    ASSERT_TRUE(link.Connect("p", host));
    int stateChanges = 0;
    QObject::connect(&link, &Connection::StateChanged, [&] { ++stateChanges; });
    {
        DeviceOperation op(link, host);
        ASSERT_TRUE(op);
        port->lost = true; // the cable is pulled mid-way
        const ExchangeResult r =
            op.GetExchange().Request(host, cmd::kReadSection, QByteArray("\x01\x00", 2), 100);
        EXPECT_EQ(r.End(), ExchangeEnd::PortLost);
        // Not while the operation still holds the link.
        EXPECT_FALSE(link.DropLostPort());
        EXPECT_TRUE(link.IsConnected());
    }
    ExpectDisconnectedState();
    EXPECT_GT(stateChanges, 0);
    EXPECT_FALSE(link.DropLostPort()); // nothing left to drop

    // The cable back in: the same name connects again, on a new port.
    ASSERT_TRUE(link.Connect("p", host));
    EXPECT_EQ(requestedNames, (QStringList{"p", "p"}));
    EXPECT_EQ(link.SerialNumberText(), QStringLiteral("2587"));
    // A port that is fine is never dropped.
    EXPECT_FALSE(link.DropLostPort());
    EXPECT_TRUE(link.IsConnected());
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(' ').toStdString();
}

TEST_F(ConnectionTest, ConnectClickedDuringIdentificationIsIgnored) {
    templatePort.Answer(cmd::kIdentify, 3, IdentReply(1, 0));
    int nested = 0;
    pauser.onPause = [&](int) {
        if (nested++ == 0) {
            EXPECT_FALSE(link.Connect("again", host));
            EXPECT_FALSE(link.TryBeginOperation());
        }
    };
    ASSERT_TRUE(link.Connect("p", host));
    EXPECT_EQ(requestedNames, QStringList{"p"});
    EXPECT_EQ(link.SerialNumberText(), "1");
}

TEST_F(ConnectionTest, AFailedAttemptThenASuccessfulOne) {
    templatePort.openResult = false;
    EXPECT_FALSE(link.Connect("p", host));
    templatePort.openResult = true;
    EXPECT_TRUE(link.Connect("p", host));
    EXPECT_EQ(host.messages, QStringList{kOpenFailed});
    EXPECT_TRUE(link.IsConnected());
}

TEST_F(ConnectionTest, LongPortNamesAreCutToTheLibraryBuffer) {
    const QString name(300, QChar('x'));
    ASSERT_TRUE(link.Connect(name, host));
    EXPECT_EQ(log->openedName.size(), kMaxPortNameLength);
}

TEST_F(ConnectionTest, ExchangeTalksThroughTheConnectedPort) {
    ASSERT_TRUE(link.Connect("p", host));
    const QByteArray sectionItem("\x01\x00", 2);
    port->Answer(cmd::kReadSection, 2, MakeFrame(cmd::kReadSection, sectionItem));
    const ExchangeResult reply =
        link.GetExchange().Request(host, cmd::kReadSection, sectionItem, 1000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, sectionItem);
    EXPECT_EQ(log->sent.back(), (Frame{0, cmd::kReadSection, sectionItem}));
}

// The port is closed when the connection goes away (the program's end).
TEST(ConnectionLifetime, DestructorClosesThePort) {
    auto log = std::make_shared<PortLog>();
    CountingPauser pauser;
    RecordingHost host;
    {
        Connection link(
            [&](const QString&) {
                auto p = std::make_unique<ScriptedPort>();
                p->log = log;
                p->Answer(cmd::kProbe, 1, MakeFrame(cmd::kProbe, "\x55"));
                p->Answer(cmd::kIdentify, 1, IdentReply(1, 2));
                return p;
            },
            pauser);
        ASSERT_TRUE(link.Connect("p", host));
        EXPECT_EQ(log->closeCalls, 0);
    }
    EXPECT_EQ(log->closeCalls, 1);
    EXPECT_EQ(log->sent.size(), 2u) << "nothing is sent at the end";
    EXPECT_TRUE(host.messages.isEmpty());
}

} // namespace
} // namespace kavel
