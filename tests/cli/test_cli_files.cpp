// kavelctl fs and audio: what they refuse before they connect, and a round
// trip over the demo controller's disk.
#include "cli/CliFixture.h"

#include "link/CommandCodes.h"
#include "sim/DemoFramePort.h"

#include <gtest/gtest.h>

#include <QDir>

namespace kavel::cli {
namespace {

using test::Ctl;
using test::Result;

// Runs in its own folder, where audio get saves under the device's name.
class CliFiles : public test::CliFixture {
protected:
    // Runs the base fixture's setup first, so the fixture's temporary directory exists before it
    // becomes the working directory.
    void SetUp() override {
        CliFixture::SetUp();
        // Makes the test's own folder the current one, so an audio get without -o saves there
        // under the device's file name and not in the folder the test binary started in.
        QDir::setCurrent(dir.path());
    }
    void TearDown() override { QDir::setCurrent(home); }
    // Initialised when the fixture is constructed, before SetUp changes the current directory, so
    // it holds the starting folder that TearDown goes back to.
    QString home = QDir::currentPath();
};

// Every case names a port that cannot open, so a usage error that was found only after connecting
// would show up as that port's message.
TEST_F(CliFiles, UsageErrorsConnectToNothing) {
    const QString port = QStringLiteral("--port=/nonexistent/port");
    // 199 characters, one more than the 198 that the fs and audio messages are expected to quote
    // as the limit.
    const QString tooLong(199, 'n');
    struct Case {
        QStringList args;
        // Text that the usage message on standard error must contain for that case.
        const char* mentions;
    } cases[] = {
        {{"fs", port}, "info, ls, format"},
        {{"fs", "bogus", port}, "info, ls, format"},
        {{"fs", "info", "extra", port}, "info, ls, format"},
        {{"fs", "info"}, "--port"},
        {{"fs", "ls", "--yes", port}, "--yes"},
        {{"fs", "format", port}, "--yes"},
        {{"fs", "info", "-o", "x", port}, "--output"},
        {{"audio", port}, "put, get, rm"},
        {{"audio", "play", "A.WAV", port}, "put, get, rm"},
        {{"audio", "put", port}, "at least one file"},
        {{"audio", "get", port}, "one device file name"},
        {{"audio", "get", "A.WAV", "B.WAV", port}, "one device file name"},
        {{"audio", "rm", port}, "one device file name"},
        {{"audio", "rm", "A.WAV"}, "--port"},
        {{"audio", "put", "a.wav", "-o", "x", port}, "-o"},
        {{"audio", "rm", "A.WAV", "-o", "x", port}, "-o"},
        {{"audio", "get", "A.WAV", "-o", "-", port}, "not to -"},
        {{"audio", "get", "..", port}, "-o FILE"},
        {{"audio", "get", tooLong, port}, "198"},
        {{"audio", "rm", tooLong, port}, "198"},
        {{"audio", "rm", "A.WAV", "--yes", port}, "--yes"},
    };
    for (const Case& c : cases) {
        const Result r = Ctl(c.args);
        // The whole command line, joined with spaces, labels each failure so the failing case can
        // be found in the table.
        const std::string line = c.args.join(' ').toStdString();
        EXPECT_EQ(r.status, kExitUsage) << line << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.mentions)))
            << line << ": " << r.err.toStdString();
        // The port was never opened: its message would name it.
        EXPECT_FALSE(r.err.contains(QStringLiteral("/nonexistent"))) << line;
        // Nothing may go to standard output on a usage error.
        EXPECT_TRUE(r.out.isEmpty()) << line;
    }
}

// The fs checks pass, so the port is tried, and its failure is a run failure rather than a usage
// error, with the path in the message.
TEST_F(CliFiles, AnUnopenablePortFailsNamingIt) {
    const Result r = Ctl({"fs", "info", "--port", "/nonexistent/port"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_TRUE(r.err.contains(QStringLiteral("/nonexistent/port"))) << r.err.toStdString();
}

// A local A.WAV already sits in the working folder where get would save under the device's name,
// so the run must fail and leave the local bytes as they were.
TEST_F(CliFiles, GetDoesNotOverwriteAFileItNamedItself) {
    Write(Path("A.WAV"), "mine");
    const Result r = Ctl({"audio", "get", "A.WAV", "--port", "demo"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_TRUE(r.err.contains(QStringLiteral("A.WAV"))) << r.err.toStdString();
    EXPECT_EQ(Read(Path("A.WAV")), QByteArray("mine"));
}

// Against the demo controller, once its simulator serves the disk.
class CliFilesOnDemo : public CliFiles {
protected:
    void SetUp() override {
        CliFiles::SetUp();
        // Skips every test of this fixture when the simulator does not answer the file system info
        // command.
        if (!DemoSimulator()->Handles(cmd::kFileSystemInfo))
            GTEST_SKIP() << "the simulator does not serve the disk commands yet";
    }
    // Appends the demo port after the caller's arguments; the list is taken by value, so the
    // caller's copy stays unchanged.
    Result Run(QStringList args) {
        args << QStringLiteral("--port") << QStringLiteral("demo");
        return Ctl(args);
    }
};

TEST_F(CliFilesOnDemo, FormatPutListGetRemove) {
    const Result formatted = Run({"fs", "format", "--yes"});
    ASSERT_EQ(formatted.status, kExitOk) << formatted.err.toStdString();
    EXPECT_TRUE(formatted.err.isEmpty()) << formatted.err.toStdString();
    // A freshly formatted disk lists no files, so ls prints nothing.
    EXPECT_TRUE(Run({"fs", "ls"}).out.isEmpty());

    // 450 bytes with byte i set to i modulo 256, so bytes 0 to 255 all appear, zero included, and
    // the file is larger than 256 bytes; a transfer that stopped at a zero byte or dropped the
    // tail would not compare equal.
    QByteArray big(450, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i);
    Write(Path("B.WAV"), big);
    // A zero-length file, so put also has to handle an empty upload.
    Write(Path("A.WAV"), "");
    const Result put = Run({"audio", "put", Path("B.WAV"), Path("A.WAV")});
    ASSERT_EQ(put.status, kExitOk) << put.err.toStdString();
    EXPECT_TRUE(put.err.isEmpty()) << put.err.toStdString();
    // The listing names the files in the order they were put.
    EXPECT_EQ(Run({"fs", "ls"}).out, QStringLiteral("B.WAV\nA.WAV\n"));

    const Result info = Run({"fs", "info"});
    EXPECT_EQ(info.status, kExitOk) << info.err.toStdString();
    // The labels for total and free space, and sizes in Kb, must all appear in the info output.
    EXPECT_TRUE(info.out.contains(QString::fromUtf8("Полный объем: ")) &&
                info.out.contains(QString::fromUtf8("Свободно: ")) &&
                info.out.contains(QStringLiteral(" Kb\n")))
        << info.out.toStdString();

    const Result got = Run({"audio", "get", "B.WAV", "-o", Path("copy.wav")});
    ASSERT_EQ(got.status, kExitOk) << got.err.toStdString();
    EXPECT_EQ(Read(Path("copy.wav")), big);
    // With the local copy gone, a get without -o may write B.WAV into the working folder, which is
    // where Path points.
    QFile::remove(Path("B.WAV"));
    ASSERT_EQ(Run({"audio", "get", "B.WAV"}).status, kExitOk);
    EXPECT_EQ(Read(Path("B.WAV")), big);

    ASSERT_EQ(Run({"audio", "rm", "B.WAV"}).status, kExitOk);
    EXPECT_EQ(Run({"fs", "ls"}).out, QStringLiteral("A.WAV\n"));
    // Removing a name that is already gone fails and passes on the device's own error text.
    const Result gone = Run({"audio", "rm", "B.WAV"});
    EXPECT_EQ(gone.status, kExitFailed);
    EXPECT_TRUE(gone.err.contains(QStringLiteral("DeleteFile error!"))) << gone.err.toStdString();
}

} // namespace
} // namespace kavel::cli
