// kavelctl with an archive it cannot reach: the entries wait in that
// archive's outbox, stderr says so once with why, and archive sync sends
// them once the archive is there; a backup that can be kept nowhere at all
// stops the write before the controller is touched.
#include "CliArchiveFixture.h"

#include "session/Operations.h"

#include <QDir>
#include <QFile>

namespace kavel::cli::test {
namespace {

class CliArchiveOutbox : public CliArchive {
protected:
    // A folder that is a file: the archive inside it cannot be made.
    QString blocked = Path("blocked");
    QString Blocked() const { return blocked + QStringLiteral("/archive.sqlite"); }
    void SetUp() override {
        CliArchive::SetUp();
        Write(blocked, "a file where the archive's folder should be");
        archive = Blocked();
    }
};

TEST_F(CliArchiveOutbox, HeldEntriesAreSaidOnceAndSentBySync) {
    const QString site = Path("site.kvd");
    const Result read = Run({"--port", "demo", "read", "-o", site});
    EXPECT_EQ(read.status, kExitOk) << read.err.toStdString();
    // One line, with how many wait, why, and what sends them.
    const QStringList lines = read.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << read.err.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("записей архива отложено: 1")));
    EXPECT_TRUE(lines[0].contains(QDir::toNativeSeparators(Blocked())));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("archive sync")));

    // A write keeps its backup and itself there too, and goes ahead.
    const Result write = Run({"--port", "demo", "write", site, "--verify"});
    EXPECT_EQ(write.status, kExitOk) << write.err.toStdString();
    EXPECT_TRUE(write.err.contains(QStringLiteral("записей архива отложено: 2")))
        << write.err.toStdString();

    // Still out of reach: sync fails, saying how many wait.
    const Result early = Run({"archive", "sync"});
    EXPECT_EQ(early.status, kExitFailed);
    EXPECT_TRUE(early.err.contains(QStringLiteral("ждут записей и заметок: 3")))
        << early.err.toStdString();

    // Once the folder is there, sync is quiet and the archive holds all three.
    ASSERT_TRUE(QFile::remove(blocked));
    ASSERT_TRUE(QDir().mkpath(blocked));
    const Result sync = Run({"archive", "sync"});
    EXPECT_EQ(sync.status, kExitOk) << sync.err.toStdString();
    EXPECT_TRUE(sync.err.isEmpty()) << sync.err.toStdString();
    EXPECT_EQ(Kinds(), (QStringList{"read", "backup-write", "write-verified"}));
    // Nothing waits any more: a second sync has nothing to do.
    const Result again = Run({"archive", "sync"});
    EXPECT_EQ(again.status, kExitOk);
    EXPECT_TRUE(again.err.isEmpty()) << again.err.toStdString();
}

TEST_F(CliArchiveOutbox, ABackupKeptNowhereStopsTheWrite) {
    const QString site = Path("site.kvd");
    NewProjectFile(site);
    // The program's data folder, where the outbox lives, is a file too.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QString noData = Path("no-data");
    Write(noData, "not a folder");
    qputenv("XDG_DATA_HOME", noData.toLocal8Bit());
    const auto before = DemoSimulator()->State().image;
    const Result r = Run({"--port", "demo", "write", site});
    qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_TRUE(r.err.contains(kMsgBackupNotKeptStopped.arg(QStringLiteral("Запись проекта"))))
        << r.err.toStdString();
    EXPECT_EQ(DemoSimulator()->State().image, before);
    // With --no-backup the installer says it may go on without one.
    const Result without = Run({"--port", "demo", "write", site, "--no-backup"});
    EXPECT_EQ(without.status, kExitOk) << without.err.toStdString();
}

} // namespace
} // namespace kavel::cli::test
