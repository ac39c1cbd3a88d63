// kavelctl status and clock against kavel-sim over a pseudo-terminal.
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace kavel {
namespace {

// Runs the built kavelctl as its own process against a kavel-sim started for each test: the clock
// is set, three status replies are read back as JSON lines and checked, and a simulator that stays
// silent must make status fail with a message. Json turns one output line into an object; a line
// that is not a JSON object gives an empty one, so the field checks fail instead of crashing.
QJsonObject Json(const QString& line) {
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

TEST(KavelctlMonitor, StatusShowsWhatTheControllerReportsAndClockSetsIt) {
    test::SimProcess sim({QStringLiteral("--signal"), QStringLiteral("10"),
                          QStringLiteral("--gsm-state"), QStringLiteral("34")});
    ASSERT_FALSE(sim.Port().isEmpty());
    const QString ctl = QStringLiteral(KAVEL_CTL_PATH);
    // Each run is a new kavelctl process with the subcommand first and --port after it; RunProgram
    // gives exit code -1 when it does not end within 60 s.
    auto run = [&](QStringList args) {
        args << QStringLiteral("--port") << sim.Port();
        return test::RunProgram(ctl, args, 60000);
    };

    test::RunResult r =
        run({QStringLiteral("clock"), QStringLiteral("time"), QStringLiteral("07:30")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty() && r.err.isEmpty());
    r = run({QStringLiteral("clock"), QStringLiteral("date"), QStringLiteral("31.12.09")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // --count 3 asks for three replies and --json prints one object per line; SkipEmptyParts drops
    // the empty piece after the last newline.
    r = run({QStringLiteral("status"), QStringLiteral("--count"), QStringLiteral("3"),
             QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    const QJsonObject first = Json(lines[0]);
    // Only the prefix is checked: the simulated clock, set to 07:30, may have moved on to any
    // minute up to 07:39 by the time status reads it.
    EXPECT_TRUE(first.value(QStringLiteral("time")).toString().startsWith(QStringLiteral("07:3")))
        << lines[0].toStdString();
    EXPECT_EQ(first.value(QStringLiteral("date")).toString(), QStringLiteral("31.12.09"));
    EXPECT_EQ(first.value(QStringLiteral("signalGauge")).toInt(), 20);
    EXPECT_EQ(first.value(QStringLiteral("signalPercent")).toString(), QStringLiteral("39 %"));
    EXPECT_EQ(first.value(QStringLiteral("state")).toString(), QStringLiteral("Ошибка SIM карты"));

    // An impossible time is refused before the port is opened.
    r = run({QStringLiteral("clock"), QStringLiteral("time"), QStringLiteral("99:99")});
    // Exit code 2 here is a refused command line, apart from the 1 a failed exchange gives below.
    EXPECT_EQ(r.exitCode, 2);
}

TEST(KavelctlMonitor, NoStatusReplyFailsWithAMessage) {
    test::SimProcess sim({QStringLiteral("--no-reply"), QStringLiteral("80")});
    ASSERT_FALSE(sim.Port().isEmpty());
    const test::RunResult r =
        test::RunProgram(QStringLiteral(KAVEL_CTL_PATH),
                         {QStringLiteral("status"), QStringLiteral("--port"), sim.Port()}, 60000);
    // The failure names the port first, then ": ", and nothing goes to standard output.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(sim.Port() + QStringLiteral(": "))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

} // namespace
} // namespace kavel
