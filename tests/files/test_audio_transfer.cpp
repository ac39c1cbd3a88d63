// Upload, download and delete against a model of the controller's disk: the
// frames on the wire, what the disk and the local folder hold afterwards,
// and that no way out leaves a device file open or a cut file behind.
#include "FakeDisk.h"

#include "files/AudioTransfer.h"
#include "image/Encoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavel {
namespace {

using test::Bytes;
using test::DiskTest;

QString Msg(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QByteArray Pattern(int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(i * 7 + 3);
    return b;
}

class TransferTest : public DiskTest {
protected:
    QTemporaryDir dir;
    DeviceFileList list;

    QString Local(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// Counts the settle waits apart from the poll pauses.
class SettleCounter : public test::CountingPauser {
public:
    int settles = 0;
    void Pause(int ms) override {
        CountingPauser::Pause(ms);
        if (ms == kTransferSettleMs)
            ++settles;
    }
};

TEST_F(TransferTest, UploadSizesGiveTheirBlocks) {
    const std::pair<int, std::vector<int>> cases[] = {
        {0, {}}, {1, {3}}, {199, {201}}, {200, {202}}, {201, {202, 3}}, {450, {202, 202, 52}},
    };
    for (const auto& [size, frameLengths] : cases) {
        test::FakeDisk d;
        test::FilesHost h;
        SettleCounter z;
        Exchange ex(z);
        ex.SetPort(&d);
        const QByteArray content = Pattern(size);
        const QString path = Local(QStringLiteral("Alarm_1.wav"), content);
        DeviceFileList l;
        ASSERT_TRUE(UploadAudio(ex, h, path, l)) << size;
        EXPECT_TRUE(h.messages.isEmpty()) << size;

        // Create under the bare name, case kept: mode 11, length, name.
        const std::vector<Frame> opens = d.SentOf(cmd::kOpenFile);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].payload, Bytes({11, 11}) + "Alarm_1.wav");
        std::vector<int> lengths;
        QByteArray sent;
        for (const Frame& f : d.SentOf(cmd::kWriteFileBlock)) {
            lengths.push_back(static_cast<int>(f.payload.size()));
            const int n = static_cast<std::uint8_t>(f.payload.at(0));
            EXPECT_EQ(f.payload.size(), n + 2);
            EXPECT_EQ(f.payload.back(), '\0');
            sent += f.payload.mid(1, n);
        }
        EXPECT_EQ(lengths, frameLengths) << size;
        EXPECT_EQ(sent, content);
        // Create, blocks, close, the size the file got, then the refresh.
        const std::vector<std::uint8_t> commands = d.Commands();
        ASSERT_GE(commands.size(), 4 + frameLengths.size());
        EXPECT_EQ(commands[1 + frameLengths.size()], cmd::kCloseFile) << size;
        EXPECT_EQ(commands[2 + frameLengths.size()], cmd::kFileInfo) << size;
        EXPECT_EQ(d.SentOf(cmd::kFileInfo).front().payload, Bytes({11}) + "Alarm_1.wav");
        EXPECT_EQ(commands[3 + frameLengths.size()], cmd::kFileSystemInfo) << size;
        EXPECT_EQ(d.SentOf(cmd::kCloseFile).front().payload, QByteArray());
        ASSERT_TRUE(d.File("Alarm_1.wav"));
        EXPECT_EQ(*d.File("Alarm_1.wav"), content);
        EXPECT_FALSE(d.FileOpen());
        EXPECT_EQ(l.names, QStringList{"Alarm_1.wav"});
        EXPECT_EQ(z.settles, 2) << size;
        if (size > 0) {
            EXPECT_EQ(h.progress.back(), std::make_pair(size, size));
        }
    }
}

TEST_F(TransferTest, UploadReplacesAFileOfTheSameName) {
    disk.files = {{"A.WAV", "old old old"}};
    ASSERT_TRUE(UploadAudio(exchange, host, Local("A.WAV", "new"), list));
    EXPECT_EQ(*disk.File("A.WAV"), QByteArray("new"));
}

TEST_F(TransferTest, NamesThatCannotTravelAreRefusedBeforeAnythingIsSent) {
    struct Case {
        QString name;
        bool ok;
    };
    const Case cases[] = {
        {QString(kMaxDeviceNameLength - 4, 'n') + ".wav", true},
        {QString(kMaxDeviceNameLength - 3, 'n') + ".wav", false},
        {QString::fromUtf8("Тревога.wav"), true},
        {QString::fromUtf8("日本.wav"), false},
    };
    for (const Case& c : cases) {
        test::FakeDisk d;
        test::FilesHost h;
        test::CountingPauser z;
        Exchange ex(z);
        ex.SetPort(&d);
        DeviceFileList l;
        const QString path = Local(c.name, "x");
        EXPECT_EQ(UploadAudio(ex, h, path, l), c.ok) << c.name.size();
        if (c.ok) {
            EXPECT_EQ(d.SentOf(cmd::kOpenFile).front().payload.size(), 2 + ToCp1251(c.name).size());
            continue;
        }
        EXPECT_TRUE(d.Sent().empty());
        ASSERT_EQ(h.messages.size(), 1);
        EXPECT_TRUE(h.messages[0].startsWith(Msg("Имя файла"))) << h.messages[0].toStdString();
        EXPECT_EQ(DeleteAudio(ex, h, c.name, l), false);
        EXPECT_EQ(DownloadAudio(ex, h, c.name, dir.filePath("x"), l), false);
        EXPECT_TRUE(d.Sent().empty());
    }
}

// How an upload the controller refuses ends: the message at once, never a
// second attempt, and what is sent after the refusal.
TEST_F(TransferTest, FailedUploadClosesAndDeletesTheCutFile) {
    struct Case {
        const char* what;
        std::uint8_t command;
        int nth;
        QByteArray reply;
        QString message;
        std::vector<std::uint8_t> after; // requests after the failed one
        bool fileLeft;
    };
    const QString create = Msg(kMsgCreateFileError), write = Msg(kMsgWriteFileError),
                  close = Msg(kMsgCloseFileError);
    // Close, delete, and a refresh of the then empty disk.
    const std::vector<std::uint8_t> cleanup{cmd::kCloseFile, cmd::kDeleteFile, cmd::kFileSystemInfo,
                                            cmd::kOpenDirectory, cmd::kReadDirectoryEntry};
    const Case cases[] = {
        // The file was never opened: nothing to clean up.
        {"create status", cmd::kOpenFile, 1, Bytes({4}), create + "4", {}, false},
        {"create empty reply", cmd::kOpenFile, 1, {}, create, {}, false},
        {"second block status", cmd::kWriteFileBlock, 2, Bytes({9}), write + "9", cleanup, false},
        {"third block status 255", cmd::kWriteFileBlock, 3, Bytes({255}), write + "255", cleanup,
         false},
        // Refused at the close: the last blocks may be missing, so it goes.
        {"close status", cmd::kCloseFile, 1, Bytes({6}), close + "6", {cmd::kDeleteFile}, false},
    };
    for (const Case& c : cases) {
        test::FakeDisk d;
        d.files = {{"A.WAV", "an older A"}};
        d.Replace(c.command, c.nth, c.reply);
        test::FilesHost h;
        test::CountingPauser z;
        Exchange ex(z);
        ex.SetPort(&d);
        DeviceFileList l;
        EXPECT_FALSE(UploadAudio(ex, h, Local("A.WAV", Pattern(450)), l)) << c.what;
        EXPECT_EQ(h.messages, QStringList{c.message}) << c.what;
        EXPECT_TRUE(h.warnings.isEmpty()) << c.what;
        // The requests that followed the failed one.
        const std::vector<std::uint8_t> commands = d.Commands();
        std::size_t failedAt = 0;
        for (int seen = 0; failedAt < commands.size(); ++failedAt)
            if (commands[failedAt] == c.command && ++seen == c.nth)
                break;
        EXPECT_EQ(std::vector<std::uint8_t>(commands.begin() + failedAt + 1, commands.end()),
                  c.after)
            << c.what;
        // The old A was replaced by the create; a cut new one is not kept.
        if (c.command != cmd::kOpenFile) {
            EXPECT_EQ(d.File("A.WAV") != nullptr, c.fileLeft) << c.what;
        }
        if (!c.after.empty() && c.after[0] == cmd::kCloseFile) {
            EXPECT_FALSE(d.FileOpen()) << c.what;
        }
        EXPECT_EQ(d.Requests(cmd::kOpenFile), 1) << c.what;
    }
}

// What the line does to an upload. A request the controller never took
// (lost on the way: it then answers a question about itself, and nothing
// came for the request) goes again; a reply lost after the request acted
// starts the file again from its create, at most three attempts in all; and
// only a file of the size sent counts.
TEST_F(TransferTest, ALostOrDamagedReplyStartsTheFileAgainFromTheCreate) {
    struct Case {
        const char* what;
        std::uint8_t command;
        int lost;         // requests that never reach the controller
        int damaged;      // answers dropped damaged
        QByteArray reply; // the first file information, when another than the disk's
        bool done;
        int creates;  // create requests sent
        int restarts; // attempts after the first
    };
    const Case cases[] = {
        {"create lost", cmd::kOpenFile, 1, 0, {}, true, 2, 0},
        {"first block lost", cmd::kWriteFileBlock, 1, 0, {}, true, 1, 0},
        {"close lost", cmd::kCloseFile, 1, 0, {}, true, 1, 0},
        // The open file's size tells the block was written: no new attempt.
        {"a block answered damaged", cmd::kWriteFileBlock, 0, 1, {}, true, 1, 0},
        // Its size tells neither: the file starts again.
        {"a block answered damaged, the size says neither", cmd::kWriteFileBlock, 0, 1,
         Bytes({0}) + test::BigEndian(7), true, 2, 1},
        {"close answered damaged", cmd::kCloseFile, 0, 1, {}, true, 2, 1},
        {"a block lost in all its sends",
         cmd::kWriteFileBlock,
         kMaxUntakenSends,
         0,
         {},
         true,
         2,
         1},
        // Asked again request by request: no new attempt.
        {"file information answered damaged", cmd::kFileInfo, 0, 1, {}, true, 1, 0},
        // Blocks went missing on the way: the file starts again.
        {"the file came out short", cmd::kFileInfo, 0, 0, Bytes({0}) + test::BigEndian(3), true, 2,
         1},
        {"a block lost in every attempt",
         cmd::kWriteFileBlock,
         kStepAttempts * kMaxUntakenSends,
         0,
         {},
         false,
         3,
         2},
        {"a create answered damaged in every attempt", cmd::kOpenFile, 0, 3, {}, false, 3, 2},
    };
    for (const Case& c : cases) {
        test::FakeDisk d;
        d.files = {{"A.WAV", "an older A"}};
        d.lose[c.command] = c.lost;
        d.damage[c.command] = c.damaged;
        if (!c.reply.isEmpty())
            d.Replace(cmd::kFileInfo, 1, c.reply);
        test::FilesHost h;
        test::CountingPauser z;
        Exchange ex(z);
        ex.SetPort(&d);
        DeviceFileList l;
        EXPECT_EQ(UploadAudio(ex, h, Local("A.WAV", Pattern(450)), l), c.done) << c.what;
        EXPECT_EQ(d.Requests(cmd::kOpenFile), c.creates) << c.what;
        EXPECT_FALSE(d.FileOpen()) << c.what;
        EXPECT_EQ(h.logLines.filter(QStringLiteral("попытка")).size(), c.restarts) << c.what;
        if (c.done) {
            EXPECT_TRUE(h.messages.isEmpty())
                << c.what << ": " << h.messages.join(' ').toStdString();
            ASSERT_TRUE(d.File("A.WAV")) << c.what;
            EXPECT_EQ(*d.File("A.WAV"), Pattern(450)) << c.what;
            EXPECT_EQ(l.names, QStringList{"A.WAV"}) << c.what;
        } else {
            EXPECT_EQ(h.messages.size(), 1) << c.what;
            EXPECT_EQ(d.File("A.WAV"), nullptr) << c.what; // no cut file kept
        }
        // The controller was there all along: no wait ran a limit.
        EXPECT_LT(d.ReceiveCalls(), kOpenPollLimit / 4) << c.what;
    }
}

TEST_F(TransferTest, AControllerThatFallsSilentIsReportedWithinOneLimit) {
    // After the create, nothing more comes: the block waits its limit, and
    // neither a new attempt nor the cleanup waits it over.
    for (const std::uint8_t command : {cmd::kWriteFileBlock, cmd::kCloseFile, cmd::kDeleteFile,
                                       cmd::kIdentify, cmd::kOpenFile, cmd::kFileSystemInfo})
        disk.lose[command] = 100;
    disk.lose[cmd::kOpenFile] = 0;
    EXPECT_FALSE(UploadAudio(exchange, host, Local("A.WAV", Pattern(450)), list));
    EXPECT_EQ(host.messages, QStringList{Msg(kMsgWriteFileError)});
    EXPECT_EQ(disk.Requests(cmd::kOpenFile), 1);
    // The create's one poll, then the longest limit of the sequence once.
    EXPECT_EQ(disk.ReceiveCalls(), 1 + kClosePollLimit);
}

TEST_F(TransferTest, CleanupFailuresAreWarnedAfterTheCause) {
    disk.Replace(cmd::kWriteFileBlock, 1, Bytes({9}));
    disk.Replace(cmd::kCloseFile, 1, Bytes({2}));
    disk.Replace(cmd::kDeleteFile, 1, Bytes({5}));
    EXPECT_FALSE(UploadAudio(exchange, host, Local("A.WAV", "abc"), list));
    EXPECT_EQ(host.messages, QStringList{Msg(kMsgWriteFileError) + "9"});
    EXPECT_EQ(host.warnings,
              (QStringList{Msg(kMsgCloseFileError) + "2", Msg(kMsgDeleteFileError) + "5"}));
    // No refresh after a cleanup that did not finish.
    EXPECT_EQ(disk.Requests(cmd::kFileSystemInfo), 0);
}

TEST_F(TransferTest, CancelBetweenBlocksClosesAndDeletesSilently) {
    // The user cancels while the second block's reply is on its way.
    disk.onReceive = [&] {
        if (disk.Requests(cmd::kWriteFileBlock) == 2)
            host.cancel = true;
    };
    EXPECT_FALSE(UploadAudio(exchange, host, Local("A.WAV", Pattern(450)), list));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(host.warnings.isEmpty());
    EXPECT_EQ(disk.Requests(cmd::kWriteFileBlock), 2);
    EXPECT_EQ(disk.File("A.WAV"), nullptr);
    EXPECT_FALSE(disk.FileOpen());
    // The cleanup and the refresh ran although the cancel stays requested.
    EXPECT_EQ(disk.Requests(cmd::kDeleteFile), 1);
    EXPECT_EQ(disk.Requests(cmd::kFileSystemInfo), 1);
    EXPECT_TRUE(list.names.isEmpty());
}

TEST_F(TransferTest, CancelWhileABlockWaitsEndsTheWaitAndStillCleansUp) {
    disk.lose[cmd::kWriteFileBlock] = 1;
    // The user cancels at the first pause between polls for the block.
    pauser.onPause = [&](int ms) { host.cancel = host.cancel || ms == kPollPauseMs; };
    EXPECT_FALSE(UploadAudio(exchange, host, Local("A.WAV", Pattern(450)), list));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(disk.Requests(cmd::kWriteFileBlock), 1);
    EXPECT_EQ(disk.File("A.WAV"), nullptr);
    EXPECT_FALSE(disk.FileOpen());
    // One poll for the block, not the 101 of its limit.
    EXPECT_LT(disk.ReceiveCalls(), 20);
}

TEST_F(TransferTest, LostPortEndsTheUploadAtOnce) {
    // The port fails as the second block is answered: nothing more is sent,
    // not even the cleanup.
    disk.onReceive = [&] {
        if (disk.Requests(cmd::kWriteFileBlock) == 2)
            disk.lost = true;
    };
    EXPECT_FALSE(UploadAudio(exchange, host, Local("A.WAV", Pattern(450)), list));
    EXPECT_EQ(host.messages, QStringList{Msg(kMsgPortLost)});
    EXPECT_EQ(disk.Commands().back(), cmd::kWriteFileBlock);
    EXPECT_EQ(disk.Requests(cmd::kWriteFileBlock), 2);
}

TEST_F(TransferTest, LocalFileThatCannotBeReadIsNamedAndNothingSent) {
    const QString missing = dir.filePath("MISSING.WAV");
    EXPECT_FALSE(UploadAudio(exchange, host, missing, list));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].contains(missing));
    EXPECT_FALSE(UploadAudio(exchange, host, dir.path(), list));
    EXPECT_TRUE(disk.Sent().empty());
}

TEST_F(TransferTest, SeveralFilesGoInOrderAndStopAtTheFirstFailure) {
    const QStringList paths{Local("C.WAV", "c"), Local("A.WAV", "a"), Local("B.WAV", "b")};
    ASSERT_TRUE(UploadAudioFiles(exchange, host, paths, list));
    std::vector<QByteArray> created;
    for (const Frame& f : disk.SentOf(cmd::kOpenFile))
        created.push_back(f.payload.mid(2));
    EXPECT_EQ(created, (std::vector<QByteArray>{"C.WAV", "A.WAV", "B.WAV"}));
    // A refresh after each file, and one at the end.
    EXPECT_EQ(disk.Requests(cmd::kFileSystemInfo), 4);
    EXPECT_EQ(list.names, (QStringList{"C.WAV", "A.WAV", "B.WAV"}));

    test::FakeDisk d;
    d.Replace(cmd::kOpenFile, 2, Bytes({4}));
    test::FilesHost h;
    test::CountingPauser z;
    Exchange ex(z);
    ex.SetPort(&d);
    EXPECT_FALSE(UploadAudioFiles(ex, h, paths, list));
    EXPECT_EQ(h.messages, QStringList{Msg(kMsgCreateFileError) + "4"});
    EXPECT_EQ(d.Requests(cmd::kOpenFile), 2);
    EXPECT_TRUE(d.File("C.WAV")); // sent before the failure: it stays
}

TEST_F(TransferTest, SeveralFilesAreCheckedBeforeAnyIsSent) {
    const QString tooLong = QString(kMaxDeviceNameLength + 1, 'n');
    const QStringList cases[] = {
        {Local("A.WAV", "a"), Local(tooLong, "x")},
        {Local("A.WAV", "a"), dir.filePath("MISSING.WAV")},
    };
    for (const QStringList& paths : cases) {
        test::FilesHost h;
        EXPECT_FALSE(UploadAudioFiles(exchange, h, paths, list));
        EXPECT_EQ(h.messages.size(), 1);
    }
    EXPECT_TRUE(disk.Sent().empty());
}

class DownloadTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        disk.files = {{"PASS_ENT.WAV", Pattern(450)}, {"EMPTY.WAV", ""}};
    }
    QString Target() const { return dir.filePath("saved.wav"); }
};

TEST_F(DownloadTest, ReadsTheFileWholeClosesItAndSaves) {
    ASSERT_TRUE(DownloadAudio(exchange, host, "PASS_ENT.WAV", Target(), list));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(Read(Target()), Pattern(450));
    // Information (length, name), open for reading (mode 1, length, name),
    // reads of one zero byte until a block of none, the close, the refresh.
    const std::vector<Frame> sent = disk.Sent();
    ASSERT_GE(sent.size(), 10u);
    EXPECT_EQ(sent[0], test::MakeFrame(cmd::kFileInfo, Bytes({12}) + "PASS_ENT.WAV"));
    EXPECT_EQ(sent[1], test::MakeFrame(cmd::kOpenFile, Bytes({1, 12}) + "PASS_ENT.WAV"));
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(sent[i], test::MakeFrame(cmd::kReadFileBlock, Bytes({0})));
    EXPECT_EQ(sent[8], test::MakeFrame(cmd::kCloseFile));
    EXPECT_EQ(sent[9].command, cmd::kFileSystemInfo);
    EXPECT_FALSE(disk.FileOpen());
    EXPECT_EQ(host.progress.front(), std::make_pair(0, 450));
    EXPECT_EQ(host.progress.back(), std::make_pair(450, 450));
    // Every reply came on its first poll: the one wait is the settle after
    // the open.
    EXPECT_EQ(pauser.totalMs, kTransferSettleMs);
}

TEST_F(DownloadTest, AnEmptyFileGivesAnEmptyLocalFile) {
    ASSERT_TRUE(DownloadAudio(exchange, host, "EMPTY.WAV", Target(), list));
    EXPECT_TRUE(QFile::exists(Target()));
    EXPECT_EQ(Read(Target()), QByteArray());
    EXPECT_EQ(disk.Requests(cmd::kReadFileBlock), 1);
    EXPECT_EQ(disk.Requests(cmd::kCloseFile), 1);
}

TEST_F(DownloadTest, FailuresLeaveTheLocalFileAsItWasAndTheDeviceFileClosed) {
    struct Case {
        const char* what;
        std::uint8_t command;
        int nth;
        QByteArray reply;
        QString message;
        bool closes; // the device file was open, so the failure closes it
    };
    const QString info = Msg(kMsgGetFileInfoError), open = Msg(kMsgCreateFileError),
                  read = Msg(kMsgReadFileError), close = Msg(kMsgCloseFileError);
    const Case cases[] = {
        {"info status", cmd::kFileInfo, 1, Bytes({6}), info + "6", false},
        {"info short", cmd::kFileInfo, 1, Bytes({0, 0, 0, 1}), info, false},
        {"open status", cmd::kOpenFile, 1, Bytes({1}), open + "1", false},
        {"second read status", cmd::kReadFileBlock, 2, Bytes({3}), read + "3", true},
        {"read without a count", cmd::kReadFileBlock, 1, Bytes({0}), read, true},
        {"read claims more than came", cmd::kReadFileBlock, 1, Bytes({0, 5, 1, 2, 3, 4}), read,
         true},
        // More bytes than the file's information said it holds.
        {"read past the size", cmd::kReadFileBlock, 5, Bytes({0, 51}) + QByteArray(51, 'x'), read,
         true},
        {"close status", cmd::kCloseFile, 1, Bytes({2}), close + "2", false},
    };
    for (const Case& c : cases) {
        test::FakeDisk d;
        d.files = {{"PASS_ENT.WAV", Pattern(450)}};
        d.Replace(c.command, c.nth, c.reply);
        test::FilesHost h;
        test::CountingPauser z;
        Exchange ex(z);
        ex.SetPort(&d);
        DeviceFileList l;
        const QString target = Local("kept.wav", "kept");
        EXPECT_FALSE(DownloadAudio(ex, h, "PASS_ENT.WAV", target, l)) << c.what;
        EXPECT_EQ(h.messages, QStringList{c.message}) << c.what;
        EXPECT_EQ(Read(target), QByteArray("kept")) << c.what;
        EXPECT_EQ(d.Commands().back() == cmd::kCloseFile, c.closes || c.command == cmd::kCloseFile)
            << c.what;
        if (c.closes) {
            EXPECT_FALSE(d.FileOpen()) << c.what;
        }
        EXPECT_EQ(d.Requests(cmd::kFileSystemInfo), 0) << c.what;
    }
}

// What the line does to a download: a request the controller never took
// goes again; a lost block reads the file again from its open, the blocks
// held read once more only to get back where it stopped. The local file is
// written only from a whole read.
TEST_F(DownloadTest, ALostOrDamagedReplyReadsTheFileAgainFromTheOpen) {
    struct Case {
        const char* what;
        std::uint8_t command;
        int lost;
        int damaged;
        bool done;
        int opens; // open requests sent
        int reads; // block reads sent
    };
    // 450 bytes: four blocks of 100, one of 50, and the empty one at the end.
    const Case cases[] = {
        {"open lost", cmd::kOpenFile, 1, 0, true, 2, 6},
        {"a block request lost", cmd::kReadFileBlock, 1, 0, true, 1, 7},
        {"close lost", cmd::kCloseFile, 1, 0, true, 1, 6},
        // The first block: the second attempt holds nothing to read again.
        {"the first block answered damaged", cmd::kReadFileBlock, 0, 1, true, 2, 7},
        {"file information answered damaged", cmd::kFileInfo, 0, 1, true, 1, 6},
        {"every block request lost", cmd::kReadFileBlock,
         kDownloadAttemptsWithoutProgress * kMaxUntakenSends, 0, false,
         kDownloadAttemptsWithoutProgress, kDownloadAttemptsWithoutProgress * kMaxUntakenSends},
    };
    for (const Case& c : cases) {
        test::FakeDisk d;
        d.files = {{"PASS_ENT.WAV", Pattern(450)}};
        d.lose[c.command] = c.lost;
        d.damage[c.command] = c.damaged;
        test::FilesHost h;
        test::CountingPauser z;
        Exchange ex(z);
        ex.SetPort(&d);
        DeviceFileList l;
        const QString target = Local("kept.wav", "kept");
        EXPECT_EQ(DownloadAudio(ex, h, "PASS_ENT.WAV", target, l), c.done) << c.what;
        EXPECT_EQ(d.Requests(cmd::kOpenFile), c.opens) << c.what;
        EXPECT_EQ(d.Requests(cmd::kReadFileBlock), c.reads) << c.what;
        EXPECT_FALSE(d.FileOpen()) << c.what;
        EXPECT_EQ(Read(target), c.done ? Pattern(450) : QByteArray("kept")) << c.what;
        EXPECT_EQ(h.messages.size(), c.done ? 0 : 1) << c.what;
        // The controller was there all along: no wait ran its limit.
        EXPECT_FALSE(ex.WentSilent()) << c.what;
    }
}

TEST_F(DownloadTest, ASaveThatFailsIsNamedAfterTheDeviceFileWasClosed) {
    const QString target = dir.filePath("no/such/folder/x.wav");
    EXPECT_FALSE(DownloadAudio(exchange, host, "PASS_ENT.WAV", target, list));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].contains(target));
    EXPECT_FALSE(disk.FileOpen());
    EXPECT_EQ(disk.Requests(cmd::kCloseFile), 1);
}

TEST_F(DownloadTest, CancelAndLostPortEndAtOnce) {
    // Cancel during the second read: the file is closed, nothing is saved.
    disk.onReceive = [&] {
        if (disk.Requests(cmd::kReadFileBlock) == 2)
            host.cancel = true;
    };
    EXPECT_FALSE(DownloadAudio(exchange, host, "PASS_ENT.WAV", Target(), list));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(Target()));
    EXPECT_FALSE(disk.FileOpen());
    EXPECT_EQ(disk.Requests(cmd::kReadFileBlock), 2);

    test::FakeDisk d;
    d.files = disk.files;
    d.onReceive = [&] {
        if (d.Requests(cmd::kReadFileBlock) == 2)
            d.lost = true;
    };
    test::FilesHost h;
    Exchange ex(pauser);
    ex.SetPort(&d);
    EXPECT_FALSE(DownloadAudio(ex, h, "PASS_ENT.WAV", Target(), list));
    EXPECT_EQ(h.messages, QStringList{Msg(kMsgPortLost)});
    EXPECT_EQ(d.Commands().back(), cmd::kReadFileBlock);
    EXPECT_FALSE(QFile::exists(Target()));
}

TEST_F(TransferTest, DeleteSendsLengthNameAndAZeroByte) {
    disk.files = {{"A.WAV", "a"}, {"B.WAV", "b"}};
    ASSERT_TRUE(DeleteAudio(exchange, host, "A.WAV", list));
    EXPECT_EQ(disk.Sent().front(), test::MakeFrame(cmd::kDeleteFile, Bytes({5}) + "A.WAV" + '\0'));
    EXPECT_EQ(list.names, QStringList{"B.WAV"});
    EXPECT_TRUE(host.messages.isEmpty());

    // An empty name: length 0 and the zero byte; the device refuses it.
    ASSERT_FALSE(DeleteAudio(exchange, host, QString(), list));
    EXPECT_EQ(disk.Sent().back(), test::MakeFrame(cmd::kDeleteFile, Bytes({0, 0})));
    EXPECT_EQ(host.messages, QStringList{Msg(kMsgDeleteFileError) + "5"});
}

TEST(LocalNameForDownload, DropsFoldersAndWhatAFileNameCannotHold) {
    const std::pair<const char*, const char*> cases[] = {
        {"PASS_ENT.WAV", "PASS_ENT.WAV"},
        {"dir/sub/A.WAV", "A.WAV"},
        {"C:\\voice\\B.WAV", "B.WAV"},
        {"a<b>c:d\"e|f?g*h.wav", "abcdefgh.wav"},
        {"tab\there\x01.wav", "tabhere.wav"},
        {"  spaced.wav  ", "spaced.wav"},
        {"trailing. . ", "trailing"},
        {"..", ""},
        {"dir/", ""},
        {"", ""},
    };
    for (const auto& [device, local] : cases)
        EXPECT_EQ(LocalNameForDownload(QString::fromUtf8(device)), QString::fromUtf8(local))
            << device;
    EXPECT_EQ(LocalNameForDownload(QString::fromUtf8("Тревога.WAV")),
              QString::fromUtf8("Тревога.WAV"));
}

} // namespace
} // namespace kavel
