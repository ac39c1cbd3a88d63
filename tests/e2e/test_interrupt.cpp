// The real kavelctl stopped by a real signal in the middle of an upload to
// kavel-sim on a 9600-baud pace: it cancels as "Отмена" does and exits with
// 128 + the signal, and the controller's disk holds no cut file under the
// name: either none (the half-written one deleted) or, when the signal came
// before the file was created, the earlier file whole.
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace kavel {
namespace {

TEST(KavelctlInterrupt, ASignalDuringAnUploadLeavesNoCutFile) {
    QTemporaryDir dir;
    const QByteArray old(600, 'o');
    const QByteArray big(20000, 'n');
    const QString oldPath = dir.filePath(QStringLiteral("old/ALARM_9.WAV"));
    const QString bigPath = dir.filePath(QStringLiteral("ALARM_9.WAV"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("old")));
    for (const auto& [path, bytes] : {std::pair{oldPath, old}, std::pair{bigPath, big}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    test::SimProcess sim({QStringLiteral("--pace")});
    ASSERT_FALSE(sim.Port().isEmpty());
    const QString port = QStringLiteral("--port=") + sim.Port();

    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(
            test::RunCtl({QStringLiteral("audio"), QStringLiteral("put"), oldPath, port}).exitCode,
            0);
        QProcess put;
        put.setProcessChannelMode(QProcess::MergedChannels);
        put.start(QStringLiteral(KAVEL_CTL_PATH), {QStringLiteral("audio"), QStringLiteral("put"),
                                                   bigPath, port, QStringLiteral("--verbose")});
        ASSERT_TRUE(put.waitForStarted(5000));
        // Its first log line comes once it takes signals as a cancel. The
        // signal then finds it connecting or in the upload (about 25 s at
        // this pace), whichever it is: either way it cancels, and the disk
        // holds no cut file. (A cancel in the middle of the blocks, at a
        // poll chosen by the test, is CliInterrupted's, in-process.)
        ASSERT_TRUE(put.waitForReadyRead(10000));
        ::kill(static_cast<pid_t>(put.processId()), signal);
        ASSERT_TRUE(put.waitForFinished(15000));
        EXPECT_EQ(put.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(put.exitCode(), 128 + signal) << put.readAllStandardError().toStdString();

        const test::RunResult ls = test::RunCtl({QStringLiteral("fs"), QStringLiteral("ls"), port});
        ASSERT_EQ(ls.exitCode, 0) << ls.err.toStdString();
        if (ls.out.split(QLatin1Char('\n')).contains(QStringLiteral("ALARM_9.WAV"))) {
            const QString got = dir.filePath(QStringLiteral("got.wav"));
            QFile::remove(got);
            ASSERT_EQ(test::RunCtl({QStringLiteral("audio"), QStringLiteral("get"),
                                    QStringLiteral("ALARM_9.WAV"), QStringLiteral("-o"), got, port})
                          .exitCode,
                      0);
            QFile f(got);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), old);
        }
    }
    EXPECT_EQ(sim.Stop(), 0);
}

} // namespace
} // namespace kavel
