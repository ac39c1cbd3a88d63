// kavelctl and the archive of configurations: what reads and writes leave
// in it, the archive commands, and their errors. Every test names an
// archive in its own folder (the default one lies under the test run's
// XDG_DATA_HOME, test_main.cpp).
#include "CliArchiveFixture.h"

#include "archive/ArchiveLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

namespace kavel::cli::test {
namespace {

TEST_F(CliArchive, AReadThenAWriteLeaveTheirEntries) {
    Ok({"--port", "demo", "read", "-o", Path("site.kvd")});
    const QString changed = Project("changed.kvd", QStringLiteral("Склад"));
    Ok({"write", changed, "--port", "demo", "--verify"});
    const QJsonArray entries = Listed();
    ASSERT_EQ(entries.size(), 3);
    // Newest first: the write, the backup before it, the read.
    const struct {
        const char* kind;
        const char* projectFile;
    } expected[] = {{"write-verified", "changed.kvd"}, {"backup-write", ""}, {"read", "site.kvd"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i][QStringLiteral("kind")].toString(), expected[i].kind);
        EXPECT_EQ(entries[i][QStringLiteral("projectFile")].toString(), expected[i].projectFile);
        EXPECT_EQ(entries[i][QStringLiteral("serial")].toString(), QStringLiteral("2587"));
        EXPECT_FALSE(entries[i][QStringLiteral("programVersion")].toString().isEmpty());
    }
    // The text listing: one line an entry, the short id first.
    const Result text = Ok({"archive", "ls"});
    const QStringList lines = text.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(Id().left(8))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Запись с проверкой")));
}

TEST_F(CliArchive, TheSwitchesAndTheEnvironmentChooseWhatIsKept) {
    const QString site = Path("site.kvd");
    NewProjectFile(site);
    // --no-archive: nothing made, nothing kept.
    const Result off = Run({"--port", "demo", "--no-archive", "read", "-o", Path("a.kvd")});
    EXPECT_EQ(off.status, kExitUsage); // it does not go with --archive
    EXPECT_EQ(Ctl({"--port", "demo", "--no-archive", "read", "-o", Path("a.kvd")}).status, kExitOk);
    EXPECT_FALSE(QFileInfo::exists(DefaultArchivePath()));
    EXPECT_FALSE(QFileInfo::exists(archive));
    // --no-backup: the write alone.
    Ok({"--port", "demo", "write", site, "--no-backup"});
    EXPECT_EQ(Kinds(), QStringList{QStringLiteral("write")});

    // KAVEL_ARCHIVE when no --archive is given; --archive wins over it.
    const QString fromEnvironment = Path("environment.sqlite");
    qputenv("KAVEL_ARCHIVE", fromEnvironment.toLocal8Bit());
    EXPECT_EQ(Ctl({"--port", "demo", "read", "-o", Path("b.kvd")}).status, kExitOk);
    Ok({"--port", "demo", "read", "-o", Path("c.kvd")});
    const Result listed = Ctl({"archive", "ls"});
    qunsetenv("KAVEL_ARCHIVE");
    EXPECT_EQ(listed.out.count('\n'), 1) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("b.kvd")));
    EXPECT_EQ(Kinds(), (QStringList{QStringLiteral("write"), QStringLiteral("read")}));
    // Without either, the program's data folder (this run's, in the tests).
    EXPECT_EQ(Ctl({"--port", "demo", "read", "-o", Path("d.kvd")}).status, kExitOk);
    EXPECT_TRUE(QFileInfo::exists(DefaultArchivePath()));
    EXPECT_TRUE(DefaultArchivePath().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

// show -o writes the entry as read -o wrote the file it came with.
TEST_F(CliArchive, ShowWritesTheEntryAsTheReadDid) {
    Ok({"--port", "demo", "read", "-o", Path("site.kvd"), "--voice-out", Path("site.txt")});
    Ok({"archive", "show", Id().left(6), "-o", Path("shown.kvd"), "--voice-out",
        Path("shown.txt")});
    EXPECT_EQ(Read(Path("shown.kvd")), Read(Path("site.kvd")));
    EXPECT_EQ(Read(Path("shown.txt")), Read(Path("site.txt")));
    // Without -o, its fields.
    const Result fields = Ok({"archive", "show", Id()});
    EXPECT_TRUE(fields.out.contains(QStringLiteral("serial: 2587")));
    EXPECT_TRUE(fields.out.contains(QStringLiteral("kind: read")));
}

TEST_F(CliArchive, DiffComparesEntriesFilesAndTheController) {
    Ok({"--port", "demo", "write", "--no-backup", Project("before.kvd", QStringLiteral("Тамбур"))});
    const QString site = Path("site.kvd");
    Ok({"--port", "demo", "read", "-o", site});
    const QString read = Id();
    Ok({"--port", "demo", "write", Project("changed.kvd", QStringLiteral("Склад"))});
    const QString written = Id();
    const Result ids = Run({"archive", "diff", read, written});
    EXPECT_EQ(ids.status, 1) << ids.err.toStdString();
    EXPECT_EQ(ids.out.count('\n'), 1) << ids.out.toStdString();
    EXPECT_TRUE(ids.out.contains(QStringLiteral("\"Склад\""))) << ids.out.toStdString();
    // The same as diff of the files, line for line.
    EXPECT_EQ(ids.out, Ctl({"diff", site, Path("changed.kvd")}).out);
    EXPECT_EQ(Run({"archive", "diff", read, site}).status, 0);
    EXPECT_EQ(Run({"archive", "diff", written, "device", "--port", "demo"}).status, 0);
    const Result json = Run({"archive", "diff", read, "device", "--port", "demo", "--json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(QJsonDocument::fromJson(json.out.toUtf8()).array().size(), 1);
    EXPECT_EQ(Run({"archive", "diff", read, "device"}).status, kExitUsage);
}

// restore puts the entry back, its backup first, read back and compared.
TEST_F(CliArchive, RestorePutsAnEntryBack) {
    // The demo controller is the process's: it is given a name of this test
    // first, so the write below changes it whatever earlier tests left.
    Ok({"--port", "demo", "write", "--no-backup", Project("before.kvd", QStringLiteral("Тамбур"))});
    const QString site = Path("site.kvd");
    Ok({"--port", "demo", "read", "-o", site});
    const QString read = Id();
    Ok({"--port", "demo", "write", Project("changed.kvd", QStringLiteral("Склад"))});
    EXPECT_EQ(Ctl({"diff", site, "device", "--port", "demo"}).status, 1);
    const Result r = Ok({"archive", "restore", read.left(8), "--port", "demo"});
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(Ctl({"diff", site, "device", "--port", "demo"}).status, 0);
    EXPECT_EQ(Kinds(),
              (QStringList{"write", "read", "backup-write", "write", "backup-restore", "restore"}));
    // It names the entry it put back, and no project file: none was read or written.
    EXPECT_EQ(Listed()[0][QStringLiteral("restoredFrom")].toString(), read);
    EXPECT_EQ(Listed()[0][QStringLiteral("projectFile")].toString(), QString());
}

TEST_F(CliArchive, NotesImportExportAndMerge) {
    const QString a = Project("a.kvd", QStringLiteral("Склад"));
    const QString b = Project("b.kvd", QStringLiteral("Гараж"));
    Ok({"archive", "import", a, b, "--serial", "77"});
    const QJsonArray imported = Listed({"--serial", "77"});
    ASSERT_EQ(imported.size(), 2);
    EXPECT_EQ(imported[0][QStringLiteral("kind")].toString(), QStringLiteral("import"));
    EXPECT_EQ(Run({"archive", "diff", imported[1][QStringLiteral("id")].toString(), a}).status, 0);
    Ok({"archive", "note", Id(), "после ремонта"});
    EXPECT_EQ(Listed()[0][QStringLiteral("note")].toString(), QStringLiteral("после ремонта"));
    EXPECT_TRUE(Ok({"archive", "show", Id()}).out.contains(QStringLiteral("после ремонта")));
    EXPECT_EQ(Listed({"--search", "a.kvd"}).size(), 1);

    // Exported, and taken into another archive: the same entries and note.
    const QString exported = Path("exported.sqlite");
    Ok({"archive", "export", "-o", exported});
    const QString other = Path("other.sqlite");
    const Result merged = Ctl({"archive", "merge", exported, "--archive", other});
    EXPECT_EQ(merged.status, kExitOk) << merged.err.toStdString();
    const Result listed = Ctl({"archive", "ls", "--json", "--archive", other});
    EXPECT_EQ(QJsonDocument::fromJson(listed.out.toUtf8()).array(), Listed());
}

TEST_F(CliArchive, ErrorsNameWhatIsWrong) {
    const QString site = Path("site.kvd");
    NewProjectFile(site);
    // 17 entries: two of them start with the same hexadecimal digit.
    QStringList many{"archive", "import"};
    for (int i = 0; i < 17; ++i)
        many << site;
    Ok(many);
    std::set<QChar> seen;
    QString shared;
    for (const QJsonValue& e : Listed()) {
        const QChar first = e[QStringLiteral("id")].toString()[0];
        if (!seen.insert(first).second)
            shared = first;
    }
    ASSERT_FALSE(shared.isEmpty());
    const QString folder = Path("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char* what;
        QStringList args;
        int status;
        QString said; // in stderr
    } cases[] = {
        {"unknown id", {"archive", "show", "zzzz"}, kExitFailed, "zzzz"},
        {"ambiguous id", {"archive", "note", shared, "x"}, kExitFailed, shared},
        {"unknown id to restore",
         {"archive", "restore", "zzzz", "--port", "demo"},
         kExitFailed,
         "zzzz"},
        {"no subcommand", {"archive"}, kExitUsage, "needs ls"},
        {"unknown subcommand", {"archive", "rm", "x"}, kExitUsage, "rm"},
        {"show without an id", {"archive", "show"}, kExitUsage, "ID"},
        {"restore without a port", {"archive", "restore", "abc"}, kExitUsage, "--port"},
        {"two filters",
         {"archive", "ls", "--serial", "1", "--search", "x"},
         kExitUsage,
         "--serial"},
        {"no archive to work on", {"archive", "ls", "--no-archive"}, kExitUsage, "--no-archive"},
        {"a project file that is not there",
         {"archive", "import", Path("none.kvd")},
         kExitFailed,
         "none.kvd"},
        {"an archive to merge that is not there",
         {"archive", "merge", Path("none.sqlite")},
         kExitFailed,
         "none.sqlite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // An archive that does not open: the archive commands fail naming it ...
    const Result ls = Ctl({"archive", "ls", "--archive", folder});
    EXPECT_EQ(ls.status, kExitFailed);
    EXPECT_TRUE(ls.err.contains(QDir::toNativeSeparators(folder))) << ls.err.toStdString();
    // ... a read still succeeds, with the warning ...
    const Result read = Ctl({"--port", "demo", "read", "-o", Path("a.kvd"), "--archive", folder});
    EXPECT_EQ(read.status, kExitOk);
    EXPECT_TRUE(read.err.contains(QDir::toNativeSeparators(folder))) << read.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path("a.kvd")));
    // ... and a password is never repeated.
    const Result secret =
        Ctl({"archive", "ls", "--archive", "postgresql://installer:s3cret@db.example/kavel"});
    EXPECT_EQ(secret.status, kExitFailed);
    EXPECT_FALSE(secret.err.contains(QStringLiteral("s3cret"))) << secret.err.toStdString();
}

} // namespace
} // namespace kavel::cli::test
