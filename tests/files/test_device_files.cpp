// The disk refresh and format against a model of the controller's disk: the
// figures and names they read, the replies they refuse, the poll limit of
// each step, and what a lost port or a cancel leaves.
#include "FakeDisk.h"

#include "files/DeviceFiles.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

using test::Bytes;
using test::DiskTest;

// The file system error message. A failure with a status byte expects this text followed by the
// code in decimal, so status 7 gives kFsError + "7". A reply that is merely short or missing
// expects the bare text.
const QString kFsError = QString::fromUtf8(kMsgFileSystemError);

// Each sector counts as half a kilobyte, and odd counts round down: 3 sectors give 1 Kb and 1
// sector gives 0 Kb. The last case is 0x7FFFFFFF sectors, which gives 1073741823 Kb, so the
// halving must not pass through a byte count.
TEST(SectorsAsKb, HalvesAndRoundsDown) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {2048, "1024 Kb"},
        {1024, "512 Kb"},
        {0, "0 Kb"},
        {1, "0 Kb"},
        {3, "1 Kb"},
        // Beyond what 32-bit arithmetic of bytes could hold.
        {0x7FFFFFFF, "1073741823 Kb"},
    };
    for (const auto& [sectors, text] : cases)
        EXPECT_EQ(SectorsAsKb(sectors), QString::fromLatin1(text)) << sectors;
}

// DiskTest supplies the shared disk, exchange, host and pauser used below. Each test starts with a
// fresh, empty list.
class RefreshTest : public DiskTest {
protected:
    DeviceFileList list;
};

// The names come back exactly as the device sends them. There is no sorting and no case folding,
// so "ALARM_1.WAV" and "alarm_1.wav" both stay.
TEST_F(RefreshTest, ReadsFiguresAndNamesInTheDevicesOrder) {
    disk.files = {{"ST_ARM.WAV", "a"}, {"ALARM_1.WAV", "b"}, {"alarm_1.wav", "c"}};
    // This stale name must not survive a successful refresh: the list is replaced, not appended
    // to.
    list.names = {QStringLiteral("STALE.WAV")};
    ASSERT_TRUE(RefreshDeviceFiles(exchange, host, list));
    EXPECT_EQ(list.names, (QStringList{"ST_ARM.WAV", "ALARM_1.WAV", "alarm_1.wav"}));
    EXPECT_TRUE(list.haveDiskInfo);
    EXPECT_EQ(list.totalSectors, 2048);
    EXPECT_EQ(list.freeSectors, 1024);
    // Used sectors is total minus free: 2048 - 1024 = 1024.
    EXPECT_EQ(list.UsedSectors(), 1024);
    EXPECT_TRUE(host.messages.isEmpty());
    // Disk information, open the directory, three names and the end entry;
    // every request is empty.
    EXPECT_EQ(disk.Commands(),
              (std::vector<std::uint8_t>{cmd::kFileSystemInfo, cmd::kOpenDirectory,
                                         cmd::kReadDirectoryEntry, cmd::kReadDirectoryEntry,
                                         cmd::kReadDirectoryEntry, cmd::kReadDirectoryEntry}));
    // Every frame sent for a refresh carries an empty payload.
    for (const Frame& f : disk.Sent())
        EXPECT_TRUE(f.payload.isEmpty());
}

// The most significant byte comes first. The fake sends 01 02 03 04, which must read back as
// 0x01020304.
TEST_F(RefreshTest, FiguresAreBigEndian) {
    disk.totalSectors = 0x01020304;
    disk.freeSectors = 0x00000A0B;
    ASSERT_TRUE(RefreshDeviceFiles(exchange, host, list));
    EXPECT_EQ(list.totalSectors, 0x01020304);
    EXPECT_EQ(list.freeSectors, 0x0A0B);
}

// The figures are read as signed 32-bit values. UsedSectors returns a 64-bit difference, so free
// 0x9E89FFF1 reads as -1635123215 and used becomes 785450889 + 1635123215.
TEST_F(RefreshTest, UsedSectorsOfAnyFiguresDoNotOverflow) {
    // Found by fuzzing: figures whose difference overflows 32 bits.
    const struct {
        // total and free are the raw figures the fake disk sends; used is the expected 64-bit
        // result.
        std::uint32_t total, free;
        qint64 used;
    } cases[] = {
        {785450889, 0x9E89FFF1, 785450889LL + 1635123215LL}, // free reads as negative
        {0x80000000, 1, -0x80000000LL - 1},                  // total reads as negative
        {1, 0x7FFFFFFF, 1LL - 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        disk.totalSectors = c.total;
        disk.freeSectors = c.free;
        ASSERT_TRUE(RefreshDeviceFiles(exchange, host, list));
        EXPECT_EQ(list.UsedSectors(), c.used) << c.total << " " << c.free;
    }
}

// The device offers 300 files, but only the first kMaxListedFiles names are kept, ending at
// "250.WAV". No further entry request is sent once the cap is reached, so the request count equals
// the cap exactly.
TEST_F(RefreshTest, ListsAtMost251Names) {
    for (int i = 0; i < 300; ++i)
        disk.files.emplace_back(QByteArray::number(i) + ".WAV", QByteArray());
    ASSERT_TRUE(RefreshDeviceFiles(exchange, host, list));
    EXPECT_EQ(list.names.size(), kMaxListedFiles);
    EXPECT_EQ(list.names.last(), QStringLiteral("250.WAV"));
    EXPECT_EQ(disk.Requests(cmd::kReadDirectoryEntry), kMaxListedFiles);
}

// Each entry reply is a status byte, a length byte and then name bytes. The length counts the name
// plus its terminating zero, so 13 covers "PASS_ENT.WAV" and its zero, and 5 takes four bytes.
// Name bytes are decoded as code page 1251.
TEST_F(RefreshTest, DirectoryEntries) {
    // The first entry's reply as it comes; what the listing makes of it.
    struct Case {
        const char* what;
        QByteArray entry;
        bool ok;
        QStringList names;
        QString message;
    };
    // Twelve name characters plus the zero that the length byte counts.
    const QByteArray pass("PASS_ENT.WAV\0", 13);
    const Case cases[] = {
        {"length 13, name and zero", Bytes({0, 13}) + pass, true, {"PASS_ENT.WAV"}, {}},
        {"length 5 takes four", Bytes({0, 5}) + pass, true, {"PASS"}, {}},
        {"a zero byte ends the name early",
         Bytes({0, 13}) + QByteArray("AB\0CD", 5),
         true,
         {"AB"},
         {}},
        {"zero first name byte ends the listing", Bytes({0, 7, 0, 'X'}), true, {}, {}},
        {"code page 1251", Bytes({0, 4, 0xC0, 0xE1, 0xE2}), true, {QString::fromUtf8("Абв")}, {}},
        {"no name bytes, none claimed", Bytes({0, 1}), true, {}, {}},
        {"no name bytes, some claimed", Bytes({0, 5}), false, {}, kFsError},
        // Found by fuzzing: an entry that claims no name bytes but carries
        // some listed a file without a name.
        {"length 0 with bytes after it ends the listing",
         Bytes({0, 0, 0x6c, 0, 0x0d, 0xcf, 0xf0, 0xe8, 0xe2, 0xe5, 0xf2, 0x2e, 0x77, 0x61}),
         true,
         {},
         {}},
        {"length 1 with bytes after it ends the listing", Bytes({0, 1, 'X', 'Y'}), true, {}, {}},
        {"claims more than came", Bytes({0, 13}) + "PASS", false, {}, kFsError},
        {"status only", Bytes({0}), false, {}, kFsError},
        {"empty reply", QByteArray(), false, {}, kFsError},
        {"non-zero status", Bytes({7, 13}) + pass, false, {}, kFsError + "7"},
    };
    for (const Case& c : cases) {
        // Every case builds its own disk, host, pauser and exchange, so no replies, counts or
        // messages carry over between cases.
        test::FakeDisk d;
        d.files = {{"NEXT.WAV", ""}};
        // Only the first entry reply is replaced; later entries come from the fake's file list.
        d.Replace(cmd::kReadDirectoryEntry, 1, c.entry);
        test::FilesHost h;
        test::CountingPauser z;
        Exchange ex(z);
        ex.SetPort(&d);
        DeviceFileList l;
        EXPECT_EQ(RefreshDeviceFiles(ex, h, l), c.ok) << c.what;
        // A good name is followed by the device's next entry.
        QStringList expected = c.names;
        // When the listing ends or fails on the replaced entry, NEXT.WAV is never read.
        if (c.ok && !c.names.isEmpty())
            expected << "NEXT.WAV";
        EXPECT_EQ(l.names, expected) << c.what;
        EXPECT_EQ(h.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.what;
    }
}

// A failed step stops the refresh. Names read before the failure stay, and the figures are updated
// only if disk information succeeded. The short reply has eight bytes where a status byte and two
// 4-byte figures need nine, so it fails without a code.
TEST_F(RefreshTest, EachStepFailsWithTheStatusCodeAndKeepsWhatItRead) {
    struct Case {
        const char* what;
        std::uint8_t command;
        int nth;
        QByteArray reply;
        QString message;
        int namesKept;
        bool figuresNew;
    };
    const Case cases[] = {
        {"disk info status", cmd::kFileSystemInfo, 1, Bytes({3, 0, 0, 0, 1, 0, 0, 0, 1}),
         kFsError + "3", 0, false},
        {"disk info short", cmd::kFileSystemInfo, 1, Bytes({0, 0, 0, 8, 0, 0, 0, 4}), kFsError, 0,
         false},
        {"open directory status", cmd::kOpenDirectory, 1, Bytes({12}), kFsError + "12", 0, true},
        {"open directory empty", cmd::kOpenDirectory, 1, QByteArray(), kFsError, 0, true},
        {"third entry status", cmd::kReadDirectoryEntry, 3, Bytes({255}), kFsError + "255", 2,
         true},
    };
    for (const Case& c : cases) {
        test::FakeDisk d;
        d.files = {{"A.WAV", ""}, {"B.WAV", ""}, {"C.WAV", ""}};
        d.Replace(c.command, c.nth, c.reply);
        test::FilesHost h;
        test::CountingPauser z;
        Exchange ex(z);
        ex.SetPort(&d);
        DeviceFileList l;
        // Preset figures and a name show what each failure leaves behind. totalSectors keeps 10
        // only when disk information failed.
        l.totalSectors = 10;
        l.freeSectors = 5;
        l.names = {QStringLiteral("OLD.WAV")};
        EXPECT_FALSE(RefreshDeviceFiles(ex, h, l)) << c.what;
        EXPECT_EQ(h.messages, QStringList{c.message}) << c.what;
        // mid(0, n) keeps the first n device names. With n = 0 the list is empty, so "OLD.WAV" is
        // cleared even when the very first step fails.
        EXPECT_EQ(l.names, (QStringList{"A.WAV", "B.WAV", "C.WAV"}.mid(0, c.namesKept))) << c.what;
        EXPECT_EQ(l.totalSectors, c.figuresNew ? 2048 : 10) << c.what;
        // Nothing is asked after the failed step.
        EXPECT_EQ(d.Sent().back().command, c.command) << c.what;
    }
}

// Losing the first reply to a command makes its wait poll until that step's own limit runs out.
TEST_F(RefreshTest, EachStepWaitsItsPollLimit) {
    const std::pair<std::uint8_t, int> cases[] = {
        {cmd::kFileSystemInfo, kDiskInfoPollLimit},
        {cmd::kOpenDirectory, kDirectoryPollLimit},
        {cmd::kReadDirectoryEntry, kDirectoryPollLimit},
    };
    for (const auto& [command, limit] : cases) {
        test::FakeDisk d;
        // The first request of this command gets no reply.
        d.lose[command] = 1;
        test::FilesHost h;
        test::CountingPauser z;
        Exchange ex(z);
        ex.SetPort(&d);
        ex.SetResend(false); // one send: the limit alone decides
        DeviceFileList l;
        EXPECT_FALSE(RefreshDeviceFiles(ex, h, l));
        EXPECT_EQ(h.messages, QStringList{kFsError}) << int(command);
        // Earlier steps were answered on their first poll.
        EXPECT_EQ(d.ReceiveCalls() - (static_cast<int>(d.Sent().size()) - 1), limit)
            << int(command);
    }
}

// Directory entries move on as they are read: a request the controller
// never took goes again, a reply lost after it acted starts the listing
// again from its first request, at most three attempts in all.
TEST_F(RefreshTest, ALostReplyStartsTheListingAgain) {
    // lost counts replies the fake drops for command; damaged counts replies it sends corrupted.
    struct Case {
        const char* what;
        std::uint8_t command;
        int lost;
        int damaged;
        bool done;
        int opens;    // directory open requests sent
        int restarts; // attempts after the first
    };
    // A lost open or entry request is sent again without a logged restart. A damaged entry
    // restarts from the directory open, giving two opens and one logged attempt. Losing
    // kStepAttempts * kMaxUntakenSends entry replies uses up all three attempts and ends in the
    // file system error.
    const Case cases[] = {
        {"open lost", cmd::kOpenDirectory, 1, 0, true, 2, 0},
        {"an entry request lost", cmd::kReadDirectoryEntry, 1, 0, true, 1, 0},
        {"an entry answered damaged", cmd::kReadDirectoryEntry, 0, 1, true, 2, 1},
        {"disk figures lost", cmd::kFileSystemInfo, 1, 0, true, 1, 0},
        {"an entry lost in every attempt", cmd::kReadDirectoryEntry,
         kStepAttempts * kMaxUntakenSends, 0, false, 3, 2},
    };
    for (const Case& c : cases) {
        test::FakeDisk d;
        d.files = {{"A.WAV", ""}, {"B.WAV", ""}, {"C.WAV", ""}};
        d.lose[c.command] = c.lost;
        d.damage[c.command] = c.damaged;
        test::FilesHost h;
        test::CountingPauser z;
        Exchange ex(z);
        ex.SetPort(&d);
        DeviceFileList l;
        EXPECT_EQ(RefreshDeviceFiles(ex, h, l), c.done) << c.what;
        EXPECT_EQ(d.Requests(cmd::kOpenDirectory), c.opens) << c.what;
        if (c.done) {
            EXPECT_TRUE(h.messages.isEmpty()) << c.what;
            EXPECT_EQ(l.names, (QStringList{"A.WAV", "B.WAV", "C.WAV"})) << c.what;
        } else {
            EXPECT_EQ(h.messages, QStringList{kFsError}) << c.what;
        }
        // Restarts are counted as log lines containing that word.
        EXPECT_EQ(h.logLines.filter(QStringLiteral("попытка")).size(), c.restarts) << c.what;
        // The controller was there all along: no wait ran a limit.
        EXPECT_LT(d.ReceiveCalls(), kDirectoryPollLimit / 4) << c.what;
    }
}

// Poll one answers disk information; polls two and three wait on the lost open. The port is marked
// lost during the third poll, and the refresh stops right there with kMsgPortLost, polling no
// more.
TEST_F(RefreshTest, LostPortEndsAtOnceAndSaysSo) {
    disk.files = {{"A.WAV", ""}};
    disk.lose[cmd::kOpenDirectory] = 1;
    disk.onReceive = [&] {
        if (disk.ReceiveCalls() == 3)
            disk.lost = true;
    };
    EXPECT_FALSE(RefreshDeviceFiles(exchange, host, list));
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8(kMsgPortLost)});
    EXPECT_EQ(disk.ReceiveCalls(), 3);
}

// Cancel is set at the first pause inside the open's wait. The refresh stops after two polls, one
// for disk information and one for the open, and shows no message.
TEST_F(RefreshTest, CancelEndsAtOnceWithoutAMessage) {
    disk.lose[cmd::kOpenDirectory] = 1;
    pauser.onPause = [&](int) { host.cancel = true; };
    EXPECT_FALSE(RefreshDeviceFiles(exchange, host, list));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(disk.ReceiveCalls(), 2);
}

// The disk starts with one file, so the refresh after a successful format shows the list emptied.
class FormatTest : public DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        disk.files = {{"A.WAV", "a"}};
    }
    DeviceFileList list;
    const QString question = QString::fromUtf8(kQuestionFormat);
};

// Declining leaves the port silent and the list unchanged; only the question is asked.
TEST_F(FormatTest, NoSendsNothing) {
    host.answers = {false};
    list.names = {QStringLiteral("A.WAV")};
    EXPECT_FALSE(FormatDisk(exchange, host, list));
    EXPECT_EQ(host.questions, QStringList{question});
    EXPECT_TRUE(disk.Sent().empty());
    EXPECT_EQ(list.names, QStringList{"A.WAV"});
    EXPECT_TRUE(host.messages.isEmpty());
}

// The first frame is kCreateFileSystem with no payload. Success logs kLogFormatDone and runs one
// refresh, which clears the names because the fake disk now holds no files.
TEST_F(FormatTest, YesFormatsLogsAndRefreshes) {
    host.answers = {true};
    list.names = {QStringLiteral("A.WAV")};
    EXPECT_TRUE(FormatDisk(exchange, host, list));
    EXPECT_EQ(disk.Sent().front(), test::MakeFrame(cmd::kCreateFileSystem));
    EXPECT_TRUE(disk.files.empty());
    EXPECT_EQ(host.logLines, QStringList{QString::fromUtf8(kLogFormatDone)});
    EXPECT_TRUE(list.names.isEmpty());
    EXPECT_EQ(disk.Requests(cmd::kFileSystemInfo), 1);
    EXPECT_TRUE(host.messages.isEmpty());
}

// A failed format warns, logging nothing, and still runs the refresh. With status 5 nothing was
// erased, so the refresh lists A.WAV again.
TEST_F(FormatTest, FailureWarnsWithTheCodeAndStillRefreshes) {
    struct Case {
        const char* what;
        QByteArray reply; // empty: no reply within the limit
        QString warning;
    };
    const QString failed = QString::fromUtf8(kLogFormatFailed);
    const Case cases[] = {
        {"status 5", Bytes({5}), failed + "5"},
        {"no reply", {}, failed},
    };
    for (const Case& c : cases) {
        test::FakeDisk d;
        d.files = {{"A.WAV", "a"}};
        if (c.reply.isEmpty())
            d.lose[cmd::kCreateFileSystem] = 1;
        else
            d.Replace(cmd::kCreateFileSystem, 1, c.reply);
        test::FilesHost h;
        h.answers = {true};
        test::CountingPauser z;
        Exchange ex(z);
        ex.SetPort(&d);
        DeviceFileList l;
        EXPECT_FALSE(FormatDisk(ex, h, l)) << c.what;
        EXPECT_EQ(h.warnings, QStringList{c.warning}) << c.what;
        EXPECT_TRUE(h.logLines.isEmpty()) << c.what;
        if (c.reply.isEmpty()) {
            // Silent for the whole limit: the refresh after it waits no more,
            // so the failure comes within one limit of the last frame.
            EXPECT_EQ(d.ReceiveCalls(), kFormatPollLimit);
            EXPECT_EQ(h.messages, QStringList{QString::fromUtf8(kMsgFileSystemError)});
        } else {
            EXPECT_EQ(l.names, QStringList{"A.WAV"}) << c.what;
            EXPECT_TRUE(h.messages.isEmpty()) << c.what;
        }
    }
}

// Every poll loses the port. The format stops with kMsgPortLost and no warning, and sends only the
// format frame, with no refresh.
TEST_F(FormatTest, LostPortSaysSoAndDoesNotRefresh) {
    host.answers = {true};
    disk.lose[cmd::kCreateFileSystem] = 1;
    disk.onReceive = [&] { disk.lost = true; };
    EXPECT_FALSE(FormatDisk(exchange, host, list));
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8(kMsgPortLost)});
    EXPECT_TRUE(host.warnings.isEmpty());
    EXPECT_EQ(disk.Sent().size(), 1u);
}

} // namespace
} // namespace kavel
