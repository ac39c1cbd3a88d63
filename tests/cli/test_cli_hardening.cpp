// kavelctl as a command line: options anywhere, usage errors, messages that
// name their file, quiet success, and no lost or half-written files.
#include "cli/CliFixture.h"
#include "common/FullDisk.h"
#include "project/Project.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace kavel::cli {
namespace {

using test::Ctl;
using test::Result;

using CliHardening = test::CliFixture;

TEST_F(CliHardening, OptionsStandBeforeOrAfterTheCommand) {
    // a.kvd is written with the default key, for the export run that gives no key.
    NewProjectFile(Path("a.kvd"));
    // k.kvd is written with key 0x33, so each later run that exports it has to pass that same key,
    // whether before or after the command word.
    ASSERT_EQ(Ctl({QStringLiteral("--image-key"), QStringLiteral("0x33"), QStringLiteral("new"),
                   QStringLiteral("-o"), Path("k.kvd")})
                  .status,
              kExitOk);
    // Each option appears once before and once after its command: --port, --image-key as two words
    // and with '=', and -o as well as --output.
    const QStringList runs[] = {
        {QStringLiteral("info"), QStringLiteral("--port"), QStringLiteral("demo")},
        {QStringLiteral("--port"), QStringLiteral("demo"), QStringLiteral("info")},
        {QStringLiteral("export"), Path("k.kvd"), QStringLiteral("--image-key"),
         QStringLiteral("0x33")},
        {QStringLiteral("--image-key=0x33"), QStringLiteral("export"), Path("k.kvd")},
        {QStringLiteral("-o"), Path("x.kvd"), QStringLiteral("new")},
        {QStringLiteral("new"), QStringLiteral("--output"), Path("y.kvd")},
        {QStringLiteral("-o"), Path("z.json"), QStringLiteral("export"), Path("a.kvd")},
    };
    // Success means exit status OK with nothing at all on standard error.
    for (const QStringList& args : runs) {
        const Result r = Ctl(args);
        EXPECT_EQ(r.status, kExitOk) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    // The -o and --output runs write their files wherever the option stands.
    EXPECT_TRUE(QFile::exists(Path("x.kvd")) && QFile::exists(Path("y.kvd")) &&
                QFile::exists(Path("z.json")));
}

TEST_F(CliHardening, UsageErrors) {
    NewProjectFile(Path("a.kvd"));
    // mentions is text that the usage message on standard error must contain.
    struct Case {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{}, "no command"},
        {{QStringLiteral("frobnicate")}, "frobnicate"},
        {{QStringLiteral("new"), QStringLiteral("--bogus")}, "bogus"},
        {{QStringLiteral("new"), QStringLiteral("-o"), QString()}, "--output"},
        {{QStringLiteral("new"), QStringLiteral("-o")}, "-o"},
        {{QStringLiteral("--port"), QString(), QStringLiteral("info")}, "--port"},
        {{QStringLiteral("info")}, "--port"},
        {{QStringLiteral("export"), QString()}, "empty"},
        {{QStringLiteral("export")}, "Usage: kavelctl export"},
        {{QStringLiteral("new"), QStringLiteral("--base"), Path("a.kvd"), QStringLiteral("-o"),
          Path("b.kvd")},
         "--base"},
        {{QStringLiteral("ports"), QStringLiteral("-o"), Path("b.kvd")}, "--output"},
        {{QStringLiteral("new"), QStringLiteral("-o"), QStringLiteral("-")}, "-"},
        {{QStringLiteral("--image-key"), QStringLiteral("256"), QStringLiteral("export"),
          Path("a.kvd")},
         "256"},
        {{QStringLiteral("export"), Path("a.kvd"), QStringLiteral("-o"), Path("a.kvd")}, "a.kvd"},
    };
    // Snapshot taken before any case runs; the last case names a.kvd as both input and output, and
    // no case may rewrite it.
    const QByteArray before = Read(Path("a.kvd"));
    for (const Case& c : cases) {
        const Result r = Ctl(c.args);
        // Each case must end with the usage exit status, not the status of a failed run.
        EXPECT_EQ(r.status, kExitUsage) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.mentions)))
            << c.args.join(' ').toStdString() << " -> " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.args.join(' ').toStdString();
        // Qt's own complaints about empty names never reach the user.
        EXPECT_FALSE(r.err.contains(QStringLiteral("QFSFileEngine")));
    }
    // b.kvd is named as output by the new --base and ports cases, and both must be refused before
    // anything is written.
    EXPECT_FALSE(QFile::exists(Path("b.kvd")));
    EXPECT_EQ(Read(Path("a.kvd")), before);
}

// Checks the general help first, then the help for each command.
TEST_F(CliHardening, HelpListsEveryCommandAndEachCommandNamesItself) {
    const Result all = Ctl({QStringLiteral("--help")});
    ASSERT_EQ(all.status, kExitOk);
    for (const char* word : {"ports", "info", "new", "export", "import", "--port", "--image-key",
                             "--output", "--base", "--verbose"})
        EXPECT_TRUE(all.out.contains(QString::fromLatin1(word))) << word;
    // Each command's help, asked for with --help on either side of the command, must start with
    // that command's usage line.
    for (const char* command : {"ports", "info", "new", "export", "import"}) {
        for (const QStringList& args :
             {QStringList{QString::fromLatin1(command), QStringLiteral("--help")},
              QStringList{QStringLiteral("--help"), QString::fromLatin1(command)}}) {
            const Result r = Ctl(args);
            EXPECT_EQ(r.status, kExitOk) << command;
            EXPECT_TRUE(
                r.out.startsWith(QStringLiteral("Usage: kavelctl ") + QString::fromLatin1(command)))
                << r.out.toStdString();
        }
    }
    // The import help must also mention --base.
    EXPECT_TRUE(Ctl({QStringLiteral("import"), QStringLiteral("--help")})
                    .out.contains(QStringLiteral("--base")));
}

TEST_F(CliHardening, InputsThatAreNotRegularFilesOrTooLargeAreRefused) {
    NewProjectFile(Path("a.kvd"));
    const QString fifo = Path("pipe");
    // A named pipe with owner-only access; the run must refuse it as not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Write(Path("ok.json"), R"({"ePIN": "1"})");
    // Valid JSON padded with spaces to just over 5 MiB (5 × 1024 × 1024 spaces plus the key and
    // braces), so only its size can cause the refusal.
    QByteArray big = "{\"ePIN\": \"1\"" + QByteArray(5 * 1024 * 1024, ' ') + "}";
    Write(Path("big.json"), big);
    // /dev/zero is a character device that never ends; none.json does not exist.
    const QStringList runs[] = {
        {QStringLiteral("import"), QStringLiteral("/dev/zero"), QStringLiteral("-o"),
         Path("o.kvd")},
        {QStringLiteral("import"), fifo, QStringLiteral("-o"), Path("o.kvd")},
        {QStringLiteral("import"), Path("ok.json"), QStringLiteral("--base"), fifo,
         QStringLiteral("-o"), Path("o.kvd")},
        {QStringLiteral("import"), Path("big.json"), QStringLiteral("-o"), Path("o.kvd")},
        {QStringLiteral("import"), Path("none.json"), QStringLiteral("-o"), Path("o.kvd")},
        {QStringLiteral("export"), fifo},
        {QStringLiteral("export"), QStringLiteral("/dev/zero")},
    };
    for (const QStringList& args : runs) {
        const Result r = Ctl(args);
        EXPECT_EQ(r.status, kExitFailed) << args.join(' ').toStdString();
        // The message names the file it is about.
        const QString named = args.contains(fifo) ? fifo : args[1];
        EXPECT_TRUE(r.err.contains(named))
            << args.join(' ').toStdString() << " -> " << r.err.toStdString();
        // The message is kept under 600 characters, so the contents of these inputs are not quoted
        // at any length.
        EXPECT_LT(r.err.size(), 600) << r.err.toStdString();
    }
    // No run, not even the --base one with a valid input, may leave an output behind.
    EXPECT_FALSE(QFile::exists(Path("o.kvd")));
}

TEST_F(CliHardening, ImportOverItsOwnBaseAndNotOverItsInput) {
    NewProjectFile(Path("a.kvd"));
    Write(Path("in.json"), R"({"ePIN": "4321"})");
    const QByteArray json = Read(Path("in.json"));
    // An import whose -o names its own input is a usage error, and the input file keeps its bytes.
    EXPECT_EQ(
        Ctl({QStringLiteral("import"), Path("in.json"), QStringLiteral("-o"), Path("in.json")})
            .status,
        kExitUsage);
    EXPECT_EQ(Read(Path("in.json")), json);
    // Changing a project in place is what --base with the same -o is for.
    const Result r = Ctl({QStringLiteral("import"), Path("in.json"), QStringLiteral("--base"),
                          Path("a.kvd"), QStringLiteral("-o"), Path("a.kvd")});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    // The exported JSON on standard output carries the imported PIN, which shows a.kvd was
    // rewritten in place.
    EXPECT_TRUE(Ctl({QStringLiteral("export"), Path("a.kvd")})
                    .out.contains(QStringLiteral("\"ePIN\": \"4321\"")));
}

TEST_F(CliHardening, WarningsAndErrorsOfAnImport) {
    // Two keys that should each give a warning: the import still succeeds, with exactly two lines
    // on standard error.
    Write(Path("warn.json"), R"({"eGSMLowBalance": 150, "touchKey2Name": "x"})");
    const Result w =
        Ctl({QStringLiteral("import"), Path("warn.json"), QStringLiteral("-o"), Path("w.kvd")});
    EXPECT_EQ(w.status, kExitOk);
    EXPECT_TRUE(w.out.isEmpty());
    const QStringList lines = w.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << w.err.toStdString();
    // Each warning line starts with the input's path followed by ": warning: ".
    for (const QString& l : lines)
        EXPECT_TRUE(l.startsWith(Path("warn.json") + QStringLiteral(": warning: ")))
            << l.toStdString();

    // Builds an object with 30 unknown keys eNoSuch0 to eNoSuch29; the comma goes before every key
    // except the first.
    QByteArray many = "{";
    for (int i = 0; i < 30; ++i)
        many += QByteArray(i ? "," : "") + "\"eNoSuch" + QByteArray::number(i) + "\": 1";
    many += "}";
    Write(Path("many.json"), many);
    const Result e =
        Ctl({QStringLiteral("import"), Path("many.json"), QStringLiteral("-o"), Path("m.kvd")});
    EXPECT_EQ(e.status, kExitFailed);
    const QStringList errors = e.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 21 lines: 20 errors printed in full, then a last line that counts the other 30 − 20 = 10.
    ASSERT_EQ(errors.size(), 21) << e.err.toStdString();
    EXPECT_TRUE(errors.last().contains(QStringLiteral("10 more")));
    // A failed import writes no output file.
    EXPECT_FALSE(QFile::exists(Path("m.kvd")));

    // User input quoted in a message is cut.
    const Result longName = Ctl({QString(5000, QLatin1Char('x'))});
    // A 5000-character unknown command is still a usage error, and the message that quotes it
    // stays under 600 characters.
    EXPECT_EQ(longName.status, kExitUsage);
    EXPECT_LT(longName.err.size(), 600);
}

TEST_F(CliHardening, SuccessIsQuietUnlessVerbose) {
    NewProjectFile(Path("a.kvd"));
    // -o - sends the JSON to standard output, with nothing on standard error.
    const Result quiet =
        Ctl({QStringLiteral("export"), Path("a.kvd"), QStringLiteral("-o"), QStringLiteral("-")});
    EXPECT_EQ(quiet.status, kExitOk);
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();
    EXPECT_TRUE(quiet.out.startsWith(QStringLiteral("{\n")));
    // With --verbose the log lines, such as the one for opening a file, appear on standard error.
    const Result verbose = Ctl({QStringLiteral("export"), Path("a.kvd"), QStringLiteral("-o"),
                                Path("a.json"), QStringLiteral("--verbose")});
    EXPECT_EQ(verbose.status, kExitOk);
    EXPECT_TRUE(verbose.err.contains(QStringLiteral("Открыт файл"))) << verbose.err.toStdString();
    // A file of another key opens, with a warning even without --verbose.
    const Result other =
        Ctl({QStringLiteral("--image-key"), QStringLiteral("0"), QStringLiteral("export"),
             Path("a.kvd"), QStringLiteral("-o"), Path("b.json")});
    EXPECT_EQ(other.status, kExitOk);
    EXPECT_TRUE(other.err.contains(QStringLiteral("другим ключом"))) << other.err.toStdString();
}

TEST_F(CliHardening, ImageKeySettingIsHonouredWithoutTheOption) {
    // The stored image key setting is used by new when no --image-key is given.
    QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel"))
        .setValue(QString::fromLatin1(kImageKeySetting), QStringLiteral("0x21"));
    NewProjectFile(Path("s.kvd"));
    // The file must parse with key 0x21; value_or keeps a failed parse from being dereferenced, so
    // the byte check simply fails.
    EXPECT_TRUE(ParseProjectFile(Read(Path("s.kvd")), 0x21).value_or(ConfigImage{})[0] == 0x55);
    // A setting that is not a number makes the run fail, and the message names the setting.
    QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel"))
        .setValue(QString::fromLatin1(kImageKeySetting), QStringLiteral("zz"));
    const Result bad = Ctl({QStringLiteral("new"), QStringLiteral("-o"), Path("t.kvd")});
    EXPECT_EQ(bad.status, kExitFailed);
    EXPECT_TRUE(bad.err.contains(QString::fromLatin1(kImageKeySetting)));
    // The option wins over a setting.
    EXPECT_EQ(Ctl({QStringLiteral("new"), QStringLiteral("-o"), Path("t.kvd"),
                   QStringLiteral("--image-key"), QStringLiteral("7")})
                  .status,
              kExitOk);
}

TEST_F(CliHardening, FullDiskLeavesTheProjectWhole) {
    // A small mounted file system; the test is skipped where it cannot be mounted.
    kavel::test::FullDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    const QString keep = disk.Path(QStringLiteral("keep.kvd"));
    NewProjectFile(keep);
    Write(Path("in.json"), R"({"ePIN": "1111"})");
    const QByteArray before = Read(keep);
    // The disk is filled only after keep.kvd exists and its bytes have been read, so later writes
    // fail for lack of space.
    disk.Fill();
    // Two runs write over keep.kvd and one writes a new file beside it on the full disk.
    const QStringList runs[] = {
        {QStringLiteral("new"), QStringLiteral("-o"), keep},
        {QStringLiteral("import"), Path("in.json"), QStringLiteral("-o"), keep},
        {QStringLiteral("export"), keep, QStringLiteral("-o"), disk.Path(QStringLiteral("x.json"))},
    };
    for (const QStringList& args : runs) {
        const Result r = Ctl(args);
        EXPECT_EQ(r.status, kExitFailed) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        // After each failed run, keep.kvd must still hold its old bytes, not an empty or partly
        // written file.
        EXPECT_EQ(Read(keep), before) << args.join(' ').toStdString();
    }
}

TEST_F(CliHardening, DeviceMessagesNameThePort) {
    // A path inside the test's folder that was never created, so no such port exists.
    const QString port = dir.filePath(QStringLiteral("ttyNone"));
    const Result r = Ctl({QStringLiteral("info"), QStringLiteral("--port"), port});
    EXPECT_EQ(r.status, kExitFailed);
    // The cause names it already, so it is not put in front once more.
    EXPECT_EQ(r.err, QString::fromUtf8("Ошибка при открыти порта: порта %1 нет в системе: адаптер "
                                       "отключён или имя порта неверно\n")
                         .arg(port));
}

TEST_F(CliHardening, TransfersCheckTheirFilesBeforeTheyConnect) {
    NewProjectFile(Path("a.kvd"));
    Write(Path("junk.kvd"), "not a project");
    Write(Path("bad.txt"), "THIS_NAME_IS_TOO_LONG.WAV\n");
    const QString port = Path("ttyNone");
    // status is the expected exit code: usage for missing arguments, failed for a bad file or an
    // unopenable port.
    struct Case {
        QStringList args;
        int status;
        QString mentions;
    } cases[] = {
        {{QStringLiteral("read"), QStringLiteral("-o"), Path("r.kvd")}, kExitUsage, "--port"},
        {{QStringLiteral("read"), QStringLiteral("--port"), port}, kExitUsage, "-o"},
        {{QStringLiteral("write"), QStringLiteral("--port"), port}, kExitUsage, "project"},
        {{QStringLiteral("write"), Path("a.kvd")}, kExitUsage, "--port"},
        {{QStringLiteral("write"), QStringLiteral("--port"), port, Path("junk.kvd")},
         kExitFailed,
         Path("junk.kvd")},
        {{QStringLiteral("write"), QStringLiteral("--port"), port, Path("a.kvd"),
          QStringLiteral("--voice"), Path("bad.txt")},
         kExitFailed,
         QStringLiteral("строка 1")},
        // The files are fine: only now is the port tried.
        {{QStringLiteral("write"), QStringLiteral("--port"), port, Path("a.kvd")},
         kExitFailed,
         port},
        {{QStringLiteral("read"), QStringLiteral("--port"), port, QStringLiteral("-o"),
          Path("r.kvd")},
         kExitFailed,
         port},
    };
    // The port cannot open, so any case whose message names a file proves that the files were
    // checked before the port was tried.
    for (const Case& c : cases) {
        const Result r = Ctl(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.mentions))
            << c.args.join(' ').toStdString() << " -> " << r.err.toStdString();
    }
    // read fails at the port, so it never writes its -o file.
    EXPECT_FALSE(QFile::exists(Path("r.kvd")));
}

// The real program, for what only a process shows: its standard output.
TEST_F(CliHardening, FailedStandardOutputFailsTheRun) {
    NewProjectFile(Path("a.kvd"));
    // The path of the built kavelctl program, supplied to the test as a macro.
    const QString ctl = QStringLiteral(KAVEL_CTL_PATH);
    QProcess full;
    // On Linux every write to /dev/full fails for lack of space, so printing the JSON fails and
    // the program has to report it.
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(ctl, {QStringLiteral("export"), Path("a.kvd")});
    // Waits at most 30 seconds, so a program that hangs fails the test instead of stalling it.
    ASSERT_TRUE(full.waitForFinished(30000));
    EXPECT_EQ(full.exitCode(), kExitFailed);
    EXPECT_TRUE(full.readAllStandardError().contains("standard output"));

    QProcess closed;
    // The shell gets the program as $0 and the project as $1, and runs it with standard output
    // closed by >&-.
    closed.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("\"$0\" export \"$1\" >&-"), ctl, Path("a.kvd")});
    ASSERT_TRUE(closed.waitForFinished(30000));
    EXPECT_EQ(closed.exitCode(), kExitFailed);
    EXPECT_TRUE(closed.readAllStandardError().contains("standard output"));

    // A command that prints nothing does not care.
    QProcess quiet;
    // new only writes its -o file and prints nothing, so a closed standard output must not make it
    // fail.
    quiet.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("\"$0\" new -o \"$1\" >&-"), ctl, Path("n.kvd")});
    ASSERT_TRUE(quiet.waitForFinished(30000));
    EXPECT_EQ(quiet.exitCode(), kExitOk) << quiet.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(Path("n.kvd")));
}

} // namespace
} // namespace kavel::cli
