// What kavelctl writes and what it prints: outputs that are no file, two
// names for one file, outputs looked at before the controller is, a signal
// as a cancel, and text from files and the controller shown with its control
// characters escaped.
#include "cli/CliFixture.h"

#include "firmware/FirmwareFile.h"
#include "image/Encoding.h"
#include "image/ImageLayout.h"
#include "link/CommandCodes.h"
#include "project/Project.h"
#include "sim/DemoFramePort.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavel::cli {
namespace {

using test::Ctl;
using test::Result;

mode_t NodeType(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

class CliOutputs : public test::CliFixture {
protected:
    void SetUp() override {
        CliFixture::SetUp();
        NewProjectFile(Path("base.kvd"));
        Write(Path("in.json"), R"({"ePIN": "1234"})");
        Write(Path("v.txt"), "ALARM_1.WAV\n");
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("adir")));
        // A file on the demo controller's disk for audio get.
        Write(Path("ALARM_1.WAV"), "RIFF");
        const Result put = Ctl({"audio", "put", Path("ALARM_1.WAV"), "--port=demo"});
        ASSERT_EQ(put.status, kExitOk) << put.err.toStdString();
    }
    // Every command that writes a file, with the output given as `out`. The
    // device ones use the demo controller.
    QList<QStringList> Writers(const QString& out) const {
        const QString demo = QStringLiteral("--port=demo");
        return {
            {"new", "-o", out},
            {"export", Path("base.kvd"), "-o", out},
            {"import", Path("in.json"), "-o", out},
            {"schema", "-o", out},
            {"read", demo, "-o", out},
            {"read", demo, "-o", Path("r.kvd"), "--voice-out", out},
            {"audio", "get", "ALARM_1.WAV", demo, "-o", out},
        };
    }
};

// A device node, a FIFO nobody reads and a folder are never replaced by a
// file: the run fails naming the path, and the node stays what it was.
TEST_F(CliOutputs, AnOutputThatIsNoFileIsNeverReplacedByOne) {
    const QString fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        mode_t type;
        QString why;
    } nodes[] = {
        {QStringLiteral("/dev/full"), S_IFCHR, QStringLiteral("нет места")},
        {fifo, S_IFIFO, QStringLiteral("никто не читает")},
        {Path("adir"), S_IFDIR, QStringLiteral("папка")},
    };
    for (const auto& node : nodes) {
        for (const QStringList& args : Writers(node.path)) {
            const std::string line = args.join(' ').toStdString();
            const Result r = Ctl(args);
            EXPECT_EQ(r.status, kExitFailed) << line;
            EXPECT_TRUE(r.err.contains(node.path) && r.err.contains(node.why))
                << line << " -> " << r.err.toStdString();
            EXPECT_EQ(NodeType(node.path), node.type) << line;
        }
    }
}

TEST_F(CliOutputs, TheNullDeviceTakesAnyOutput) {
    for (const QStringList& args : Writers(QStringLiteral("/dev/null"))) {
        const Result r = Ctl(args);
        EXPECT_EQ(r.status, kExitOk) << args.join(' ').toStdString() << r.err.toStdString();
    }
    EXPECT_EQ(NodeType(QStringLiteral("/dev/null")), S_IFCHR);
}

// Two outputs, or an output and an input, that are one file: a usage error
// before anything is read, written or connected to, whatever the names.
TEST_F(CliOutputs, TwoNamesOfOneFileAreAUsageError) {
    const QString none = QStringLiteral("--port=/nonexistent/port");
    ASSERT_TRUE(QFile::link(Path("base.kvd"), Path("link.kvd")));
    ASSERT_TRUE(QFile::link(Path("v.txt"), Path("vlink.txt")));
    const QString dotted = dir.path() + QStringLiteral("/./same.x");
    const QList<QStringList> runs = {
        {"read", none, "-o", Path("same.x"), "--voice-out", Path("same.x")},
        {"read", none, "-o", Path("same.x"), "--voice-out", dotted},
        {"read", none, "-o", Path("link.kvd"), "--voice-out", Path("base.kvd")},
        {"report", Path("base.kvd"), "--voice", Path("v.txt"), "-o", Path("v.txt")},
        {"report", Path("base.kvd"), "--voice", Path("v.txt"), "-o", Path("vlink.txt")},
        {"report", Path("link.kvd"), "-o", Path("base.kvd")},
        {"export", Path("base.kvd"), "-o", dir.path() + QStringLiteral("/adir/../base.kvd")},
        {"import", Path("in.json"), "--base", Path("base.kvd"), "-o", Path("in.json")},
    };
    const QByteArray base = Read(Path("base.kvd"));
    const QByteArray voice = Read(Path("v.txt"));
    for (const QStringList& args : runs) {
        const Result r = Ctl(args);
        EXPECT_EQ(r.status, kExitUsage) << args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("one file")) ||
                    r.err.contains(QStringLiteral("the input")))
            << r.err.toStdString();
    }
    EXPECT_EQ(Read(Path("base.kvd")), base);
    EXPECT_EQ(Read(Path("v.txt")), voice);
    EXPECT_FALSE(QFile::exists(Path("same.x")));
    // A project changed in place is one file on purpose.
    EXPECT_EQ(
        Ctl({"import", Path("in.json"), "--base", Path("base.kvd"), "-o", Path("base.kvd")}).status,
        kExitOk);
}

// A read takes a minute on a real line: every output is looked at first,
// so a bad one costs nothing and leaves no other output written.
TEST_F(CliOutputs, EveryOutputIsLookedAtBeforeTheController) {
    const QString demo = QStringLiteral("--port=demo");
    const QList<QPair<QStringList, QString>> runs = {
        {{"read", demo, "-o", Path("ok.kvd"), "--voice-out", Path("adir") + "/"}, Path("adir")},
        {{"read", demo, "-o", Path("no/such/ok.kvd")}, Path("no/such")},
        {{"audio", "get", "ALARM_1.WAV", demo, "-o", Path("adir")}, Path("adir")},
        {{"fob", "learn", "X", demo, "--project", Path("adir")}, Path("adir")},
    };
    for (const auto& [args, named] : runs) {
        const int before = DemoSimulator()->ReceivedTotal();
        const Result r = Ctl(args);
        EXPECT_EQ(r.status, kExitFailed) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(named)) << r.err.toStdString();
        EXPECT_EQ(DemoSimulator()->ReceivedTotal(), before) << args.join(' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(Path("ok.kvd")));
}

// SIGINT or SIGTERM while an operation runs is a cancel: it stops at its
// next poll, cleans up as a cancel does, and the run exits 128 + the signal.
// The signal is injected after the operation's first polls.
class CliInterrupted : public test::CliOnFaultyDemo {
protected:
    void SetUp() override {
        CliOnFaultyDemo::SetUp();
        pressAfter = DemoSimulator()->State().live.fobPressAfter;
        DemoSimulator()->State().live.fobPressAfter.reset();
        NewProjectFile(Path("site.kvd"));
        Write(Path("BIG.WAV"), QByteArray(20000, 'w'));
        FirmwareFile file;
        file.image = QByteArray(4000, 'f');
        Write(Path("fw.update"), FirmwareFileBytes(file));
        memory = DemoSimulator()->State().firmware;
    }
    void TearDown() override {
        DemoSimulator()->State().live.fobPressAfter = pressAfter;
        DemoSimulator()->State().firmware = memory;
        CliOnFaultyDemo::TearDown();
    }
    // Asked `polls` times, then the signal has come.
    static DeviceEnvironment SignalAfter(int polls, int signal) {
        DeviceEnvironment env = test::TestEnvironment();
        // One count, however often the function is copied, like the
        // program's own flag.
        env.interrupted = [asked = std::make_shared<int>(0), polls, signal] {
            return ++*asked > polls ? signal : 0;
        };
        return env;
    }
    QStringList DiskNames() const {
        const Result r = Ctl({QStringLiteral("fs"), QStringLiteral("ls"), QStringLiteral("--port"),
                              QStringLiteral("demo")});
        EXPECT_EQ(r.status, kExitOk) << r.err.toStdString();
        return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    std::optional<std::chrono::milliseconds> pressAfter;
    SimFirmware memory;
};

TEST_F(CliInterrupted, EveryLongOperationStopsAndExitsWithTheSignal) {
    const QString demo = QStringLiteral("--port=demo");
    const QList<QStringList> runs = {
        {"write", demo, Path("site.kvd")},       {"read", demo, "-o", Path("r.kvd")},
        {"audio", "put", Path("BIG.WAV"), demo}, {"firmware", Path("fw.update"), demo},
        {"fob", "learn", "Гараж", demo},         {"status", demo, "--count", "100000"},
    };
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const QStringList& args : runs) {
            const std::string line = args.join(' ').toStdString();
            const Result r = Ctl(args, SignalAfter(20, signal));
            EXPECT_EQ(r.status, 128 + signal) << line << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("операция прервана"))) << r.err.toStdString();
            EXPECT_LE(r.out.count(QLatin1Char('\n')), 20) << line;
        }
    }
    EXPECT_FALSE(QFile::exists(Path("r.kvd")));
    EXPECT_FALSE(DiskNames().contains(QStringLiteral("BIG.WAV")));
}

// An upload cut by a signal takes its half-written file away: the name is
// gone from the disk rather than listed, and downloaded, as if whole.
TEST_F(CliInterrupted, AnInterruptedUploadLeavesNoCutFile) {
    ASSERT_EQ(Ctl({"audio", "put", Path("BIG.WAV"), "--port=demo"}).status, kExitOk);
    ASSERT_TRUE(DiskNames().contains(QStringLiteral("BIG.WAV")));
    const Result r = Ctl({"audio", "put", Path("BIG.WAV"), "--port=demo"}, SignalAfter(40, SIGINT));
    ASSERT_EQ(r.status, 128 + SIGINT) << r.err.toStdString();
    EXPECT_FALSE(DiskNames().contains(QStringLiteral("BIG.WAV")));
}

// Text from a project, a firmware file or the controller reaches the
// terminal with its control characters escaped; a name holding one is not
// uploaded at all.
TEST_F(CliOutputs, ControlCharactersNeverReachTheTerminalRaw) {
    // No edit or import takes such a name: the project is made byte by byte,
    // as a damaged or hostile file would be.
    {
        const auto image = ParseProjectFile(Read(Path("base.kvd")), kDefaultImageKey);
        ASSERT_TRUE(image);
        ConfigImage evil = *image;
        const ImageField* name = nullptr;
        for (const ImageSection& section : ImageSections())
            for (const ImageField& f : section.fields)
                if (f.name == QLatin1String("eInp1Name"))
                    name = &f;
        ASSERT_NE(name, nullptr);
        const QByteArray text("\x1b]0;T\x07\r\n");
        std::copy(text.begin(), text.end(), evil.begin() + name->offset);
        Write(Path("evil.kvd"), ProjectFileBytes(evil, kDefaultImageKey));
    }
    const Result diff = Ctl({"diff", Path("base.kvd"), Path("evil.kvd")});
    EXPECT_EQ(diff.status, 1) << diff.err.toStdString();
    EXPECT_TRUE(diff.out.contains(QStringLiteral("\"\\e]0;T\\a\\r\\n\"")))
        << diff.out.toStdString();

    const QString evilName = dir.filePath(QStringLiteral("\x1b]0;T\x07.WAV"));
    Write(evilName, "RIFF");
    const int before = DemoSimulator()->ReceivedCount(cmd::kOpenFile);
    const Result put = Ctl({"audio", "put", evilName, "--port=demo"});
    EXPECT_EQ(put.status, kExitFailed);
    EXPECT_TRUE(put.err.contains(QStringLiteral("управляющие символы"))) << put.err.toStdString();
    EXPECT_EQ(DemoSimulator()->ReceivedCount(cmd::kOpenFile), before);

    FirmwareFile file;
    file.text = ToCp1251(QStringLiteral("Прошивка \x1b[2J\x07"));
    file.image = QByteArray(1200, 'f');
    Write(Path("evil.update"), FirmwareFileBytes(file));
    const Result info = Ctl({"firmware", "--info", Path("evil.update")});
    EXPECT_EQ(info.status, kExitOk) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("Прошивка \\e[2J\\a"))) << info.out.toStdString();

    for (const Result& r : {diff, put, info}) {
        for (const QChar c : r.out + r.err) {
            EXPECT_FALSE(c.unicode() < 0x20 && c != QLatin1Char('\n')) << int(c.unicode());
        }
    }
}

// An empty value and one that reads "(пусто)" are told apart: quoted text
// against the bare word in a line, "" against the text in JSON.
TEST_F(CliOutputs, AnEmptyValueAndTheTextEmptyDiffer) {
    Write(Path("empty.json"), R"({"eInp1Name": ""})");
    Write(Path("word.json"), R"j({"eInp1Name": "(пусто)"})j");
    ASSERT_EQ(Ctl({"import", Path("empty.json"), "-o", Path("empty.kvd")}).status, kExitOk);
    ASSERT_EQ(Ctl({"import", Path("word.json"), "-o", Path("word.kvd")}).status, kExitOk);
    const Result line = Ctl({"diff", Path("empty.kvd"), Path("word.kvd")});
    EXPECT_TRUE(line.out.contains(QStringLiteral("(eInp1Name): (пусто) -> \"(пусто)\"")))
        << line.out.toStdString();
    const Result json = Ctl({"diff", Path("empty.kvd"), Path("word.kvd"), "--json"});
    EXPECT_TRUE(json.out.contains(QStringLiteral("\"left\": \"\"")) &&
                json.out.contains(QStringLiteral("\"right\": \"(пусто)\"")))
        << json.out.toStdString();
}

TEST_F(CliOutputs, AVoiceTableThatIsNoUtf8SaysSo) {
    Write(Path("cp.txt"), "ALARM_1.WAV\n\xc0\xcb\xc0\xd0\xcc.WAV\n");
    const Result r =
        Ctl({"write", "--port=/nonexistent/port", Path("base.kvd"), "--voice", Path("cp.txt")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_TRUE(r.err.contains(QStringLiteral("строка 2 не в кодировке UTF-8")))
        << r.err.toStdString();
}

// A file name that is no UTF-8 cannot reach the files as given: it is
// refused, shown with its stray byte, instead of writing another file.
TEST_F(CliOutputs, AFileNameThatIsNoTextIsRefusedNotChanged) {
    const QByteArray program = QByteArrayLiteral(KAVEL_CTL_PATH);
    const QByteArray name = QFile::encodeName(dir.path()) + "/out\xff.kvd";
    const QByteArray errPath = QFile::encodeName(Path("err.txt"));
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("new"),
                    const_cast<char*>("-o"), const_cast<char*>(name.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitUsage);
    EXPECT_TRUE(Read(Path("err.txt")).contains("out\\xff.kvd")) << Read(Path("err.txt")).data();
    const QStringList made = QDir(dir.path()).entryList({QStringLiteral("out*")});
    EXPECT_TRUE(made.isEmpty()) << made.join(' ').toStdString();
}

} // namespace
} // namespace kavel::cli
