// The project transfer against the simulated controller: in-process, where
// the simulator's own checks of both transfer checksums can be read, and
// through kavelctl over a pseudo-terminal served by kavel-sim.
#include "SimProcess.h"

#include "cli/CliFixture.h"
#include "link/CommandCodes.h"
#include "link/Connection.h"
#include "link/LinkFakes.h"
#include "project/Project.h"
#include "project/Transfer.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <random>
#include <string>

namespace kavel {
namespace {

// Fixture for the in-process transfer tests. Each test gets its own simulator, filled in SetUp,
// and a Connection that reaches it through a DemoFramePort; every test in the fixture shares these
// members across all of its cases.
class TransferOnSim : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixed seed gives the same contents on every run, and random bytes show any misplaced
        // or skipped byte where zeros would match by chance; each byte keeps the low 8 bits of a
        // draw.
        std::mt19937 rng(11);
        for (auto& b : sim->State().image)
            b = static_cast<std::uint8_t>(rng());
        // The voice bytes continue the same generator's sequence, so they differ from the image
        // bytes.
        for (auto& b : sim->State().voice)
            b = static_cast<std::uint8_t>(rng());
        // The factory below ignores the port name, so "sim" is only a label; an ASSERT in SetUp
        // ends the test before its body runs.
        ASSERT_TRUE(link.Connect(QStringLiteral("sim"), host));
    }

    // Held by shared pointer because each port the factory makes gets a copy, while the tests read
    // and change the same simulator's state and failures.
    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    test::CountingPauser pauser;
    test::RecordingHost host;
    // Declared after sim, pauser and host because members are built in declaration order: the
    // factory captures this to reach sim, and pauser is passed by reference. Each connect asks the
    // factory for a new port.
    Connection link{[this](const QString&) { return std::make_unique<DemoFramePort>(sim); },
                    pauser};
};

// A read must bring back exactly what the simulator holds. A write of fresh data must then arrive
// byte for byte with both checksums accepted, no status message shown and no frame ignored.
TEST_F(TransferOnSim, ReadAndWriteCarryEveryByteAndBothChecksumsHold) {
    ConfigImage image{};
    VoiceTableBlock voice{};
    {
        // The block ends the DeviceOperation before the comparisons run; the fault test below
        // checks that no operation remains once such a block is left.
        DeviceOperation op(link, host);
        ASSERT_TRUE(ReadProjectFromDevice(op.GetExchange(), host, image, voice));
    }
    // Only the first kImageDeviceBytes are compared; ConfigImage may hold bytes past the device's
    // part, and those stay zero from the {} initialisation.
    EXPECT_TRUE(
        std::equal(image.begin(), image.begin() + kImageDeviceBytes, sim->State().image.begin()));
    EXPECT_TRUE(
        std::equal(voice.begin(), voice.begin() + kVoiceUsedBytes, sim->State().voice.begin()));

    // A second seed makes the data to write differ from what the simulator already holds, so a
    // write that changed nothing would fail the comparisons below.
    std::mt19937 rng(12);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(rng());
    for (auto& b : voice)
        b = static_cast<std::uint8_t>(rng());
    {
        DeviceOperation op(link, host);
        ASSERT_TRUE(WriteProjectToDevice(op.GetExchange(), host, image, voice));
    }
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(' ').toStdString();
    // The checksum results are optional. Comparing with optional(true) fails both when the
    // simulator never checked (empty) and when the check failed (false).
    EXPECT_EQ(sim->State().imageChecksumOk, std::optional<bool>(true));
    EXPECT_EQ(sim->State().voiceChecksumOk, std::optional<bool>(true));
    // Bytes from kImageChecksumOffset on are left out here; the checksum is judged through
    // imageChecksumOk. The voice table likewise stops at its check byte.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + kImageChecksumOffset,
                           sim->State().image.begin()));
    EXPECT_TRUE(std::equal(voice.begin(), voice.begin() + kVoiceCheckByteOffset,
                           sim->State().voice.begin()));
    // The simulator ignored no frame of the whole read and write.
    EXPECT_EQ(sim->IgnoredTotal(), 0);
}

// Each case switches one controller fault on for one command, then runs a read or a write. The
// step must fail with exactly its message, leave both buffers as they were and leave no operation
// open.
TEST_F(TransferOnSim, ControllerFaultsFailTheStepAndLeaveMemoryAlone) {
    struct Case {
        const char* what;
        std::uint8_t command;
        std::function<void(SimFailures&)> fault;
        QString message;
    } cases[] = {
        {"no reply to a section read", cmd::kReadSection,
         [](SimFailures& f) { f.noReplyTo.insert(cmd::kReadSection); }, kMsgReadBlockFailed},
        {"section 2 item 3 echoes another item", cmd::kReadSection,
         [](SimFailures& f) {
             // only narrows the wrong echo to the request whose payload is exactly the two bytes
             // 02 03; the explicit length 2 keeps the QByteArray to those bytes.
             f.wrongEcho[cmd::kReadSection] = EchoField::Item;
             f.only = [](const Frame& r) { return r.payload == QByteArray("\x02\x03", 2); };
         },
         kMsgReadBlockFailed},
        {"a short voice part", cmd::kReadVoicePart,
         [](SimFailures& f) { f.shortReplyTo.insert(cmd::kReadVoicePart); }, kMsgReadBlockFailed},
        {"a voice part echoes another part", cmd::kReadVoicePart,
         [](SimFailures& f) { f.wrongEcho[cmd::kReadVoicePart] = EchoField::Number; },
         kMsgReadBlockFailed},
        {"section 7 item 9 write echoes another item", cmd::kWriteSection,
         [](SimFailures& f) {
             f.wrongEcho[cmd::kWriteSection] = EchoField::Item;
             // startsWith is used because a write request carries the item's data after the
             // section and item bytes.
             f.only = [](const Frame& r) { return r.payload.startsWith(QByteArray("\x07\x09")); };
         },
         kMsgWriteBlockFailed},
        {"no reply to a voice write", cmd::kWriteVoicePart,
         [](SimFailures& f) { f.noReplyTo.insert(cmd::kWriteVoicePart); }, kMsgWriteBlockFailed},
    };
    for (const Case& c : cases) {
        // The fixture's simulator and link live through all cases, so the faults are reset first;
        // otherwise a fault from an earlier case would carry over.
        sim->Failures() = SimFailures{};
        c.fault(sim->Failures());
        host.messages.clear();
        ConfigImage image{};
        // Filled with non-zero bytes and copied below, so anything a failing read copies into the
        // buffers shows as a difference.
        image.fill(0x5C);
        VoiceTableBlock voice{};
        voice.fill(0x5D);
        const ConfigImage imageBefore = image;
        const VoiceTableBlock voiceBefore = voice;
        bool ok = false;
        {
            DeviceOperation op(link, host);
            // A fault on a read command runs a read; every other case runs a write with the filled
            // buffers.
            ok = c.command == cmd::kReadSection || c.command == cmd::kReadVoicePart
                     ? ReadProjectFromDevice(op.GetExchange(), host, image, voice)
                     : WriteProjectToDevice(op.GetExchange(), host, image, voice);
        }
        EXPECT_FALSE(ok) << c.what;
        // Exactly one message: the failure is reported once, and with the message for its
        // direction.
        EXPECT_EQ(host.messages, QStringList{c.message}) << c.what;
        EXPECT_EQ(image, imageBefore) << c.what;
        EXPECT_EQ(voice, voiceBefore) << c.what;
        // Checked after the block, so even a failed step leaves the link free for the next case.
        EXPECT_FALSE(link.OperationInProgress());
    }
}

// kavelctl read and write over a real pseudo-terminal.
TEST(KavelctlTransfer, VerifiedWriteAndDiffAgainstTheSimulatorProgram) {
    // The controller answers the writes of input 3 (section 7, item 2) and keeps nothing.
    test::SimProcess sim({QStringLiteral("--ignore-write"), QStringLiteral("7:2")});
    // An empty port name means the program did not start serving, so nothing below could reach it.
    ASSERT_FALSE(sim.Port().isEmpty());
    QTemporaryDir dir;
    const QString ctl = QStringLiteral(KAVEL_CTL_PATH);
    auto path = [&](const char* n) { return dir.filePath(QString::fromLatin1(n)); };
    // Every kavelctl run here gets the same limit of 60000 passed to RunProgram.
    auto run = [&](const QStringList& args) { return test::RunProgram(ctl, args, 60000); };
    QFile patch(path("p.json"));
    ASSERT_TRUE(patch.open(QIODevice::WriteOnly));
    patch.write(R"({"eInp3Name": "Дверь", "ePIN": "2468"})");
    patch.close();
    test::RunResult r =
        run({QStringLiteral("import"), path("p.json"), QStringLiteral("-o"), path("b.kvd")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The simulator answers the writes of section 7 item 2 but keeps nothing, so --verify reads
    // back a different input name and the write exits 1, naming the field and the value that was
    // written.
    r = run({QStringLiteral("write"), path("b.kvd"), QStringLiteral("--verify"),
             QStringLiteral("--port"), sim.Port()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Вход 3 / Название входа (eInp3Name): \"Дверь\" ->")))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("ePIN"))) << "the PIN was kept";
    // diff sees the same, and exits 1 for it.
    r = run({QStringLiteral("diff"), path("b.kvd"), QStringLiteral("device"),
             QStringLiteral("--port"), sim.Port()});
    // diff compares the file with the controller's contents and exits 1 when they differ.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("(eInp3Name)"))) << r.out.toStdString();
}

TEST(KavelctlTransfer, ReadWriteReadOverAPseudoTerminal) {
    test::SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    QTemporaryDir dir;
    const QString ctl = QStringLiteral(KAVEL_CTL_PATH);
    auto path = [&](const char* n) { return dir.filePath(QString::fromLatin1(n)); };
    auto run = [&](const QStringList& args) { return test::RunProgram(ctl, args, 60000); };

    // --port comes before the subcommand here and after it below; both orders must work.
    test::RunResult r =
        run({QStringLiteral("--port"), sim.Port(), QStringLiteral("read"), QStringLiteral("-o"),
             path("a.kvd"), QStringLiteral("--voice-out"), path("a.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    QFile voiceText(path("a.txt"));
    ASSERT_TRUE(voiceText.open(QIODevice::ReadOnly));
    const QByteArray voiceBefore = voiceText.readAll();
    // The voice text export has one line per voice entry.
    EXPECT_EQ(voiceBefore.count('\n'), kVoiceEntryCount);

    // Change one setting, write it without a voice table, read it back.
    QFile patch(path("p.json"));
    ASSERT_TRUE(patch.open(QIODevice::WriteOnly));
    patch.write(R"({"ePIN": "2468", "eInp3Name": "Дверь"})");
    patch.close();
    r = run({QStringLiteral("import"), path("p.json"), QStringLiteral("--base"), path("a.kvd"),
             QStringLiteral("-o"), path("b.kvd")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = run({QStringLiteral("write"), path("b.kvd"), QStringLiteral("--port"), sim.Port()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = run({QStringLiteral("read"), QStringLiteral("--port"), sim.Port(), QStringLiteral("-o"),
             path("c.kvd"), QStringLiteral("--voice-out"), path("c.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = run({QStringLiteral("export"), path("c.kvd")});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"ePIN\": \"2468\""))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"eInp3Name\": \"Дверь\"")));
    QFile after(path("c.txt"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), voiceBefore); // the controller's own table was kept

    // A voice table of its own goes with the write.
    QByteArray table = voiceBefore;
    // Only the first line's text up to its newline becomes MINE.WAV, so the line count, and with
    // it the entry count, stays the same.
    table.replace(0, table.indexOf('\n'), "MINE.WAV");
    QFile mine(path("mine.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write(table);
    mine.close();
    r = run({QStringLiteral("write"), path("b.kvd"), QStringLiteral("--voice"), path("mine.txt"),
             QStringLiteral("--port"), sim.Port()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = run({QStringLiteral("read"), QStringLiteral("--port"), sim.Port(), QStringLiteral("-o"),
             path("d.kvd"), QStringLiteral("--voice-out"), path("d.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile last(path("d.txt"));
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    // The table sent with --voice comes back exactly, unlike the write above, which left the
    // controller's own table in place.
    EXPECT_EQ(last.readAll(), table);
}

TEST(KavelctlTransfer, AFailedReadWritesNoFile) {
    // A wrong echo fails at once; a missing reply would hold the step for 1000 polls.
    test::SimProcess sim({QStringLiteral("--wrong-echo"), QStringLiteral("12")});
    ASSERT_FALSE(sim.Port().isEmpty());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("x.kvd"));
    // A longer limit than the other runs, 200000, leaves room for a slow failing step.
    const test::RunResult r = test::RunProgram(
        QStringLiteral(KAVEL_CTL_PATH),
        {QStringLiteral("read"), QStringLiteral("--port"), sim.Port(), QStringLiteral("-o"), out},
        200000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(kMsgReadBlockFailed)) << r.err.toStdString();
    // A read that fails must leave no partial output file behind.
    EXPECT_FALSE(QFile::exists(out));
}

// Uploads of the sizes around the block size over a pseudo-terminal, read
// back byte for byte. kavelctl's code runs in-process, through the serial
// port, with pauses that return at once: the pauses that let a controller's
// disk settle around each file only slow kavel-sim down. The program itself
// lists what came and fetches the file of several blocks.
TEST(KavelctlTransfer, AudioOfEverySizeAroundTheBlockGoesAndComesBackWhole) {
    test::SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    QTemporaryDir dir;
    const QString ctl = QStringLiteral(KAVEL_CTL_PATH);
    QStringList names;
    std::mt19937 rng(3);
    std::map<QString, QByteArray> contents;
    // 0 is an empty file; 199, 200 and 201 sit at either side of a block boundary; 450 spans
    // several blocks.
    for (int size : {0, 1, 199, 200, 201, 450}) {
        const QString name = QStringLiteral("S%1.WAV").arg(size);
        QByteArray bytes(size, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(rng());
        // The QFile closes at the end of each loop pass, so every file is complete on disk before
        // the upload reads it.
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        names << dir.filePath(name);
        contents[name] = bytes;
    }
    // All files go in one put; cli::test::Ctl runs kavelctl's code in-process and reports a
    // status, not an exit code.
    const cli::test::Result put =
        cli::test::Ctl(QStringList{QStringLiteral("--port"), sim.Port(), QStringLiteral("audio"),
                                   QStringLiteral("put")} +
                       names);
    ASSERT_EQ(put.status, cli::kExitOk) << put.err.toStdString();
    const test::RunResult ls = test::RunProgram(
        ctl, {QStringLiteral("--port"), sim.Port(), QStringLiteral("fs"), QStringLiteral("ls")},
        60000);
    ASSERT_EQ(ls.exitCode, 0) << ls.err.toStdString();
    for (const auto& [name, bytes] : contents) {
        // Each name must be a whole line of the listing, not just part of one.
        EXPECT_TRUE(ls.out.split(QLatin1Char('\n')).contains(name)) << name.toStdString();
        const QString back = dir.filePath(QStringLiteral("back-") + name);
        const cli::test::Result get =
            cli::test::Ctl({QStringLiteral("--port"), sim.Port(), QStringLiteral("audio"),
                            QStringLiteral("get"), name, QStringLiteral("-o"), back});
        ASSERT_EQ(get.status, cli::kExitOk) << name.toStdString() << ": " << get.err.toStdString();
        QFile f(back);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes) << name.toStdString();
    }
    // The several-block file is fetched a second time by the real program, to a separate output
    // path.
    const QString program = dir.filePath(QStringLiteral("program-S450.WAV"));
    const test::RunResult get = test::RunProgram(
        ctl,
        {QStringLiteral("--port"), sim.Port(), QStringLiteral("audio"), QStringLiteral("get"),
         QStringLiteral("S450.WAV"), QStringLiteral("-o"), program},
        60000);
    ASSERT_EQ(get.exitCode, 0) << get.err.toStdString();
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), contents[QStringLiteral("S450.WAV")]);
}

// Voice files over a line that takes one answer: the transfer starts again
// and what arrives is exact; a refusal is told at once and tried once.
TEST(KavelctlTransfer, VoiceFilesCompleteWhenTheLineTakesAnAnswer) {
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("TONE.WAV"));
    // 1234 random bytes from a fixed seed; read back, the file must match exactly.
    QByteArray bytes(1234, '\0');
    std::mt19937 rng(7);
    for (auto& b : bytes)
        b = static_cast<char>(rng());
    {
        // The block closes the file, so its bytes are written before any upload opens it.
        QFile f(tone);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // --verbose makes a retry print its attempt line on stderr, which the cases below look for.
    const auto put = [&](const QString& port) {
        return cli::test::Ctl({QStringLiteral("--port"), port, QStringLiteral("--verbose"),
                               QStringLiteral("audio"), QStringLiteral("put"), tone});
    };
    const auto get = [&](const QString& port, const QString& to) {
        return cli::test::Ctl({QStringLiteral("--port"), port, QStringLiteral("audio"),
                               QStringLiteral("get"), QStringLiteral("TONE.WAV"),
                               QStringLiteral("-o"), to});
    };
    const auto read = [](const QString& path) {
        QFile f(path);
        // A missing file reads as "<missing>", so the comparison fails with a readable value
        // instead of an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };

    {
        // The answer to a block comes damaged: the size of the open file
        // shows it was written, and the upload goes on. The answer to the
        // close comes damaged: the file starts again. Either way the
        // controller holds the exact file.
        for (const char* code : {"96", "94"}) {
            // Each code gets a fresh simulator. Only with 94 is a second attempt expected in the
            // log; with 96 the upload goes on without starting again.
            test::SimProcess sim({QStringLiteral("--damage-reply"), QString::fromLatin1(code)});
            ASSERT_FALSE(sim.Port().isEmpty());
            const cli::test::Result up = put(sim.Port());
            ASSERT_EQ(up.status, cli::kExitOk) << code << ": " << up.err.toStdString();
            EXPECT_EQ(up.err.contains(QStringLiteral("попытка 2 из 3")), code == std::string("94"))
                << code << ": " << up.err.toStdString();
            const QString back = dir.filePath(QStringLiteral("back%1.wav").arg(code));
            // The download from the same simulator shows what it holds after the damaged answer.
            ASSERT_EQ(get(sim.Port(), back).status, cli::kExitOk) << code;
            EXPECT_EQ(read(back), bytes) << code;
        }
    }
    {
        // A block's answer is lost whole: the download still saves the
        // exact file.
        test::SimProcess sim({QStringLiteral("--lose-reply"), QStringLiteral("95")});
        ASSERT_FALSE(sim.Port().isEmpty());
        // The upload runs over the same lossy line before the download is tried.
        ASSERT_EQ(put(sim.Port()).status, cli::kExitOk);
        const QString back = dir.filePath(QStringLiteral("lost.wav"));
        const cli::test::Result down = get(sim.Port(), back);
        ASSERT_EQ(down.status, cli::kExitOk) << down.err.toStdString();
        EXPECT_EQ(read(back), bytes);
    }
    {
        // The disk is full: told at once with the controller's code, and
        // never tried again.
        test::SimProcess sim({QStringLiteral("--status"), QStringLiteral("96=3")});
        ASSERT_FALSE(sim.Port().isEmpty());
        const cli::test::Result full = put(sim.Port());
        // The disk-full case fails the upload with kExitFailed rather than ending in success after
        // retries.
        EXPECT_EQ(full.status, cli::kExitFailed);
        // The message carries the status code the simulator was given, 3.
        EXPECT_TRUE(full.err.contains(QStringLiteral("WriteFile error!3")))
            << full.err.toStdString();
        // No attempt line at all: the refusal is reported after one try.
        EXPECT_FALSE(full.err.contains(QStringLiteral("попытка"))) << full.err.toStdString();
    }
}

} // namespace
} // namespace kavel
