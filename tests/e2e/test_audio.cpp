// The disk and audio operations against the simulated controller in-process:
// a fault at each step of an upload or download, and what the controller's
// disk and the local folder hold afterwards.
#include "files/AudioTransfer.h"
#include "files/DeviceFiles.h"
#include "link/CommandCodes.h"
#include "link/Connection.h"
#include "link/LinkFakes.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kavel {
namespace {

// Drives the upload, download, delete and format steps against an in-process Simulator reached
// through DemoFramePort, with faults injected through sim->Failures(): a status per command code,
// and an only filter that picks which frames get it. SetUp connects the link and writes a 450-byte
// local NEW.WAV; Run opens a DeviceOperation and runs one step on its Exchange, giving false when
// the operation does not open. sim, pauser and host are declared before link, whose initializer
// uses them. After each fault the tests check the host's first message, what the simulated disk
// holds, and that no file is left open on it.
class AudioOnSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(link.Connect(QStringLiteral("sim"), host));
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(450, 'a'));
    }
    bool Run(const std::function<bool(Exchange&)>& step) {
        DeviceOperation op(link, host);
        return op && step(op.GetExchange());
    }

    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    test::CountingPauser pauser;
    test::RecordingHost host;
    Connection link{[this](const QString&) { return std::make_unique<DemoFramePort>(sim); },
                    pauser};
    QTemporaryDir dir;
    QString local = dir.filePath(QStringLiteral("NEW.WAV"));
    DeviceFileList list;
};

TEST_F(AudioOnSim, AFailedUploadLeavesNoCutFileOnTheDisk) {
    struct Case {
        std::uint8_t command;
        const char* message;
    } cases[] = {
        {cmd::kOpenFile, kMsgCreateFileError},
        {cmd::kWriteFileBlock, kMsgWriteFileError},
        {cmd::kCloseFile, kMsgCloseFileError},
    };
    for (const Case& c : cases) {
        // Reset for each case, so the previous case's status does not carry over.
        sim->Failures() = SimFailures{};
        // The second close (the cleanup's) must go through: only the first fails.
        int closes = 0;
        // Status 7 on the command under test; the expected message is the case's text followed by
        // "7".
        sim->Failures().status[c.command] = 7;
        // closes is fresh for each case: every other command takes the status, but only the first
        // close does, so in the close case the cleanup's second close succeeds.
        sim->Failures().only = [&](const Frame& r) {
            return r.command != cmd::kCloseFile || ++closes == 1;
        };
        host.messages.clear();
        EXPECT_FALSE(Run([&](Exchange& ex) { return UploadAudio(ex, host, local, list); }))
            << c.message;
        ASSERT_FALSE(host.messages.isEmpty()) << c.message;
        EXPECT_EQ(host.messages.first(), QString::fromLatin1(c.message) + QStringLiteral("7"));
        // Neither a cut NEW.WAV nor an open file may remain, whichever step failed.
        EXPECT_EQ(sim->State().disk.Find("NEW.WAV"), nullptr) << c.message;
        EXPECT_FALSE(sim->State().disk.OpenName()) << c.message;
    }
    // With faults cleared the same upload stores all 450 bytes and adds the name to the list.
    sim->Failures() = SimFailures{};
    host.messages.clear();
    ASSERT_TRUE(Run([&](Exchange& ex) { return UploadAudio(ex, host, local, list); }))
        << host.messages.join(' ').toStdString();
    ASSERT_NE(sim->State().disk.Find("NEW.WAV"), nullptr);
    EXPECT_EQ(sim->State().disk.Find("NEW.WAV")->data, QByteArray(450, 'a'));
    EXPECT_TRUE(list.names.contains(QStringLiteral("NEW.WAV")));
}

TEST_F(AudioOnSim, AFailedDownloadWritesNothingAndClosesTheDeviceFile) {
    ASSERT_TRUE(sim->State().disk.Put("OLD.WAV", QByteArray(700, 'o')));
    const QString target = dir.filePath(QStringLiteral("got.wav"));
    // Each of the three download steps fails in turn with status 3.
    for (std::uint8_t command : {cmd::kFileInfo, cmd::kOpenFile, cmd::kReadFileBlock}) {
        sim->Failures() = SimFailures{};
        sim->Failures().status[command] = 3;
        host.messages.clear();
        EXPECT_FALSE(Run([&](Exchange& ex) {
            return DownloadAudio(ex, host, QStringLiteral("OLD.WAV"), target, list);
        })) << int(command);
        EXPECT_FALSE(host.messages.isEmpty());
        // No local file is created when the download fails at any step.
        EXPECT_FALSE(QFile::exists(target)) << int(command);
        EXPECT_FALSE(sim->State().disk.OpenName()) << int(command);
    }
    sim->Failures() = SimFailures{};
    ASSERT_TRUE(Run([&](Exchange& ex) {
        return DownloadAudio(ex, host, QStringLiteral("OLD.WAV"), target, list);
    }));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(700, 'o'));
}

TEST_F(AudioOnSim, FormatAsksAndDeleteRemoves) {
    ASSERT_TRUE(sim->State().disk.Put("A.WAV", QByteArray(10, 'x')));
    ASSERT_TRUE(sim->State().disk.Put("B.WAV", QByteArray(10, 'y')));
    EXPECT_TRUE(
        Run([&](Exchange& ex) { return DeleteAudio(ex, host, QStringLiteral("A.WAV"), list); }));
    EXPECT_EQ(list.names, QStringList{QStringLiteral("B.WAV")});
    // The host refuses the confirmation, so the format does nothing and B.WAV stays; this Run's
    // result is not checked.
    host.answers = {false};
    Run([&](Exchange& ex) { return FormatDisk(ex, host, list); });
    EXPECT_EQ(sim->State().disk.Files().size(), 1u);
    host.answers = {true};
    EXPECT_TRUE(Run([&](Exchange& ex) { return FormatDisk(ex, host, list); }));
    EXPECT_TRUE(sim->State().disk.Files().empty());
    // After the format the list shows every sector free.
    EXPECT_EQ(list.freeSectors, list.totalSectors);
}

} // namespace
} // namespace kavel
