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
#include <QThread>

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

// A second Ctrl+C ends the program at once, before the cancel could delete
// the file being sent: it names that file, and how to delete it.
TEST(KavelctlInterrupt, ASecondSignalNamesTheFileLeftIncomplete) {
    QTemporaryDir dir;
    const QString bigPath = dir.filePath(QStringLiteral("ALARM_8.WAV"));
    {
        QFile f(bigPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20000, 'n'));
    }
    test::SimProcess sim({QStringLiteral("--pace")});
    ASSERT_FALSE(sim.Port().isEmpty());
    QProcess put;
    put.setProcessChannelMode(QProcess::MergedChannels);
    put.start(QStringLiteral(KAVEL_CTL_PATH),
              {QStringLiteral("audio"), QStringLiteral("put"), bigPath,
               QStringLiteral("--port=") + sim.Port(), QStringLiteral("--verbose")});
    ASSERT_TRUE(put.waitForStarted(5000));
    // Once it says the file is on its way, the signal finds the upload.
    QByteArray said;
    while (!said.contains("ALARM_8.WAV") && put.waitForReadyRead(15000))
        said += put.readAll();
    ASSERT_TRUE(said.contains("ALARM_8.WAV")) << said.toStdString();
    const auto pid = static_cast<pid_t>(put.processId());
    ::kill(pid, SIGINT);
    // Two signals sent at once merge into one: the second goes once the
    // first was taken (no longer pending for the process).
    const auto pending = [pid] {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("ShdPnd:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGINT - 1))) !=
                       0;
        return false;
    };
    while (pending())
        QThread::yieldCurrentThread();
    ::kill(pid, SIGINT);
    ASSERT_TRUE(put.waitForFinished(15000));
    said += put.readAll();
    EXPECT_EQ(put.exitStatus(), QProcess::CrashExit); // ended by the signal itself
    const QString text = QString::fromUtf8(said);
    EXPECT_TRUE(text.contains(QStringLiteral("файл ALARM_8.WAV на устройстве остался неполным")))
        << said.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("kavelctl audio rm ALARM_8.WAV")))
        << said.toStdString();
    EXPECT_EQ(sim.Stop(), 0);
}

} // namespace
} // namespace kavel
