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

// An entry as the archive would give it, sound.
ArchiveEntry EntryOf(const QByteArray& image, const QByteArray& voice) {
    ArchiveEntry e;
    e.id = QStringLiteral("44444444-0000-4000-8000-000000000001");
    e.serial = QStringLiteral("2587");
    e.image = image;
    e.voice = voice;
    e.digest = EntryDigest(image, voice);
    return e;
}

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
         {"backup-write", "write"}},
        {"write verified",
         {},
         [](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             WriteCheck check;
             return WriteProject(ex, h, t.newImage, std::nullopt, &check, t.recorder.get());
         },
         Outcome::Done,
         {"backup-write", "write-verified"}},
        // The link fails in the middle of the write: only the backup is known.
        {"failed write",
         [](Simulator& s, test::RecordingHost&) { s.Failures().noReplyTo = {cmd::kWriteSection}; },
         [](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             return WriteProject(ex, h, t.newImage, std::nullopt, nullptr, t.recorder.get());
         },
         Outcome::Failed,
         {"backup-write"}},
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
         {"backup-write", "write-not-kept"}},
        {"firmware update",
         {},
         [&](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             const FirmwareJob job{dir.filePath(QStringLiteral("a.update")), firmwareBody,
                                   QStringLiteral("2587")};
             return RunFirmwareUpdate(ex, h, job, journal, false, t.recorder.get());
         },
         Outcome::Done,
         {"backup-firmware", "firmware-update"}},
        {"restore",
         {},
         [](DeviceArchiveTest& t, Exchange& ex, Host& h) {
             WriteCheck check;
             return RestoreConfiguration(
                 ex, h, EntryOf(SentImageBytes(t.newImage), SentVoiceBytes(t.siteVoice)), check,
                 t.recorder.get());
         },
         Outcome::Done,
         {"backup-restore", "restore"}},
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
    EXPECT_EQ(entries[0].kind, EntryKind::BackupBeforeWrite);
    EXPECT_EQ(entries[0].image, before);
    EXPECT_EQ(entries[0].voice, voiceBefore);
    EXPECT_EQ(entries[1].kind, EntryKind::WriteVerified);
    EXPECT_NE(entries[1].image, before);
    EXPECT_EQ(entries[1].image, SimImage());
    EXPECT_EQ(entries[1].voice, SimVoice());
    // The write is what a restore of the backup undoes.
    ASSERT_EQ(Run([&](Exchange& ex, Host& h) {
                  return RestoreConfiguration(ex, h, entries[0], check, recorder.get());
              }),
              Outcome::Done);
    EXPECT_EQ(SimImage(), before);
    EXPECT_EQ(Entries().last().image, before);
    EXPECT_EQ(Entries().last().restoredFrom, entries[0].id);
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
// ends as it would without one, its entries wait in the archive's outbox,
// and the log names the archive.
TEST_F(DeviceArchiveTest, ABrokenArchiveLeavesTheOperationAlone) {
    // A folder that is a file, and a file that is no database.
    const QString file = dir.filePath(QStringLiteral("file"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.sqlite"));
    for (const QString& path : {file, damaged}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    for (const QString& location : {file + QStringLiteral("/archive.sqlite"), damaged}) {
        SCOPED_TRACE(location.toStdString());
        DeviceArchive broken(At(location));
        host.warnings.clear();
        host.messages.clear();
        host.logLines.clear();
        WriteCheck check;
        EXPECT_EQ(Run([&](Exchange& ex, Host& h) {
                      return WriteProject(ex, h, newImage, std::nullopt, &check, &broken);
                  }),
                  Outcome::Done);
        EXPECT_EQ(SimImage(), SentImageBytes(newImage));
        EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
        EXPECT_TRUE(host.logLines.join('\n').contains(QDir::toNativeSeparators(location)))
            << host.logLines.join('\n').toStdString();
        // The backup and the write wait for the archive.
        ArchiveOptions options;
        options.location = location;
        options.queueWhenUnavailable = true;
        QString error;
        std::unique_ptr<Archive> archive = Archive::Open(options, &error);
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->PendingCount().value, 2);
    }
}

// A backup kept nowhere, neither in the archive nor in its outbox, stops the
// write before anything is sent, unless the installer says to go on.
TEST_F(DeviceArchiveTest, ABackupKeptNowhereStopsTheWrite) {
    const QString file = dir.filePath(QStringLiteral("a-file"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    DeviceArchiveOptions options = At(dir.filePath(QStringLiteral("folder/archive.sqlite")));
    // Both places lie under a file: no folder can be made there.
    options.location = file + QStringLiteral("/archive.sqlite");
    options.outboxPath = file + QStringLiteral("/outbox.sqlite");
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn);
        DeviceArchive nowhere(options);
        host.messages.clear();
        host.questions.clear();
        host.answers = {goOn};
        HoldSite();
        const int writesBefore = sim->ReceivedCount(cmd::kWriteSection);
        EXPECT_EQ(Run([&](Exchange& ex, Host& h) {
                      return WriteProject(ex, h, newImage, std::nullopt, nullptr, &nowhere);
                  }),
                  goOn ? Outcome::Done : Outcome::Failed);
        ASSERT_EQ(host.questions.size(), 1);
        EXPECT_EQ(host.questions[0], kMsgBackupNotKept.arg(QStringLiteral("Запись проекта")));
        if (!goOn) {
            EXPECT_EQ(sim->ReceivedCount(cmd::kWriteSection), writesBefore);
            EXPECT_EQ(SimImage(), SentImageBytes(siteImage));
            ASSERT_FALSE(host.messages.isEmpty());
            EXPECT_EQ(host.messages.last(),
                      kMsgBackupNotKeptStopped.arg(QStringLiteral("Запись проекта")));
        } else {
            EXPECT_EQ(SimImage(), SentImageBytes(newImage));
        }
    }
}

// Bytes that cannot be vouched for never reach the controller.
TEST_F(DeviceArchiveTest, ARestoreRefusesWhatItCannotVouchFor) {
    ArchiveEntry sound = EntryOf(SentImageBytes(newImage), SentVoiceBytes(siteVoice));
    ArchiveEntry damaged = sound;
    damaged.damage = QStringLiteral("байты записи изменены");
    ArchiveEntry empty = sound;
    empty.image.clear();
    for (const ArchiveEntry* e : {&damaged, &empty}) {
        host.messages.clear();
        WriteCheck check;
        EXPECT_EQ(Run([&](Exchange& ex, Host& h) {
                      return RestoreConfiguration(ex, h, *e, check, recorder.get());
                  }),
                  Outcome::Failed);
        EXPECT_EQ(sim->ReceivedCount(cmd::kWriteSection), 0);
        EXPECT_EQ(sim->ReceivedCount(cmd::kReadSection), 0);
        ASSERT_EQ(host.messages.size(), 1);
        EXPECT_EQ(host.messages[0], *RestoreProblem(*e));
    }
    EXPECT_EQ(Kinds(), QStringList{});
}

} // namespace
} // namespace kavel
