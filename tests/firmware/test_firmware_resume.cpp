// An update cut off part-way and resumed from its journal, against the
// simulated controller: it goes on from the first page not verified, writes
// no page again that still holds the file's data, reads every verified page
// back first, and refuses
// another file or controller before anything is sent. The journal follows
// every verified page and outlives every way an update stops.
#include "firmware/FirmwareOnSim.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <set>

#ifndef _WIN32
#include <sys/mount.h>
#endif

namespace kavel {
namespace {

constexpr int kPages = 30;
// Frames on the line: page 0 cleared, a body page written and read back,
// the marker written and read back, the start command.
constexpr int kClearFrames = 3;
constexpr int kPageFrames = 6;
constexpr int kAllFrames = kClearFrames + kPages * kPageFrames + kPageFrames + 1;

// Pulls the cable after this many frames of an update.
constexpr int CutInPage(int page) {
    return kClearFrames + (page - 1) * kPageFrames + 2;
}

class FirmwareResume : public FirmwareOnSim {
protected:
    void SetUp() override {
        FirmwareOnSim::SetUp();
        NewController();
        ASSERT_TRUE(dir.isValid());
        // The last page half full: its zero fill is read back too.
        job = {dir.filePath(QStringLiteral("a.update")), FirmwareBody(RandomImage(14600, 11)),
               QStringLiteral("2587")};
        ASSERT_EQ(FirmwareBodyPages(job.body.size()), kPages);
    }

    // An update from page 1 with its cable pulled after `frames` frames.
    void CutUpdate(int frames) {
        sim->Failures().pullCableAfterFrames = frames;
        ASSERT_FALSE(UpdateFirmware(exchange, host, job, journal));
        ASSERT_EQ(host.messages.size(), 1);
        ASSERT_TRUE(host.messages[0].startsWith(QString::fromUtf8(kMsgPortLost)))
            << host.messages[0].toStdString();
        EXPECT_EQ(sim->ReceivedCount(cmd::kFirmwareStart), 0);
        EXPECT_EQ(sim->State().firmware.result, SimUpdateResult::None);
        Reconnect();
    }
    // A blank controller on a line of its own.
    void NewController() {
        sim = std::make_shared<Simulator>();
        line = std::make_unique<RecordingPort>(sim);
        ASSERT_TRUE(line->Open(QStringLiteral("sim"), kBaudRate));
        exchange.SetPort(line.get());
    }
    // The cable back in and the port opened again, nothing recorded yet.
    void Reconnect() {
        line->Close();
        ASSERT_TRUE(line->Open(QStringLiteral("sim"), kBaudRate));
        exchange.SetPort(line.get());
        line->sent.clear();
        host.messages.clear();
        host.logLines.clear();
        host.progress.clear();
        host.onProgress = {};
        host.cancel = false;
    }
    bool Resume() { return ResumeFirmware(exchange, host, job, journal); }
    int Verified() const {
        const auto loaded = journal.Load();
        return loaded.entry ? loaded.entry->verified : -1;
    }
    // Body pages written, and body pages read, on the line since Reconnect.
    std::set<int> Pages(std::uint8_t command) const {
        std::set<int> pages;
        for (const Frame& f : line->sent)
            if (f.command == command && PageOf(f) != 0)
                pages.insert(PageOf(f));
        return pages;
    }
    static std::set<int> Range(int from, int to) {
        std::set<int> pages;
        for (int page = from; page <= to; ++page)
            pages.insert(page);
        return pages;
    }
    void ExpectInstalled() const {
        EXPECT_EQ(sim->State().firmware.result, SimUpdateResult::Accepted);
        EXPECT_EQ(sim->State().firmware.installed, job.body);
        EXPECT_EQ(sim->ReceivedCount(cmd::kFirmwareStart), 1);
    }

    std::unique_ptr<RecordingPort> line;
    QTemporaryDir dir;
    FirmwareJournal journal{dir.filePath(QStringLiteral("data/kavel/firmware-update.json"))};
    FirmwareJob job;
};

TEST_F(FirmwareResume, TheJournalFollowsEveryVerifiedPageAndGoesOnceTheUpdateStarted) {
    std::vector<int> seen;
    host.onProgress = [&](int) { seen.push_back(Verified()); };
    ASSERT_TRUE(UpdateFirmware(exchange, host, job, journal));
    ExpectInstalled();
    // Page 0 cleared (no journal yet: it is written after the clear), then
    // page k verified and journalled before its progress is reported.
    std::vector<int> expected{-1};
    for (int page = 1; page <= kPages; ++page)
        expected.push_back(page);
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(QFile::exists(journal.Path()));
    EXPECT_EQ(host.logLines.last(), QStringLiteral("Файл закрыт"));
}

// Wherever the cable comes out, the update goes on from the first page not
// verified: every verified page is read back, none of them written again,
// and the controller ends with the whole body.
TEST_F(FirmwareResume, ACutOffUpdateGoesOnFromTheFirstPageNotVerified) {
    const struct {
        const char* what;
        int cutAfter;
        int verified; // what the journal holds afterwards
        QString log;  // how the resume says where it goes on
    } cases[] = {
        {"in page 1", CutInPage(1), 0, QString::fromUtf8(kLogResumeFrom).arg(1).arg(kPages)},
        {"in page 20", CutInPage(20), 19, QString::fromUtf8(kLogResumeFrom).arg(20).arg(kPages)},
        {"in the marker", CutInPage(kPages + 1), kPages,
         QString::fromUtf8(kLogResumeMarker).arg(kPages)},
        {"before the start command", kAllFrames - 1, kPages,
         QString::fromUtf8(kLogResumeMarker).arg(kPages)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewController();
        CutUpdate(c.cutAfter);
        ASSERT_EQ(Verified(), c.verified);

        ASSERT_TRUE(Resume()) << host.messages.join(' ').toStdString();
        EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(' ').toStdString();
        ExpectInstalled();
        EXPECT_TRUE(host.logLines.contains(c.log)) << host.logLines.join('\n').toStdString();
        // Page 0 is cleared before anything else, so the cut-off update never
        // looks complete; then the verified pages are read back.
        ASSERT_GE(line->sent.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(line->sent[i].command, cmd::kFirmwareWrite);
            EXPECT_EQ(PageOf(line->sent[i]), 0);
        }
        EXPECT_EQ(Pages(cmd::kFirmwareWrite), Range(c.verified + 1, kPages));
        EXPECT_EQ(Pages(cmd::kFirmwareRead), Range(1, kPages));
        EXPECT_EQ(host.progress.front(), (std::pair{0, kPages}));
        EXPECT_EQ(host.progress.back(), (std::pair{kPages, kPages}));
        EXPECT_FALSE(QFile::exists(journal.Path()));
    }
}

// The journal keeps what was verified however the resumed update stops, and
// the next resume goes on from there.
TEST_F(FirmwareResume, AResumeThatStopsKeepsTheJournalForTheNext) {
    const struct {
        const char* what;
        std::function<void()> fault;
        int verified;
        QStringList messages;
    } cases[] = {
        {"cancelled after page 22",
         [this] { host.onProgress = [this](int done) { host.cancel = done >= 22; }; },
         22,
         {}},
        {"page 25 read back wrong",
         [this] { sim->Failures().corruptPages = {25}; },
         24,
         {QString::fromUtf8(kMsgPageMismatch).arg(25)}},
        {"the cable pulled in page 23",
         [this] {
             // Page 0, pages 1-19 read back, pages 20-22, then into page 23.
             sim->Failures().pullCableAfterFrames = kClearFrames + 19 * 3 + 3 * kPageFrames + 2;
         },
         22,
         {QString::fromUtf8(kMsgUpdateStopped)
              .arg(QString::fromUtf8(kMsgPortLost), QStringLiteral("на странице 23 из 30"),
                   QString::fromUtf8(kResumeAfterReconnect))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        journal.Remove();
        NewController();
        CutUpdate(CutInPage(20));

        c.fault();
        EXPECT_FALSE(Resume());
        EXPECT_EQ(host.messages, c.messages);
        EXPECT_EQ(Verified(), c.verified);
        ExpectNoMarker();
        if (c.messages.isEmpty()) {
            EXPECT_TRUE(host.logLines.contains(
                QString::fromUtf8(kLogUpdateCancelled)
                    .arg(QStringLiteral("на странице 23 из 30"), QString::fromUtf8(kResumeLater))))
                << host.logLines.join('\n').toStdString();
        }

        sim->Failures() = SimFailures{};
        Reconnect();
        ASSERT_TRUE(Resume()) << host.messages.join(' ').toStdString();
        ExpectInstalled();
        EXPECT_EQ(Pages(cmd::kFirmwareWrite), Range(c.verified + 1, kPages));
    }
}

// The controller's memory changed since the cut: another laptop's update
// wrote pages 1-4 and was cut off itself, and page 19 changed too. Every
// page the journal holds as verified is read back; those that no longer
// hold the file's data are written again, the others are not, and the log
// says how many were checked and written again.
TEST_F(FirmwareResume, VerifiedPagesOverwrittenSinceTheCutAreFoundAndWrittenAgain) {
    CutUpdate(CutInPage(20));
    auto& pages = sim->State().firmware.pages;
    for (int page = 1; page <= 4; ++page)
        pages[page].fill(0x5A);
    pages[19][100] ^= 0x01;
    ASSERT_TRUE(Resume()) << host.messages.join(' ').toStdString();
    ExpectInstalled();
    EXPECT_TRUE(host.logLines.contains(QString::fromUtf8(kLogResumeRewritten).arg(19).arg(5)))
        << host.logLines.join('\n').toStdString();
    EXPECT_TRUE(host.logLines.contains(QString::fromUtf8(kLogResumeFrom).arg(20).arg(kPages)));
    std::set<int> written = Range(1, 4);
    written.insert(19);
    for (int page = 20; page <= kPages; ++page)
        written.insert(page);
    EXPECT_EQ(Pages(cmd::kFirmwareWrite), written);
    EXPECT_EQ(host.messages, QStringList{});
    EXPECT_EQ(UpdateDoneMessage(job.body), QString::fromUtf8(kMsgUpdateDone).arg(kPages));
}

// A journal whose verified pages all still read back says so.
TEST_F(FirmwareResume, VerifiedPagesThatStillReadBackAreSaidChecked) {
    CutUpdate(CutInPage(7));
    ASSERT_TRUE(Resume());
    EXPECT_TRUE(host.logLines.contains(QString::fromUtf8(kLogResumeChecked).arg(6)))
        << host.logLines.join('\n').toStdString();
    EXPECT_EQ(Pages(cmd::kFirmwareWrite), Range(7, kPages));
}

// Before anything is sent, the journal must be of this body and, when both
// serials are known, of this controller.
TEST_F(FirmwareResume, ResumeRefusals) {
    const FirmwareJournalEntry entry = [&] {
        FirmwareJournalEntry e = JournalEntryFor(job);
        e.verified = 12;
        return e;
    }();
    const QString other = dir.filePath(QStringLiteral("b.update"));
    const QByteArray otherBody = FirmwareBody(RandomImage(14600, 12));
    const struct {
        const char* what;
        FirmwareJob job;
        std::optional<QString> refusal;
    } cases[] = {
        {"the same job", job, std::nullopt},
        {"the same body under another name", {other, job.body, job.serial}, std::nullopt},
        {"a controller that did not identify itself", {job.file, job.body, {}}, std::nullopt},
        {"another file",
         {other, otherBody, job.serial},
         QString::fromUtf8(kMsgResumeOtherFile).arg(job.file, other)},
        {"the file changed since",
         {job.file, otherBody, job.serial},
         QString::fromUtf8(kMsgResumeFileChanged).arg(job.file)},
        {"the body one page longer",
         {job.file, job.body + QByteArray(kFirmwarePageData, '\0'), job.serial},
         QString::fromUtf8(kMsgResumeFileChanged).arg(job.file)},
        {"another controller",
         {job.file, job.body, QStringLiteral("4660")},
         QString::fromUtf8(kMsgResumeOtherDevice)
             .arg(QStringLiteral("2587"), QStringLiteral("4660"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResumeRefusal(entry, c.job), c.refusal);
        if (!c.refusal)
            continue;
        ASSERT_FALSE(journal.Save(entry));
        host.messages.clear();
        EXPECT_FALSE(ResumeFirmware(exchange, host, c.job, journal));
        EXPECT_EQ(host.messages, QStringList{*c.refusal});
        EXPECT_TRUE(line->sent.empty()) << "nothing is sent";
        EXPECT_EQ(journal.Load().entry, entry) << "the journal is left as it was";
    }
    // The journal of a controller that did not identify itself goes on with
    // any, and learns its serial.
    FirmwareJournalEntry anonymous = entry;
    anonymous.serial.clear();
    EXPECT_EQ(ResumeRefusal(anonymous, job), std::nullopt);
}

#ifndef _WIN32
// A journal that cannot be removed after the update finished (here it is a
// mount point, which no one may unlink, root included) is marked finished
// in place and said so: the finished update is never offered to go on.
TEST_F(FirmwareResume, AFinishedUpdatesJournalThatStaysIsNeverOfferedAgain) {
    QDir().mkpath(QFileInfo(journal.Path()).absolutePath());
    const QString held = dir.filePath(QStringLiteral("held.json"));
    for (const QString& path : {journal.Path(), held}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    if (::mount(QFile::encodeName(held).constData(), QFile::encodeName(journal.Path()).constData(),
                nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here (needs root)";
    const bool done = UpdateFirmware(exchange, host, job, journal);
    const auto loaded = journal.Load();
    const auto offer = FindResumeOffer(journal, job.serial, host);
    host.messages.clear();
    const bool resumed = Resume();
    ::umount2(QFile::encodeName(journal.Path()).constData(), MNT_DETACH);

    ASSERT_TRUE(done);
    ExpectInstalled();
    EXPECT_TRUE(host.logLines.filter(QStringLiteral("отмечен как завершённый")).size() == 1)
        << host.logLines.join('\n').toStdString();
    EXPECT_FALSE(loaded.entry);
    EXPECT_TRUE(loaded.finished);
    EXPECT_FALSE(offer);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(host.messages,
              QStringList{QString::fromUtf8(kMsgUpdateFinished).arg(journal.Path())});
}

#endif

TEST_F(FirmwareResume, NoJournalOrADamagedOneIsNothingToResume) {
    EXPECT_FALSE(Resume());
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8(kMsgNothingToResume)});

    const QByteArray good = FirmwareJournalJson(JournalEntryFor(job));
    auto replaced = [&](const char* from, const char* to) {
        QByteArray bytes = good;
        return bytes.replace(from, to);
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"cut off", good.left(good.size() / 2)},
        {"not JSON", QByteArrayLiteral("\x01\xff\x00garbage")},
        {"an array", QByteArrayLiteral("[1, 2]")},
        {"another format", replaced("\"format\": 1", "\"format\": 2")},
        {"a page count as text", replaced("\"verified\": 0", "\"verified\": \"0\"")},
        {"a fractional page count", replaced("\"verified\": 0", "\"verified\": 0.5")},
        {"more pages verified than there are", replaced("\"verified\": 0", "\"verified\": 31")},
        {"a negative page count", replaced("\"verified\": 0", "\"verified\": -1")},
        {"pages that the size does not give", replaced("\"pages\": 30", "\"pages\": 29")},
        {"a short hash", replaced("\"bodySha256\": \"", "\"bodySha256\": \"00")},
        {"a hash that is not hex",
         QByteArray(good).replace(good.indexOf("\"bodySha256\": \"") + 15, 2, "zz")},
        {"no file name", replaced("\"file\": \"", "\"file\": \"\", \"x\": \"")},
        {"too long", good + QByteArray(kFirmwareJournalMaxSize, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseFirmwareJournal(c.bytes), std::nullopt);
        QDir().mkpath(QFileInfo(journal.Path()).absolutePath());
        {
            QFile f(journal.Path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        const FirmwareJournal::Loaded loaded = journal.Load();
        EXPECT_FALSE(loaded.entry);
        EXPECT_TRUE(loaded.damaged);
        host.messages.clear();
        EXPECT_FALSE(Resume());
        EXPECT_EQ(host.messages,
                  QStringList{QString::fromUtf8(kMsgJournalDamaged).arg(journal.Path())});
        EXPECT_TRUE(line->sent.empty());
    }
    // A folder where the journal should be cannot be read either.
    ASSERT_TRUE(journal.Remove());
    ASSERT_TRUE(QDir().mkpath(journal.Path()));
    EXPECT_TRUE(journal.Load().damaged);
    ASSERT_TRUE(QDir().rmdir(journal.Path()));

    // A fresh update replaces a damaged journal.
    {
        QFile f(journal.Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{");
    }
    host.messages.clear();
    ASSERT_TRUE(UpdateFirmware(exchange, host, job, journal));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(journal.Path()));
}

TEST_F(FirmwareResume, AJournalReadsBackAsItWasWritten) {
    FirmwareJournalEntry entry = JournalEntryFor(job);
    entry.verified = 17;
    entry.file = QStringLiteral("/home/монтажник/ПО \"нов\".update");
    ASSERT_EQ(journal.Save(entry), std::nullopt);
    EXPECT_EQ(journal.Load().entry, entry);
    EXPECT_FALSE(journal.Load().damaged);
    EXPECT_EQ(ParseFirmwareJournal(FirmwareJournalJson(entry)), entry);
    // A hash in capitals (edited by hand) is the same hash.
    QByteArray upper = FirmwareJournalJson(entry);
    const QByteArray hex = entry.bodySha256.toHex();
    upper.replace(hex, hex.toUpper());
    EXPECT_EQ(ParseFirmwareJournal(upper), entry);
    // No path keeps nothing, and says nothing went wrong.
    const FirmwareJournal none{QString()};
    EXPECT_EQ(none.Save(entry), std::nullopt);
    EXPECT_FALSE(none.Load().entry);
    EXPECT_FALSE(none.Load().damaged);
    EXPECT_TRUE(none.Remove());
}

// A journal that cannot be written is said once and dropped; the update
// itself goes on and completes.
TEST_F(FirmwareResume, AJournalThatCannotBeWrittenDoesNotStopTheUpdate) {
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    FirmwareJournal unwritable{blocker + QStringLiteral("/firmware-update.json")};
    ASSERT_TRUE(UpdateFirmware(exchange, host, job, unwritable));
    ExpectInstalled();
    EXPECT_TRUE(host.messages.isEmpty());
    const auto warnings =
        std::count_if(host.logLines.begin(), host.logLines.end(), [](const QString& line) {
            return line.contains(QStringLiteral("Журнал обновления ПО не ведётся"));
        });
    EXPECT_EQ(warnings, 1);
}

} // namespace
} // namespace kavel
