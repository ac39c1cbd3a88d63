// kavelctl on a bad line to kavel-sim. A cable pulled out (its terminal goes
// away under the open port) during each kind of transfer: kavelctl stops at
// once with the message, leaves no local file, and the controller answers
// again on the port it comes back on. Replies damaged on the line or late:
// asked for again, the late ones not mistaken, and what arrives is exact.
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <memory>

namespace kavel {
namespace {

TEST(KavelctlCable, EveryTransferStopsAtOnceAndTheControllerAnswersOnTheNewPort) {
    QTemporaryDir dir;
    const QString ctl = QStringLiteral(KAVEL_CTL_PATH);
    const QString project = dir.filePath(QStringLiteral("site.kvd"));
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(test::RunProgram(ctl, {QStringLiteral("new"), QStringLiteral("-o"), project}, 60000)
                  .exitCode,
              0);
    {
        QFile f(tone);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4000, '\x11'));
    }
    struct Case {
        const char* name;
        QStringList args;
        const char* leavesNo;
    } cases[] = {
        {"read",
         {QStringLiteral("read"), QStringLiteral("-o"), dir.filePath("out.kvd")},
         "out.kvd"},
        // Pulled in the write itself, not in the backup read before it.
        {"write", {QStringLiteral("write"), project, QStringLiteral("--no-backup")}, ""},
        {"upload", {QStringLiteral("audio"), QStringLiteral("put"), tone}, ""},
        // The demo contents hold this file.
        {"download",
         {QStringLiteral("audio"), QStringLiteral("get"), QStringLiteral("ALARM_1.WAV"),
          QStringLiteral("-o"), dir.filePath("a.wav")},
         "a.wav"},
    };
    for (const Case& c : cases) {
        // The probe and the identification, then a few frames of the transfer.
        test::SimProcess sim({QStringLiteral("--pull-after"), QStringLiteral("6")});
        ASSERT_FALSE(sim.Port().isEmpty()) << c.name;
        const QString first = sim.Port();
        const test::RunResult r =
            test::RunProgram(ctl, c.args + QStringList{QStringLiteral("--port"), first}, 60000);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.err.trimmed(),
                  first + QStringLiteral(": Связь с устройством потеряна: порт недоступен"))
            << c.name << ": " << r.err.toStdString();
        if (*c.leavesNo) {
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.leavesNo))))
                << c.name;
        }
        const QString second = sim.NextPort();
        ASSERT_FALSE(second.isEmpty()) << c.name;
        const test::RunResult again = test::RunProgram(
            ctl, {QStringLiteral("info"), QStringLiteral("--port"), second}, 60000);
        EXPECT_EQ(again.exitCode, 0) << c.name << ": " << again.err.toStdString();
    }
}

// A read over a line that loses replies comes out equal to a clean read.
// - Random bytes before every tenth frame the controller sends damage it:
//   the damaged replies are asked for again.
// - The controller holds back its answer to the first read of section 1
//   (the fourth frame: probe, identification, section 0, section 1) for
//   longer than kavelctl waits before asking again. The answer to the second
//   send comes first and is taken; the late one still arrives afterwards.
//   Taken for the reply to section 2's first item, its echo (section 1)
//   would fail the read: it must be waited out and dropped.
//
// The reads run side by side, each on a terminal of its own: they spend
// their time waiting for replies their line lost.
TEST(KavelctlResend, ReadsOverALineThatLosesRepliesAreExact) {
    QTemporaryDir dir;
    const QString ctl = QStringLiteral(KAVEL_CTL_PATH);
    struct Case {
        const char* name;
        QStringList simArgs;
    } cases[] = {
        {"a clean line", {}},
        {"damaged replies asked for again",
         {QStringLiteral("--burst-every"), QStringLiteral("10")}},
        {"a late answer after a re-send not taken for the next reply",
         {QStringLiteral("--late-reply"), QStringLiteral("4"), QStringLiteral("--late-by"),
          QStringLiteral("1600")}},
    };
    constexpr std::size_t kCases = std::size(cases);
    std::array<std::unique_ptr<test::SimProcess>, kCases> sims;
    std::array<QProcess, kCases> reads;
    auto out = [&](std::size_t i) { return dir.filePath(QStringLiteral("case%1.kvd").arg(i)); };
    for (std::size_t i = 0; i < kCases; ++i) {
        sims[i] = std::make_unique<test::SimProcess>(cases[i].simArgs);
        ASSERT_FALSE(sims[i]->Port().isEmpty()) << cases[i].name;
        reads[i].start(ctl, {QStringLiteral("read"), QStringLiteral("-o"), out(i),
                             QStringLiteral("--port"), sims[i]->Port()});
    }
    QByteArray cleanBytes;
    for (std::size_t i = 0; i < kCases; ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(reads[i].waitForFinished(120000)) << c.name;
        const QString err = QString::fromUtf8(reads[i].readAllStandardError());
        ASSERT_EQ(reads[i].exitStatus(), QProcess::NormalExit) << c.name;
        ASSERT_EQ(reads[i].exitCode(), 0) << c.name << ": " << err.toStdString();
        EXPECT_TRUE(err.isEmpty()) << c.name << ": " << err.toStdString();
        QFile b(out(i));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly)) << c.name;
        if (i == 0)
            cleanBytes = b.readAll();
        else
            EXPECT_EQ(b.readAll(), cleanBytes) << c.name;
    }
}

} // namespace
} // namespace kavel
