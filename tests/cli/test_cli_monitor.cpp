// kavelctl status, clock and fob: what is refused before the port is touched.
#include "cli/CliFixture.h"

#include "keys/FobOperations.h"
#include "link/CommandCodes.h"
#include "session/Operations.h"
#include "sim/DemoFramePort.h"

namespace kavel::cli {
namespace {

using test::Ctl;
using test::Result;

// Every case gets an unreachable port added, unless its expected text starts with "--port". Exit
// kExitUsage with no port path in stderr shows the arguments were refused before any open was
// tried, since reaching that port would fail with another status and message.
TEST(CliMonitor, UsageErrorsSendNothing) {
    // A port that does not exist: reaching it would fail with exit 1, not 2.
    const QString port = QStringLiteral("/nonexistent/tty");
    // One command line and a piece of text its error must contain. The text is matched as UTF-8,
    // so the Cyrillic format hints compare as written.
    struct Case {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{QStringLiteral("status")}, "--port"},
        {{QStringLiteral("status"), QStringLiteral("--count"), QStringLiteral("0")}, "--count"},
        {{QStringLiteral("status"), QStringLiteral("--count"), QStringLiteral("x")}, "--count"},
        {{QStringLiteral("status"), QStringLiteral("now")}, "arguments"},
        {{QStringLiteral("clock")}, "sync"},
        {{QStringLiteral("clock"), QStringLiteral("time")}, "sync"},
        {{QStringLiteral("clock"), QStringLiteral("time"), QStringLiteral("25:00")}, "25:00"},
        {{QStringLiteral("clock"), QStringLiteral("time"), QStringLiteral("99:99")}, "99:99"},
        {{QStringLiteral("clock"), QStringLiteral("time"), QStringLiteral("7:30")}, "ЧЧ:ММ"},
        {{QStringLiteral("clock"), QStringLiteral("date"), QStringLiteral("1.2.26")}, "ДД.ММ.ГГ"},
        {{QStringLiteral("clock"), QStringLiteral("date"), QStringLiteral("31.02.25")}, "31.02.25"},
        {{QStringLiteral("clock"), QStringLiteral("date"), QStringLiteral("00.01.25")}, "00.01.25"},
        {{QStringLiteral("clock"), QStringLiteral("sync"), QStringLiteral("now")}, "sync"},
        {{QStringLiteral("clock"), QStringLiteral("sync")}, "--port"},
        {{QStringLiteral("fob")}, "learn NAME"},
        {{QStringLiteral("fob"), QStringLiteral("learn")}, "name"},
        {{QStringLiteral("fob"), QStringLiteral("learn"), QStringLiteral("abcdefghij")}, "9"},
        {{QStringLiteral("fob"), QStringLiteral("learn"), QStringLiteral("x"),
          QStringLiteral("--yes")},
         "--yes applies"},
        {{QStringLiteral("fob"), QStringLiteral("erase")}, "--yes"},
        {{QStringLiteral("fob"), QStringLiteral("erase"), QStringLiteral("all"),
          QStringLiteral("--yes")},
         "no arguments"},
        {{QStringLiteral("fob"), QStringLiteral("erase"), QStringLiteral("--yes")}, "--port"},
    };
    for (const Case& c : cases) {
        QStringList args = c.args;
        // A case expecting "--port" tests a missing port, so none is added. {"status"} runs bare,
        // while {"status", "now"} runs as "status now --port /nonexistent/tty" and must fail on
        // "arguments" instead.
        if (!QString::fromLatin1(c.mentions).startsWith(QLatin1String("--port")))
            args << QStringLiteral("--port") << port;
        const Result r = Ctl(args);
        EXPECT_EQ(r.status, kExitUsage) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.mentions)))
            << args.join(' ').toStdString() << " -> " << r.err.toStdString();
        // The port path in stderr would mean the run got as far as opening it.
        EXPECT_FALSE(r.err.contains(port)) << "the port was tried: " << r.err.toStdString();
    }
}

// Against the demo controller inside the process.
class CliFobs : public test::CliFixture {
protected:
    // Saves the demo controller's fob press delay and sets it to zero for these tests, keeping the
    // old value to put back in TearDown.
    void SetUp() override {
        CliFixture::SetUp();
        pressAfter = DemoSimulator()->State().live.fobPressAfter;
        DemoSimulator()->State().live.fobPressAfter = std::chrono::milliseconds(0);
    }
    // Clears the faults a test injected and restores the saved delay, so neither is left set for
    // the next test.
    void TearDown() override {
        DemoSimulator()->Failures() = SimFailures{};
        DemoSimulator()->State().live.fobPressAfter = pressAfter;
    }
    // Every fob run here goes to the in-process demo controller with the project site.kvd from the
    // fixture directory, appended after the given arguments.
    Result Fob(QStringList args) {
        return Ctl(QStringList{QStringLiteral("fob")} + args +
                   QStringList{QStringLiteral("--port"), QStringLiteral("demo"),
                               QStringLiteral("--project"), Path("site.kvd")});
    }
    std::optional<std::chrono::milliseconds> pressAfter;
};

// site.kvd is never created in this test, so reading the project fails. An unchanged ReceivedTotal
// shows no frame reached the simulator, and the status is kExitFailed, not a usage error.
TEST_F(CliFobs, AProjectThatCannotBeReadStopsTheRunBeforeTheController) {
    const int before = DemoSimulator()->ReceivedTotal();
    const Result r = Fob({QStringLiteral("erase"), QStringLiteral("--yes")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_TRUE(r.err.contains(Path("site.kvd"))) << r.err.toStdString();
    EXPECT_EQ(DemoSimulator()->ReceivedTotal(), before);
}

TEST_F(CliFobs, AFailedEraseLeavesTheProjectAsItWas) {
    NewProjectFile(Path("site.kvd"));
    ASSERT_EQ(Fob({QStringLiteral("learn"), QStringLiteral("Гараж")}).status, kExitOk);
    // The project bytes after a successful learn, compared with the file after the failed erase.
    const QByteArray learned = Read(Path("site.kvd"));
    // The simulator leaves the delete-all command unanswered, so the erase cannot complete.
    DemoSimulator()->Failures().noReplyTo = {cmd::kKeeloqDeleteAll};
    const Result r = Fob({QStringLiteral("erase"), QStringLiteral("--yes")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_TRUE(r.err.contains(kMsgFobEraseFailed)) << r.err.toStdString();
    EXPECT_EQ(Read(Path("site.kvd")), learned);
}

using CliMonitorOnDemo = test::CliOnFaultyDemo;

// A controller that leaves the status request unanswered: the run fails
// once its polls run out, naming the port, and prints no status line.
TEST_F(CliMonitorOnDemo, NoStatusReplyFailsWithAMessage) {
    Failures().noReplyTo = {cmd::kStatus};
    const int before = DemoSimulator()->ReceivedCount(cmd::kStatus);
    const Result r =
        Ctl({QStringLiteral("status"), QStringLiteral("--port"), QStringLiteral("demo")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.err, QStringLiteral("demo: ") + kMsgNoStatus + QStringLiteral("\n"));
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // At least one status request went out, so the failure comes from unanswered polls and not
    // from a refusal before sending.
    EXPECT_GT(DemoSimulator()->ReceivedCount(cmd::kStatus), before);
}

} // namespace
} // namespace kavel::cli
