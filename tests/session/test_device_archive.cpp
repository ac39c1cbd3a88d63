// The archive the device operations feed: which entries each operation
// leaves, the backup before every write, the bytes as they went over the
// wire, and an archive that fails leaving the operation's result alone.
#include "archive/Archive.h"
#include "firmware/FirmwareUpdate.h"
#include "link/CommandCodes.h"
#include "link/LinkFakes.h"
#include "project/Project.h"
#include "session/DeviceArchive.h"
#include "session/DeviceSession.h"
#include "session/Operations.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

namespace kavel {
namespace {

class WarningHost final : public test::RecordingHost {
public:
    QStringList warnings;
    void Warn(const QString& text) override { warnings.append(text); }
};

QByteArray Head(const auto& block, int size) {
    return QByteArray(reinterpret_cast<const char*>(block.data()), size);
}

// A session on a simulator of its own that holds a configuration of a site
// (names and numbers, so that a read differs from a blank controller).
DeviceArchiveOptions At(const QString& location, bool backup = true) {
    DeviceArchiveOptions options;
    options.location = location;
    options.backupBeforeWrite = backup;
    return options;
}

class DeviceArchiveTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        DeviceSettings s;
        NewProject(siteImage, siteVoice, s);
        s.inputs[2].eInpName = QStringLiteral("Склад");
        s.connections[0].cbLinkEn = true;
        s.connections[0].eTelNumLink = QStringLiteral("+79001234567");
        ASSERT_FALSE(BuildImage(s, siteImage));
        HoldSite();
        // The project a write sends: the site with another input name.
        s.inputs[2].eInpName = QStringLiteral("Гараж");
        newImage = siteImage;
        ASSERT_FALSE(BuildImage(s, newImage));
        ASSERT_TRUE(session.Connect(QStringLiteral("demo"), host));
        NewArchive(QStringLiteral("archive.sqlite"));
    }

    // The controller holds the site as a write left it (checksums included).
    void HoldSite() {
        const QByteArray image = SentImageBytes(siteImage);
        const QByteArray voice = SentVoiceBytes(siteVoice);
        std::copy(image.begin(), image.end(), sim->State().image.begin());
        std::copy(voice.begin(), voice.end(), sim->State().voice.begin());
    }
    void NewArchive(const QString& name) {
        archivePath = dir.filePath(name);
        recorder = std::make_unique<DeviceArchive>(At(archivePath));
        recorder->SetSerial(session.Link().State().serial);
    }

    Outcome Run(const DeviceStep& step) { return session.Run(host, step); }

    // Every entry, oldest first, with its bytes.
    QList<ArchiveEntry> Entries() const {
        QString error;
        ArchiveOptions options;
        options.location = archivePath;
        auto archive = Archive::Open(options, &error);
        EXPECT_TRUE(archive) << error.toStdString();
        if (!archive)
            return {};
        const auto listed = archive->ListAll();
        QList<ArchiveEntry> entries;
        for (auto it = listed.value.rbegin(); it != listed.value.rend(); ++it)
            entries << *archive->Get(it->id).value;
        return entries;
    }
    QStringList Kinds() const {
        QStringList kinds;
        for (const ArchiveEntry& e : Entries())
            kinds << EntryKindWord(e.kind);
        return kinds;
    }
    QByteArray SimImage() const { return Head(sim->State().image, kImageDeviceBytes); }
    QByteArray SimVoice() const { return Head(sim->State().voice, kVoiceUsedBytes); }

    QTemporaryDir dir;
    QString archivePath;
    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    test::CountingPauser pauser;
    WarningHost host;
    DeviceSession session{[sim = sim](const QString&) -> std::unique_ptr<FramePort> {
                              return std::make_unique<DemoFramePort>(sim);
                          },
                          pauser};
    std::unique_ptr<DeviceArchive> recorder;
    ConfigImage siteImage{};
    VoiceTableBlock siteVoice{};
    ConfigImage newImage{};
};

TEST_F(DeviceArchiveTest, EachOperationLeavesItsEntries) {
    const QByteArray firmwareBody = [] {
        std::mt19937 rng(5);
        QByteArray image(3000, '\0');
        for (auto& b : image)
            b = static_cast<char>(rng());
        return FirmwareBody(image);
    }();
    const FirmwareJournal journal(dir.filePath(QStringLiteral("journal/firmware-update.json")));
    const struct {
        const char* what;
        std::function<void(Simulator&, test::RecordingHost&)> arrange;
        std::function<bool(DeviceArchiveTest&, Exchange&, Host&)> step;
        Outcome end;
        QStringList kinds;
    } cases[] = {
        {"read",
         {},
         [](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             ProjectRead read;
             read.archive = t.recorder.get();
             return ReadProject(ex, h, read);
         },
         Outcome::Done,
         {"read"}},
        {"cancelled read",
         [](Simulator&, test::RecordingHost& h) { h.cancel = true; },
         [](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             ProjectRead read;
             read.archive = t.recorder.get();
             return ReadProject(ex, h, read);
         },
         Outcome::Cancelled,
         {}},
        {"write",
         {},
         [](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             return WriteProject(ex, h, t.newImage, std::nullopt, nullptr, t.recorder.get());
         },
         Outcome::Done,
         {"read", "write"}},
        {"write verified",
         {},
         [](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             WriteCheck check;
             return WriteProject(ex, h, t.newImage, std::nullopt, &check, t.recorder.get());
         },
         Outcome::Done,
         {"read", "write-verified"}},
        // The link fails in the middle of the write: only the backup is known.
        {"failed write",
         [](Simulator& s, test::RecordingHost&) { s.Failures().noReplyTo = {cmd::kWriteSection}; },
         [](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             return WriteProject(ex, h, t.newImage, std::nullopt, nullptr, t.recorder.get());
         },
         Outcome::Failed,
         {"read"}},
        // The controller did not keep input 3's name: what it holds is read back.
        {"write the controller did not keep",
         [](Simulator& s, test::RecordingHost&) {
             s.Failures().ignoreWrites = {{7, 2}};
         },
         [](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             WriteCheck check;
             return WriteProject(ex, h, t.newImage, std::nullopt, &check, t.recorder.get());
         },
         Outcome::Failed,
         {"read", "read"}},
        {"firmware update",
         {},
         [&](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             const FirmwareJob job{dir.filePath(QStringLiteral("a.update")), firmwareBody,
                                   QStringLiteral("2587")};
             return RunFirmwareUpdate(ex, h, job, journal, false, t.recorder.get());
         },
         Outcome::Done,
         {"read", "firmware-update"}},
        {"restore",
         {},
         [](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             WriteCheck check;
             return RestoreConfiguration(ex, h, SentImageBytes(t.newImage),
                                         SentVoiceBytes(t.siteVoice), check, t.recorder.get());
         },
         Outcome::Done,
         {"read", "restore"}},
        {"fob erase",
         [](Simulator&, test::RecordingHost& h) { h.answers = {true}; },
         [](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             DeviceSettings settings;
             ConfigImage image{};
             return EraseFobs(ex, h, settings, image, t.recorder.get());
         },
         Outcome::Done,
         {"fob-erase"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewArchive(QStringLiteral("case%1.sqlite").arg(++n));
        sim->Failures() = SimFailures{};
        host.cancel = false;
        host.answers.clear();
        if (c.arrange)
            c.arrange(*sim, host);
        const Outcome end = Run([&](Exchange& ex, Host& h) { return c.step(*this, ex, h); });
        EXPECT_EQ(end, c.end) << host.messages.join('|').toStdString();
        EXPECT_EQ(Kinds(), c.kinds);
        EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join('|').toStdString();
        for (const ArchiveEntry& e : Entries())
            EXPECT_EQ(e.serial, QStringLiteral("2587"));
        // Back to the site's configuration for the next case.
        sim->Failures() = SimFailures{};
        HoldSite();
    }
}

// The backup holds what the controller sent before the write, the write what
// it received: byte for byte as they went over the wire.
TEST_F(DeviceArchiveTest, TheEntriesHoldTheBytesOnTheWire) {
    const QByteArray before = SimImage();
    const QByteArray voiceBefore = SimVoice();
    WriteCheck check;
    ASSERT_EQ(Run([&](Exchange& ex, Host& h) {
                  return WriteProject(ex, h, newImage, std::nullopt, &check, recorder.get());
              }),
              Outcome::Done);
    const QList<ArchiveEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].kind, EntryKind::Read);
    EXPECT_EQ(entries[0].image, before);
    EXPECT_EQ(entries[0].voice, voiceBefore);
    EXPECT_EQ(entries[1].kind, EntryKind::WriteVerified);
    EXPECT_NE(entries[1].image, before);
    EXPECT_EQ(entries[1].image, SimImage());
    EXPECT_EQ(entries[1].voice, SimVoice());
    // The write is what a restore of the backup undoes.
    ASSERT_EQ(Run([&](Exchange& ex, Host& h) {
                  return RestoreConfiguration(ex, h, entries[0].image, entries[0].voice, check,
                                              recorder.get());
              }),
              Outcome::Done);
    EXPECT_EQ(SimImage(), before);
    EXPECT_EQ(Entries().last().image, before);
}

TEST_F(DeviceArchiveTest, ABackupThatCannotBeReadStopsTheWrite) {
    sim->Failures().noReplyTo = {cmd::kReadSection};
    EXPECT_EQ(Run([&](Exchange& ex, Host& h) {
                  return WriteProject(ex, h, newImage, std::nullopt, nullptr, recorder.get());
              }),
              Outcome::Failed);
    EXPECT_EQ(sim->ReceivedCount(cmd::kWriteSection), 0);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].endsWith(kMsgBackupFailed.arg(QStringLiteral("Запись проекта"))))
        << host.messages[0].toStdString();
    EXPECT_EQ(Kinds(), QStringList{});

    // With the backup off, the write goes ahead without it.
    DeviceArchive noBackup(At(archivePath, false));
    host.messages.clear();
    EXPECT_EQ(Run([&](Exchange& ex, Host& h) {
                  return WriteProject(ex, h, newImage, std::nullopt, nullptr, &noBackup);
              }),
              Outcome::Done);
    EXPECT_EQ(SimImage(), SentImageBytes(newImage));
    EXPECT_EQ(Kinds(), QStringList{QStringLiteral("write")});
}

// An archive that does not open or does not take the entry: the operation
// ends as it would without one, and a warning names the archive.
TEST_F(DeviceArchiveTest, ABrokenArchiveLeavesTheOperationAlone) {
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString damaged = dir.filePath(QStringLiteral("damaged.sqlite"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    for (const QString& location : {folder, damaged}) {
        SCOPED_TRACE(location.toStdString());
        DeviceArchive broken(At(location));
        host.warnings.clear();
        host.messages.clear();
        WriteCheck check;
        EXPECT_EQ(Run([&](Exchange& ex, Host& h) {
                      return WriteProject(ex, h, newImage, std::nullopt, &check, &broken);
                  }),
                  Outcome::Done);
        EXPECT_EQ(SimImage(), SentImageBytes(newImage));
        EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
        ASSERT_FALSE(host.warnings.isEmpty());
        for (const QString& w : host.warnings)
            EXPECT_TRUE(w.contains(QDir::toNativeSeparators(location))) << w.toStdString();
    }
}

} // namespace
} // namespace kavel
