// kavelctl status and clock against kavel-sim over a pseudo-terminal.
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace kavel {
namespace {

// Parses one line of --json output. A line that is not a JSON object gives an empty object, so the
// field checks below fail instead of crashing.
QJsonObject Json(const QString& line) {
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

// The simulator starts with signal 10 and GSM state 34, and status must turn these into gauge 20,
// "39 %" and the SIM-card error text. The clock is set first so that status can be checked against
// known values.
TEST(KavelctlMonitor, StatusShowsWhatTheControllerReportsAndClockSetsIt) {
    test::SimProcess sim({QStringLiteral("--signal"), QStringLiteral("10"),
                          QStringLiteral("--gsm-state"), QStringLiteral("34")});
    ASSERT_FALSE(sim.Port().isEmpty());
    const QString ctl = QStringLiteral(KAVEL_CTL_PATH);
    // The port goes after the subcommand's own arguments, so the command line must accept options
    // placed after them.
    auto run = [&](QStringList args) {
        args << QStringLiteral("--port") << sim.Port();
        return test::RunProgram(ctl, args, 60000);
    };

    // Setting the time prints nothing on either stream.
    test::RunResult r =
        run({QStringLiteral("clock"), QStringLiteral("time"), QStringLiteral("07:30")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty() && r.err.isEmpty());
    r = run({QStringLiteral("clock"), QStringLiteral("date"), QStringLiteral("31.12.09")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    r = run({QStringLiteral("status"), QStringLiteral("--count"), QStringLiteral("3"),
             QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // --count 3 gives three samples, each a JSON object on a line of its own.
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    const QJsonObject first = Json(lines[0]);
    // Only "07:3" is checked, which allows the minutes to have moved on from 30 by the time status
    // reads the clock back.
    EXPECT_TRUE(first.value(QStringLiteral("time")).toString().startsWith(QStringLiteral("07:3")))
        << lines[0].toStdString();
    EXPECT_EQ(first.value(QStringLiteral("date")).toString(), QStringLiteral("31.12.09"));
    EXPECT_EQ(first.value(QStringLiteral("signalGauge")).toInt(), 20);
    EXPECT_EQ(first.value(QStringLiteral("signalPercent")).toString(), QStringLiteral("39 %"));
    EXPECT_EQ(first.value(QStringLiteral("state")).toString(), QStringLiteral("Ошибка SIM карты"));

    // An impossible time is refused before the port is opened.
    r = run({QStringLiteral("clock"), QStringLiteral("time"), QStringLiteral("99:99")});
    // Exit code 2, the same as for the other usage errors.
    EXPECT_EQ(r.exitCode, 2);
}

TEST(KavelctlFobs, LearnReportsTheSlotAndEraseFreesThemAllInTheControllerAndTheProject) {
    // --blank starts the simulator with no fobs learned, so the first learn must get slot 1.
    test::SimProcess sim(
        {QStringLiteral("--blank"), QStringLiteral("--fob-after"), QStringLiteral("0")});
    ASSERT_FALSE(sim.Port().isEmpty());
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("site.kvd"));
    const QString ctl = QStringLiteral(KAVEL_CTL_PATH);
    ASSERT_EQ(test::RunProgram(ctl, {QStringLiteral("new"), QStringLiteral("-o"), project}, 60000)
                  .exitCode,
              0);
    // Every fob command is also given the project file, so learn stores the name there and erase
    // clears it there.
    auto run = [&](QStringList args) {
        args << QStringLiteral("--port") << sim.Port() << QStringLiteral("--project") << project;
        return test::RunProgram(ctl, args, 60000);
    };
    // Reads the seven keeloq names back from the project through export, in slot order, with an
    // empty string for a free slot.
    auto fobNames = [&] {
        const test::RunResult r = test::RunProgram(ctl, {QStringLiteral("export"), project}, 60000);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QStringList names;
        for (int k = 1; k <= 7; ++k)
            names << o.value(QStringLiteral("keeloq%1Name").arg(k)).toString();
        return names;
    };

    test::RunResult r =
        run({QStringLiteral("fob"), QStringLiteral("learn"), QStringLiteral("Гараж")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("slot: 1\n"));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString(); // not a terminal: no prompt
    r = run({QStringLiteral("fob"), QStringLiteral("learn"), QStringLiteral("Дача")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("slot: 2\n"));
    // Slot 3 is still free and unnamed.
    EXPECT_EQ(fobNames().mid(0, 3),
              (QStringList{QStringLiteral("Гараж"), QStringLiteral("Дача"), QString()}));

    // Without --yes nothing is erased: the next fob still gets slot 3.
    r = run({QStringLiteral("fob"), QStringLiteral("erase")});
    // Without --yes, erase is refused as a usage error and changes nothing, as the next learn
    // still getting slot 3 shows.
    EXPECT_EQ(r.exitCode, 2);
    r = run({QStringLiteral("fob"), QStringLiteral("learn"), QStringLiteral("Офис")});
    EXPECT_EQ(r.out, QStringLiteral("slot: 3\n"));

    r = run({QStringLiteral("fob"), QStringLiteral("erase"), QStringLiteral("--yes")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty() && r.err.isEmpty()) << r.err.toStdString();
    // All seven names are empty in the project, and the controller's slots are free again, so the
    // next learn gets slot 1.
    EXPECT_EQ(fobNames(), QStringList(7, QString()));
    r = run({QStringLiteral("fob"), QStringLiteral("learn"), QStringLiteral("Новый")});
    EXPECT_EQ(r.out, QStringLiteral("slot: 1\n"));
}

} // namespace
} // namespace kavel
