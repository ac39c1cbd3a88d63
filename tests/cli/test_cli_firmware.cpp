// kavelctl firmware: what it refuses before it connects, --info, an update
// of the demo controller that its loader accepts or that stops at a page
// read back wrong, and --resume after an update was cut off.
#include "cli/CliFixture.h"

#include "firmware/FirmwareUpdate.h"
#include "image/Encoding.h"
#include "link/CommandCodes.h"
#include "sim/DemoFramePort.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace kavel::cli {
namespace {

using test::Ctl;
using test::Result;

class CliFirmware : public test::CliOnFaultyDemo {
protected:
    void SetUp() override {
        CliOnFaultyDemo::SetUp();
        FirmwareFile file;
        file.text = ToCp1251(QStringLiteral("Тестовая прошивка 1.2"));
        for (int i = 0; i < 1200; ++i)
            file.image.append(static_cast<char>(i * 7));
        bytes = FirmwareFileBytes(file);
        path = Path("new.update");
        Write(path, bytes);
        memory = DemoSimulator()->State().firmware;
    }
    void TearDown() override {
        CliOnFaultyDemo::TearDown();
        DemoSimulator()->State().firmware = memory;
    }

    QByteArray bytes;
    QString path;
    SimFirmware memory;
};

TEST_F(CliFirmware, UsageErrorsConnectToNothing) {
    const QString port = QStringLiteral("--port=/nonexistent/port");
    const struct {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{"firmware", port}, "one firmware file"},
        {{"firmware", "a.update", "b.update", port}, "one firmware file"},
        {{"firmware", "a.update"}, "--port"},
        {{"firmware", "a.update", "-o", "x", port}, "--output"},
        {{"firmware", "a.update", "--yes", port}, "--yes"},
        {{"firmware", "--info"}, "one firmware file"},
        {{"info", "--info", port}, "--info"},
        {{"info", "--resume", port}, "--resume"},
        {{"firmware", "--info", "--resume", "a.update"}, "--resume"},
    };
    for (const auto& c : cases) {
        const Result r = Ctl(c.args);
        const std::string line = c.args.join(' ').toStdString();
        EXPECT_EQ(r.status, kExitUsage) << line << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.mentions)))
            << line << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("/nonexistent"))) << line;
        EXPECT_TRUE(r.out.isEmpty()) << line;
    }
}

TEST_F(CliFirmware, InfoDescribesTheFileWithoutAPort) {
    for (const QStringList& args :
         {QStringList{"firmware", "--info", path}, QStringList{"--info", "firmware", path}}) {
        const Result r = Ctl(args);
        ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Тестовая прошивка 1.2"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("1200 байт"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Страниц памяти: 4"))) << r.out.toStdString();
    }
}

// A refused file is named with the reason, before any port is opened.
TEST_F(CliFirmware, ARefusedFileFailsBeforeConnecting) {
    bytes[300] = static_cast<char>(bytes[300] ^ 1);
    Write(path, bytes);
    for (const QStringList& args : {QStringList{"firmware", path, "--port", "/nonexistent/port"},
                                    QStringList{"firmware", "--info", path}}) {
        const Result r = Ctl(args);
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("контрольная сумма"))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("/nonexistent"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    const Result missing = Ctl({"firmware", Path("none.update"), "--port", "demo"});
    EXPECT_EQ(missing.status, kExitFailed);
    EXPECT_TRUE(missing.err.contains(Path("none.update"))) << missing.err.toStdString();
}

TEST_F(CliFirmware, TheDemoControllerTakesAnUpdateQuietly) {
    const Result r = Ctl({"firmware", path, "--port", "demo"});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(DemoSimulator()->State().firmware.result, SimUpdateResult::Accepted);
    EXPECT_EQ(DemoSimulator()->State().firmware.installed.left(1200),
              CheckFirmwareFile(bytes).file->image);
}

TEST_F(CliFirmware, APageReadBackWrongFailsNamingThePortAndThePage) {
    DemoSimulator()->Failures().corruptPages = {2};
    const int starts = DemoSimulator()->State().firmware.starts;
    const Result r = Ctl({"--port", "demo", "firmware", path, "--verbose"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("demo: ") + QString::fromUtf8(kMsgPageMismatch).arg(2)))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Открыт файл"))) << "--verbose shows the log";
    EXPECT_TRUE(r.err.contains(QStringLiteral("Файл закрыт")));
    EXPECT_EQ(DemoSimulator()->State().firmware.starts, starts) << "no start command";
}

TEST_F(CliFirmware, TheHelpTellsOfResume) {
    const Result r = Ctl({"firmware", "--help"});
    ASSERT_EQ(r.status, kExitOk);
    EXPECT_TRUE(r.out.contains(QStringLiteral("--resume"))) << r.out.toStdString();
}

// A firmware file of 25 body pages, the update of which the demo
// controller's cable cuts in page 20.
class CliFirmwareResume : public CliFirmware {
protected:
    static constexpr int kPages = 25;
    // The probe and the identification, page 0 cleared, pages 1-19 written
    // and read back, then two frames into page 20.
    static constexpr int kCutInPage20 = 2 + 3 + 19 * 6 + 2;

    void SetUp() override {
        CliFirmware::SetUp();
        FirmwareFile file;
        for (int i = 0; i < 12000; ++i)
            file.image.append(static_cast<char>(i * 13 + 5));
        big = Path("big.update");
        Write(big, FirmwareFileBytes(file));
        body = FirmwareBody(file.image);
        ASSERT_EQ(FirmwareBodyPages(body.size()), kPages);
    }
    // The cable comes out after this many frames of the next run (a cable
    // left out by the last one goes back in first).
    static void PullCableAfter(int frames) {
        DemoSimulator()->PlugCableBack();
        Failures().pullCableAfterFrames = frames;
    }
    // The update from page 1, cut off in page 20 (the frames counted are the
    // update's: no backup read before it).
    void CutUpdate() {
        PullCableAfter(kCutInPage20);
        const Result cut = Ctl({"firmware", big, "--port", "demo", "--no-backup"});
        ASSERT_EQ(cut.status, kExitFailed);
        ASSERT_TRUE(cut.err.contains(QStringLiteral("demo: ") + QString::fromUtf8(kMsgPortLost)))
            << cut.err.toStdString();
        const auto entry = FirmwareJournal(test::JournalPath()).Load().entry;
        ASSERT_TRUE(entry);
        ASSERT_EQ(entry->verified, 19);
    }
    static int Received(std::uint8_t command) { return DemoSimulator()->ReceivedCount(command); }

    QString big;
    QByteArray body;
};

TEST_F(CliFirmwareResume, AResumeGoesOnFromPage20AndEndsVerified) {
    CutUpdate();
    const FirmwareJournalEntry entry = *FirmwareJournal(test::JournalPath()).Load().entry;
    EXPECT_EQ(entry.file, big);
    EXPECT_EQ(entry.serial, QString::number(DemoSimulator()->State().serial));
    EXPECT_EQ(entry.total, kPages);
    EXPECT_EQ(DemoSimulator()->State().firmware.starts, memory.starts);

    const int writes = Received(cmd::kFirmwareWrite);
    const int reads = Received(cmd::kFirmwareRead);
    // Options after the command, like every other.
    const Result r = Ctl({"firmware", big, "--resume", "--port", "demo"});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(DemoSimulator()->State().firmware.result, SimUpdateResult::Accepted);
    EXPECT_EQ(DemoSimulator()->State().firmware.installed, body);
    // Page 0 cleared, pages 20-25 and the marker written; pages 1-19 read
    // back (nothing of them written again: they still hold the file), then
    // pages 20-25 and the marker: three parts each.
    EXPECT_EQ(Received(cmd::kFirmwareWrite) - writes, 3 * (1 + 6 + 1));
    EXPECT_EQ(Received(cmd::kFirmwareRead) - reads, 3 * (19 + 6 + 1));
    EXPECT_FALSE(QFile::exists(test::JournalPath())) << "nothing left to resume";

    // Told where it went on, with --verbose.
    CutUpdate();
    const Result told = Ctl({"--verbose", "--resume", "--port", "demo", "firmware", big});
    ASSERT_EQ(told.status, kExitOk) << told.err.toStdString();
    EXPECT_TRUE(told.err.contains(QString::fromUtf8(kLogResumeFrom).arg(20).arg(kPages)))
        << told.err.toStdString();
}

// Refused with the reason, naming the file, before any port is opened.
TEST_F(CliFirmwareResume, NothingOfThisFileToResumeFailsBeforeConnecting) {
    const QString journal = test::JournalPath();
    const struct {
        const char* what;
        std::function<void()> journal;
        QString says;
    } cases[] = {
        {"no journal", [] {}, QString::fromUtf8(kMsgNothingToResume)},
        {"a damaged journal",
         [&] {
             QDir().mkpath(QFileInfo(journal).absolutePath());
             Write(journal, "{\"format\": 1, \"file\":");
         },
         QString::fromUtf8(kMsgJournalDamaged).arg(journal)},
        {"the journal of another file",
         [&] {
             FirmwareJob other{Path("other.update"), FirmwareBody(QByteArray(3000, '\x33')), {}};
             ASSERT_FALSE(FirmwareJournal(journal).Save(JournalEntryFor(other)));
         },
         QString::fromUtf8(kMsgResumeOtherFile).arg(Path("other.update"), big)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(journal);
        c.journal();
        const Result r = Ctl({"firmware", big, "--resume", "--port", "/nonexistent/port"});
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(big)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("/nonexistent"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(CliFirmwareResume, AnotherControllerIsRefusedBeforeAnyPage) {
    CutUpdate();
    DemoSimulator()->State().serial += 1;
    const int writes = Received(cmd::kFirmwareWrite);
    const Result r = Ctl({"firmware", big, "--resume", "--port", "demo"});
    DemoSimulator()->State().serial -= 1;
    EXPECT_EQ(r.status, kExitFailed);
    const QString serial = QString::number(DemoSimulator()->State().serial);
    EXPECT_TRUE(r.err.contains(
        QString::fromUtf8(kMsgResumeOtherDevice).arg(serial, QString::number(serial.toInt() + 1))))
        << r.err.toStdString();
    EXPECT_EQ(Received(cmd::kFirmwareWrite), writes);
    EXPECT_EQ(FirmwareJournal(test::JournalPath()).Load().entry->verified, 19);
}

// Without --resume the update starts afresh, and the journal with it.
TEST_F(CliFirmwareResume, APlainUpdateStartsAfreshAndResetsTheJournal) {
    CutUpdate();
    // From page 1 again: cut in page 3, the journal holds two pages, not 19.
    PullCableAfter(2 + 3 + 2 * 6 + 2);
    const Result cut = Ctl({"firmware", big, "--port", "demo", "--no-backup"});
    ASSERT_EQ(cut.status, kExitFailed);
    EXPECT_EQ(FirmwareJournal(test::JournalPath()).Load().entry->verified, 2);

    // Another file's update replaces the journal and, done, removes it.
    const Result r = Ctl({"firmware", path, "--port", "demo"});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(test::JournalPath()));
}

} // namespace
} // namespace kavel::cli
