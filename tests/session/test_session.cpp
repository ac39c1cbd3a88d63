// The device session: how an operation ends, the monitor behind every wait,
// and the session on its own thread answering questions and cancels while
// the caller's thread runs on.
#include "link/CommandCodes.h"
#include "link/LinkFakes.h"
#include "session/DeviceSession.h"
#include "session/Operations.h"
#include "session/SessionThread.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <atomic>
#include <memory>

namespace kavel {
namespace {

// A session whose "demo" port talks to a simulator of its own.
class SessionTest : public ::testing::Test {
protected:
    PortFactory Ports() {
        return [sim = sim](const QString&) -> std::unique_ptr<FramePort> {
            return std::make_unique<DemoFramePort>(sim);
        };
    }

    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    test::HoldingPauser pauser;
    test::RecordingHost host;
};

TEST_F(SessionTest, AnOperationEndsOneWayOnly) {
    DeviceSession session(Ports(), pauser);
    const DeviceStep quietSuccess = [](Exchange&, Host&) { return true; };
    EXPECT_EQ(session.Run(host, quietSuccess), Outcome::Refused);
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8(kMsgNotConnected)});
    ASSERT_TRUE(session.Connect(QStringLiteral("demo"), host));
    EXPECT_EQ(host.logLines.value(0), QStringLiteral("Подключение к порту demo"));

    const struct {
        const char* what;
        bool returns;
        bool says; // shows a message on its way
        bool cancelled;
        Outcome end;
    } cases[] = {
        {"succeeded quietly", true, false, false, Outcome::Done},
        // An error said, then success claimed (a refresh failing after an
        // upload): the error stands, no success message may follow.
        {"said an error yet returned true", true, true, false, Outcome::Failed},
        {"failed with its message", false, true, false, Outcome::Failed},
        {"stopped by the user", false, false, true, Outcome::Cancelled},
        {"failed with its message after a cancel", false, true, true, Outcome::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        host.cancel = c.cancelled;
        const Outcome end = session.Run(host, [&](Exchange&, Host& h) {
            if (c.says)
                h.ShowMessage(QStringLiteral("Ошибка"));
            return c.returns;
        });
        EXPECT_EQ(end, c.end);
        EXPECT_FALSE(session.Link().OperationInProgress());
    }
}

// Frames the controller sends on its own while an operation waits for its
// reply reach the monitor, in the command line as in the window.
TEST_F(SessionTest, UnaskedFramesDuringAnOperationReachTheMonitor) {
    DeviceSession session(Ports(), pauser);
    QList<QByteArray> keys;
    session.SetMonitorHandlers({{}, [&](const QByteArray& key) { keys << key; }, {}});
    session.Flags().keyWait = true;
    ASSERT_TRUE(session.Connect(QStringLiteral("demo"), host));
    const Outcome end = session.Run(host, [&](Exchange& exchange, Host& h) {
        sim->SendDtmf(7);
        sim->HoldKey(KeyCodeBytes{1, 2, 3, 4, 5, 6, 7, 8});
        return ReadStatus(exchange, h).has_value();
    });
    EXPECT_EQ(end, Outcome::Done);
    EXPECT_TRUE(host.logLines.contains(DtmfLogLine(QByteArray(1, 7))))
        << host.logLines.join('|').toStdString();
    EXPECT_EQ(keys.size(), 1);
}

// A port still open that stops taking the status requests: said once while
// it lasts, and again when it happens anew; the link stays up.
TEST_F(SessionTest, AStatusRequestThePortRefusesIsSaidOnce) {
    test::ScriptedPort* port = nullptr;
    DeviceSession session(
        [&port](const QString&) {
            auto p = std::make_unique<test::ScriptedPort>();
            p->Answer(cmd::kProbe, 1, test::MakeFrame(cmd::kProbe, "\x55"));
            p->Answer(cmd::kIdentify, 1, test::MakeFrame(cmd::kIdentify, QByteArray(6, '\0')));
            port = p.get();
            return p;
        },
        pauser);
    ASSERT_TRUE(session.Connect(QStringLiteral("p"), host));
    const QStringList said{QString::fromUtf8(kMsgStatusNotSent)};
    const struct {
        bool portTakes;
        QStringList warned; // what the tick said
    } ticks[] = {{true, {}}, {false, said}, {false, {}}, {true, {}}, {false, said}};
    for (const auto& t : ticks) {
        host.logLines.clear();
        port->sendResult = t.portTakes;
        session.Tick(host);
        EXPECT_EQ(host.logLines, t.warned) << t.portTakes;
        EXPECT_TRUE(session.Link().IsConnected());
    }
}

// --- the session on a thread of its own ----------------------------------------------

class SessionThreadTest : public SessionTest {
protected:
    SessionThreadTest() {
        QObject::connect(&session, &SessionThread::Message,
                         [this](const QString& text) { messages << text; });
        QObject::connect(&session, &SessionThread::Question, [this](const QString& question) {
            questions << question;
            if (answer)
                session.Answer(*answer);
        });
    }
    // Runs this thread's events until the session has nothing on its way.
    bool WaitIdle() {
        const QDeadlineTimer deadline(30000);
        while (!session.Idle() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        return session.Idle();
    }
    bool Connect() {
        return session.Connect(QStringLiteral("demo")) && WaitIdle() && session.IsConnected();
    }
    // Starts a step that asks one question and says whether it was yes.
    void StartAsking(std::optional<Outcome>* end, std::optional<bool>* said) {
        ASSERT_TRUE(session.Start(
            QStringLiteral("ask"),
            [said](Exchange&, Host& host) {
                *said = host.AskYesNo(QStringLiteral("Продолжить?"));
                return *said == true;
            },
            [end](Outcome e) { *end = e; }));
    }

    SessionThread session{Ports(), pauser};
    QStringList messages;
    QStringList questions;
    std::optional<bool> answer; // what the front end answers; none: it keeps the box open
};

TEST_F(SessionThreadTest, AQuestionIsAnsweredFromTheCallersThread) {
    ASSERT_TRUE(Connect());
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        answer = yes;
        std::optional<Outcome> end;
        std::optional<bool> said;
        StartAsking(&end, &said);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(said, yes);
        EXPECT_EQ(end, yes ? Outcome::Done : Outcome::Failed);
    }
    EXPECT_EQ(questions.size(), 2);
}

// A question left open (the window closing under its box) does not hold the
// session: the cancel answers it "no" and the operation ends cancelled.
TEST_F(SessionThreadTest, ACancelAnswersAnOpenQuestionNo) {
    ASSERT_TRUE(Connect());
    std::optional<Outcome> end;
    std::optional<bool> said;
    StartAsking(&end, &said);
    const QDeadlineTimer deadline(30000);
    while (questions.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(session.OperationInProgress());
    session.Cancel();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(said, false);
    EXPECT_EQ(end, Outcome::Cancelled);
}

TEST_F(SessionThreadTest, OneOperationAtATimeAndARefusalSaysWhy) {
    EXPECT_FALSE(session.Start(QStringLiteral("x"), [](Exchange&, Host&) { return true; }));
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(kMsgNotConnected)});
    ASSERT_TRUE(Connect());
    messages.clear();
    pauser.HoldNext();
    ASSERT_TRUE(session.Start(QStringLiteral("held"), [](Exchange& exchange, Host&) {
        exchange.GetPauser().Pause(kPollPauseMs);
        return true;
    }));
    ASSERT_TRUE(pauser.WaitReached());
    EXPECT_FALSE(session.Start(QStringLiteral("second"), [](Exchange&, Host&) { return true; }));
    EXPECT_FALSE(session.Connect(QStringLiteral("demo")));
    EXPECT_FALSE(session.Disconnect());
    EXPECT_EQ(messages, QStringList(3, QString::fromUtf8(kMsgOperationRunning)));
    pauser.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(session.IsConnected());
}

// An operation waiting out the longest poll limit on a silent controller:
// the caller's thread stays free, and a cancel ends the wait at its next poll.
TEST_F(SessionThreadTest, ACancelEndsTheLongestWaitAtItsNextPoll) {
    ASSERT_TRUE(Connect());
    sim->Failures().noReplyTo = {cmd::kReadSection};
    pauser.HoldNext([this] { return pauser.pauses >= 50; });
    std::optional<Outcome> end;
    ASSERT_TRUE(session.Start(
        QStringLiteral("read"),
        [&](Exchange& exchange, Host& host) {
            ProjectRead read;
            return ReadProject(exchange, host, read);
        },
        [&](Outcome e) { end = e; }));
    // The session thread polls on; this one runs its events meanwhile.
    const QDeadlineTimer deadline(30000);
    while (!pauser.Reached() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    ASSERT_TRUE(pauser.Reached());
    EXPECT_TRUE(session.OperationInProgress());
    session.Cancel();
    const int pausesAtCancel = pauser.pauses;
    pauser.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(end, Outcome::Cancelled);
    EXPECT_LE(pauser.pauses - pausesAtCancel, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// A lost reply is asked for again, and the caller hears which attempt it is.
TEST_F(SessionThreadTest, AResentRequestIsReportedWithItsAttempt) {
    ASSERT_TRUE(Connect());
    QList<std::pair<int, int>> attempts;
    QObject::connect(&session, &SessionThread::Resending, [&](int send, int sends) {
        attempts.append({send, sends});
    });
    sim->Failures().noReplyTo = {cmd::kReadSection};
    sim->Failures().only = [this](const Frame&) {
        return sim->ReceivedCount(cmd::kReadSection) == 1;
    };
    std::optional<Outcome> end;
    ASSERT_TRUE(session.Start(
        QStringLiteral("read"),
        [](Exchange& exchange, Host& host) {
            ProjectRead read;
            return ReadProject(exchange, host, read);
        },
        [&](Outcome e) { end = e; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(end, Outcome::Done);
    EXPECT_EQ(attempts, (QList<std::pair<int, int>>{{2, kMaxSends}}));
}

TEST_F(SessionThreadTest, ATickBringsTheStatusAndALostPortShowsAsDown) {
    ASSERT_TRUE(Connect());
    int statuses = 0;
    QStringList warnings;
    QObject::connect(&session, &SessionThread::StatusReceived,
                     [&](const StatusRecord&) { ++statuses; });
    QObject::connect(&session, &SessionThread::Warning,
                     [&](const QString& text) { warnings << text; });
    for (int i = 0; i < 3; ++i) {
        session.Tick();
        ASSERT_TRUE(WaitIdle());
    }
    EXPECT_GE(statuses, 1);
    sim->Failures().pullCableAfterFrames = 0;
    for (int i = 0; i < 3 && session.IsConnected(); ++i) {
        session.Tick();
        ASSERT_TRUE(WaitIdle());
    }
    EXPECT_FALSE(session.IsConnected());
    EXPECT_FALSE(session.Link().portOpen);
    EXPECT_EQ(warnings, QStringList{QString::fromUtf8(kMsgPortLost)});
}

// The poll's state is the session's: what the window asks is made on the
// session's thread before the next tick, and told back as a value.
TEST_F(SessionThreadTest, PollStateChangesReachTheNextTickAndComeBack) {
    ASSERT_TRUE(Connect());
    int told = 0;
    QObject::connect(&session, &SessionThread::PollStateChanged,
                     [&](const MonitorFlags&) { ++told; });
    session.PauseStatusPoll();
    session.SetKeyWait(true);
    const int before = sim->ReceivedCount(cmd::kStatus);
    session.Tick();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(sim->ReceivedCount(cmd::kStatus), before) << "paused: no status is asked for";
    EXPECT_FALSE(session.PollState().StatusPollingEnabled());
    EXPECT_TRUE(session.PollState().keyWait);
    session.ResumeStatusPoll();
    session.ResumeStatusPoll(); // an unmatched resume changes nothing
    session.SetKeyWait(false);
    session.Tick();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(sim->ReceivedCount(cmd::kStatus), before + 1);
    EXPECT_TRUE(session.PollState().StatusPollingEnabled());
    EXPECT_FALSE(session.PollState().keyWait);
    EXPECT_EQ(told, 5);
}

// The session's thread ends with its owner, also in the middle of a wait.
TEST_F(SessionTest, ShuttingDownEndsARunningOperation) {
    auto session = std::make_unique<SessionThread>(Ports(), pauser);
    ASSERT_TRUE(session->Connect(QStringLiteral("demo")));
    const QDeadlineTimer deadline(30000);
    while (!session->Idle() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    sim->Failures().noReplyTo = {cmd::kReadSection};
    pauser.HoldNext([this] { return pauser.pauses >= 10; });
    bool finished = false;
    ASSERT_TRUE(session->Start(
        QStringLiteral("read"),
        [](Exchange& exchange, Host& host) {
            ProjectRead read;
            return ReadProject(exchange, host, read);
        },
        [&](Outcome) { finished = true; }));
    // In the middle of the read's wait for a reply that does not come.
    ASSERT_TRUE(pauser.WaitReached());
    pauser.Release();
    session.reset(); // returns once the operation has ended and the port is closed
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished); // nothing more reaches an owner going away
}

} // namespace
} // namespace kavel
