// The simulated controller's disk through its file-system commands (92-97,
// 101-104), at the frame level: uploads and downloads in blocks, the disk
// figures, the listing, the status of each way to fail, and the failure
// modes a test switches on.
#include "SimTestUtil.h"

#include "link/CommandCodes.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

using test::Ask;
using test::AskPayload;
using test::Bytes;

QByteArray Pattern(int size, int seed = 1) {
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out.append(static_cast<char>((i * 31 + seed) % 256));
    return out;
}

QByteArray OpenRequest(int mode, const QByteArray& name) {
    return Bytes({mode, static_cast<int>(name.size())}) + name;
}
QByteArray WriteRequest(const QByteArray& data) {
    return Bytes({static_cast<int>(data.size())}) + data + Bytes({0});
}
QByteArray DeleteRequest(const QByteArray& name) {
    return Bytes({static_cast<int>(name.size())}) + name + Bytes({0});
}
QByteArray InfoRequest(const QByteArray& name) {
    return Bytes({static_cast<int>(name.size())}) + name;
}
QByteArray BigEndian(std::uint32_t v) {
    return Bytes({int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
}

const QByteArray kOk = Bytes({0});

class SimFiles : public ::testing::Test {
public:
    Simulator sim;
    // disk is a reference bound once into the simulator's state, so the tables of cases reset by
    // assigning a fresh state into sim.State(); replacing the simulator itself would leave this
    // reference pointing into the old one.
    SimDisk& disk = sim.State().disk;

    // Sends one command and keeps only the reply payload; the helpers below treat an empty
    // optional as a failed exchange.
    std::optional<QByteArray> Do(std::uint8_t command, const QByteArray& payload = {}) {
        return AskPayload(sim, command, payload);
    }

    // An upload as a configurator does it: create, 200-byte blocks, close.
    void Upload(const QByteArray& name, const QByteArray& data) {
        // ASSERT in a void helper returns from Upload only, so the calling test goes on after a
        // failed step.
        ASSERT_EQ(Do(cmd::kOpenFile, OpenRequest(kSimOpenWrite, name)), kOk);
        // 450 bytes go as blocks of 200, 200 and 50; a size of 0 sends no write at all, so the
        // open alone leaves an empty file.
        for (qsizetype at = 0; at < data.size(); at += 200)
            ASSERT_EQ(Do(cmd::kWriteFileBlock, WriteRequest(data.mid(at, 200))), kOk);
        ASSERT_EQ(Do(cmd::kCloseFile), kOk);
    }

    // A download: open for reading, read until a block of 0, close. The counts
    // of the blocks go to *counts.
    QByteArray Download(const QByteArray& name, std::vector<int>* counts) {
        // EXPECT rather than ASSERT because this helper returns a value, which gtest's ASSERT
        // macros cannot do.
        EXPECT_EQ(Do(cmd::kOpenFile, OpenRequest(kSimOpenRead, name)), kOk);
        QByteArray data;
        // The guard stops a simulator that never sends a count of 0 from hanging the test; 5000
        // bytes read in blocks of 7 needs 715 reads plus the final empty one.
        for (int guard = 0; guard < 10000; ++guard) {
            const std::optional<QByteArray> r = Do(cmd::kReadFileBlock, Bytes({0}));
            // A good reply has status 0 and a count byte; a status such as 1 (nothing open) or a
            // missing reply ends the download as a failure.
            if (!r || r->size() < 2 || r->at(0) != 0) {
                ADD_FAILURE() << "read failed";
                break;
            }
            // The count is read as unsigned so that counts such as 200 or 253 do not come out
            // negative from a signed char.
            const int n = static_cast<std::uint8_t>(r->at(1));
            // The reply must be exactly status, count and that many bytes, so the count cannot
            // disagree with the data sent.
            EXPECT_EQ(r->size(), 2 + n);
            // Every count is recorded, including the closing 0, so the expected lists in the tests
            // end with 0.
            counts->push_back(n);
            if (n == 0)
                break;
            data += r->mid(2);
        }
        EXPECT_EQ(Do(cmd::kCloseFile), kOk);
        return data;
    }

    // Opens the directory and reads entries until the one with an empty name; the guard of 300
    // bounds the loop if that entry never comes.
    std::vector<QByteArray> List() {
        std::vector<QByteArray> names;
        EXPECT_EQ(Do(cmd::kOpenDirectory), kOk);
        for (int guard = 0; guard < 300; ++guard) {
            const std::optional<QByteArray> r = Do(cmd::kReadDirectoryEntry);
            // Even the closing entry has three bytes (status, N and the zero byte), so anything
            // shorter is a failure.
            if (!r || r->size() < 3 || r->at(0) != 0) {
                ADD_FAILURE() << "listing failed";
                break;
            }
            // Status, N, the name and its zero byte, N counting both.
            EXPECT_EQ(r->size(), 2 + static_cast<std::uint8_t>(r->at(1)));
            EXPECT_EQ(r->back(), '\0');
            // The closing entry has its zero byte right after N, that is an empty name with N
            // equal to 1.
            if (r->at(2) == 0)
                break;
            // Drops status, N and the trailing zero: the reply for a.wav is 8 bytes and mid(2, 5)
            // keeps the five letters.
            names.push_back(r->mid(2, r->size() - 3));
        }
        return names;
    }
};

// Every size against every read block size: what is uploaded in 200-byte
// blocks comes back byte for byte, in blocks of the controller's size, and
// the sectors it takes are gone from the free count.
TEST_F(SimFiles, UploadedFilesDownloadWhole) {
    // Sizes straddle the 200-byte upload block (199, 200, 201) and the 512-byte sector (512, 513);
    // 0 checks an empty file.
    const int sizes[] = {0, 1, 199, 200, 201, 450, 512, 513, 5000};
    // 7 is small, so a file needs many reads and a short last block.
    const int blocks[] = {200, 253, 7};
    for (int block : blocks) {
        for (int size : sizes) {
            const std::string name =
                "size " + std::to_string(size) + ", block " + std::to_string(block);
            // Formatting each round empties the disk, so the free count below depends on this file
            // alone.
            ASSERT_EQ(Do(cmd::kCreateFileSystem), kOk);
            // The read block size decides each count a download returns.
            sim.State().readBlockSize = block;
            // Seeding by block size gives each round different bytes.
            const QByteArray data = Pattern(size, block);
            Upload("F.WAV", data);
            ASSERT_NE(disk.Find("F.WAV"), nullptr) << name;
            EXPECT_EQ(disk.Find("F.WAV")->data, data) << name;
            EXPECT_EQ(Do(cmd::kFileInfo, InfoRequest("F.WAV")),
                      kOk + BigEndian(static_cast<std::uint32_t>(size)))
                << name;
            // Sectors round up: 0 bytes take 0, 513 take 2, 5000 take 10.
            const std::uint32_t used = static_cast<std::uint32_t>((size + 511) / 512);
            // A formatted simulator reports 4096 sectors in all; free is 4096 minus this file's
            // sectors.
            EXPECT_EQ(Do(cmd::kFileSystemInfo), kOk + BigEndian(4096) + BigEndian(4096 - used))
                << name;

            std::vector<int> counts;
            EXPECT_EQ(Download("F.WAV", &counts), data) << name;
            std::vector<int> expected;
            // Full blocks, then the remainder, then the closing 0: 450 bytes in blocks of 200 give
            // 200, 200, 50, 0, and size 0 gives just 0.
            for (int left = size; left > 0; left -= block)
                expected.push_back(std::min(left, block));
            expected.push_back(0);
            EXPECT_EQ(counts, expected) << name;
        }
    }
}

TEST_F(SimFiles, DiskFiguresAreBigEndianSectorsThatFollowTheFiles) {
    // A total whose four bytes all differ shows the byte order in the reply: status, then total
    // and free, each most significant byte first.
    disk.SetTotalSectors(0x01020304);
    EXPECT_EQ(Do(cmd::kFileSystemInfo), Bytes({0, 1, 2, 3, 4, 1, 2, 3, 4}));
    Upload("A.WAV", Pattern(513));
    Upload("B.WAV", Pattern(512));
    Upload("EMPTY.WAV", {});
    // 513 bytes take 2 sectors, 512 take 1 and the empty file none, so the free count's last byte
    // drops from 4 to 1.
    EXPECT_EQ(Do(cmd::kFileSystemInfo), Bytes({0, 1, 2, 3, 4, 1, 2, 3, 1}));
    ASSERT_EQ(Do(cmd::kDeleteFile, DeleteRequest("A.WAV")), kOk);
    // Deleting A.WAV gives back its 2 sectors.
    EXPECT_EQ(Do(cmd::kFileSystemInfo), Bytes({0, 1, 2, 3, 4, 1, 2, 3, 3}));
    ASSERT_EQ(Do(cmd::kCreateFileSystem), kOk);
    // A format frees every sector but keeps the total that was set.
    EXPECT_EQ(Do(cmd::kFileSystemInfo), Bytes({0, 1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_TRUE(disk.Files().empty());
}

TEST_F(SimFiles, ListingKeepsCreationOrderAndEndsWithAnEmptyName) {
    // A fresh disk lists nothing but the closing entry.
    EXPECT_TRUE(List().empty());
    Upload("B.WAV", Pattern(10));
    Upload("a.wav", Pattern(10));
    Upload("C.WAV", Pattern(10));
    // Creation order, not sorted: B.WAV comes before a.wav.
    EXPECT_EQ(List(), (std::vector<QByteArray>{"B.WAV", "a.wav", "C.WAV"}));
    Upload("a.wav", Pattern(20)); // written again: keeps its place
    EXPECT_EQ(List(), (std::vector<QByteArray>{"B.WAV", "a.wav", "C.WAV"}));
    Upload("A.WAV", Pattern(10)); // letter case makes another name
    ASSERT_EQ(Do(cmd::kDeleteFile, DeleteRequest("B.WAV")), kOk);
    // The deleted entry leaves no gap and the new A.WAV goes last.
    EXPECT_EQ(List(), (std::vector<QByteArray>{"a.wav", "C.WAV", "A.WAV"}));

    // The exact entries: N counts the zero byte; past the end the empty name
    // comes again and again.
    ASSERT_EQ(Do(cmd::kOpenDirectory), kOk);
    // N is 6: five letters plus the zero byte.
    EXPECT_EQ(Do(cmd::kReadDirectoryEntry), Bytes({0, 6}) + "a.wav" + Bytes({0}));
    EXPECT_EQ(Do(cmd::kReadDirectoryEntry), Bytes({0, 6}) + "C.WAV" + Bytes({0}));
    EXPECT_EQ(Do(cmd::kReadDirectoryEntry), Bytes({0, 6}) + "A.WAV" + Bytes({0}));
    // The closing entry: N of 1 and a lone zero byte.
    EXPECT_EQ(Do(cmd::kReadDirectoryEntry), Bytes({0, 1, 0}));
    EXPECT_EQ(Do(cmd::kReadDirectoryEntry), Bytes({0, 1, 0}));
    // Opening the directory again starts over.
    ASSERT_EQ(Do(cmd::kOpenDirectory), kOk);
    EXPECT_EQ(Do(cmd::kReadDirectoryEntry), Bytes({0, 6}) + "a.wav" + Bytes({0}));
}

// A file deleted during a listing neither repeats nor hides the next one.
TEST_F(SimFiles, DeletingDuringAListingSkipsNothing) {
    for (const char* name : {"1.WAV", "2.WAV", "3.WAV"})
        Upload(name, Pattern(5));
    ASSERT_EQ(Do(cmd::kOpenDirectory), kOk);
    EXPECT_EQ(Do(cmd::kReadDirectoryEntry), Bytes({0, 6}) + "1.WAV" + Bytes({0}));
    // 1.WAV was already listed when it is deleted; the next read must give 2.WAV, neither
    // repeating it nor skipping ahead to 3.WAV.
    ASSERT_EQ(Do(cmd::kDeleteFile, DeleteRequest("1.WAV")), kOk);
    EXPECT_EQ(Do(cmd::kReadDirectoryEntry), Bytes({0, 6}) + "2.WAV" + Bytes({0}));
    EXPECT_EQ(Do(cmd::kReadDirectoryEntry), Bytes({0, 6}) + "3.WAV" + Bytes({0}));
}

// The status of each way a command fails on its own, and what stays.
TEST_F(SimFiles, EachWayToFailHasItsStatus) {
    // setUp runs on the fixture before the command; reply is the whole payload the failed command
    // must return.
    struct Case {
        const char* name;
        std::function<void(SimFiles&)> setUp;
        std::uint8_t command;
        QByteArray request;
        QByteArray reply;
    };
    // Opens A.WAV for reading; the loop puts that file on the disk before each case.
    const auto openA = [](SimFiles& t) {
        ASSERT_EQ(t.Do(cmd::kOpenFile, OpenRequest(kSimOpenRead, "A.WAV")), kOk);
    };
    const auto createC = [](SimFiles& t) {
        ASSERT_EQ(t.Do(cmd::kOpenFile, OpenRequest(kSimOpenWrite, "C.WAV")), kOk);
    };
    const auto none = [](SimFiles&) {};
    // Statuses as the cases show them: 1 for a file not open in the needed way, 2 for a missing
    // name, 4 for a name that cannot be created, 5 for a malformed request, and 6 for a directory
    // not opened; a reply with fields keeps them, zeroed.
    const std::vector<Case> cases{
        {"read with nothing open", none, cmd::kReadFileBlock, Bytes({0}), Bytes({1, 0})},
        {"read a file open for writing", createC, cmd::kReadFileBlock, Bytes({0}), Bytes({1, 0})},
        {"write with nothing open", none, cmd::kWriteFileBlock, WriteRequest("abc"), Bytes({1})},
        {"write a file open for reading", openA, cmd::kWriteFileBlock, WriteRequest("abc"),
         Bytes({1})},
        {"close with nothing open", none, cmd::kCloseFile, {}, Bytes({1})},
        {"open a missing file for reading", none, cmd::kOpenFile,
         OpenRequest(kSimOpenRead, "X.WAV"), Bytes({2})},
        {"open for reading in other letter case", none, cmd::kOpenFile,
         OpenRequest(kSimOpenRead, "a.wav"), Bytes({2})},
        {"delete a missing file", none, cmd::kDeleteFile, DeleteRequest("X.WAV"), Bytes({2})},
        {"delete the empty name", none, cmd::kDeleteFile, DeleteRequest(""), Bytes({2})},
        {"information on a missing file", none, cmd::kFileInfo, InfoRequest("X.WAV"),
         Bytes({2, 0, 0, 0, 0})},
        {"create the empty name", none, cmd::kOpenFile, OpenRequest(kSimOpenWrite, ""), Bytes({4})},
        {"create a name holding a zero byte", none, cmd::kOpenFile,
         OpenRequest(kSimOpenWrite, QByteArray("A\0B", 3)), Bytes({4})},
        {"create a name too long to list", none, cmd::kOpenFile,
         OpenRequest(kSimOpenWrite, QByteArray(253, 'N')), Bytes({4})},
        {"open in an unknown mode", none, cmd::kOpenFile, OpenRequest(2, "A.WAV"), Bytes({5})},
        {"open whose length byte is too long", none, cmd::kOpenFile,
         Bytes({kSimOpenRead, 6}) + "A.WAV", Bytes({5})},
        {"write without the byte after the data", createC, cmd::kWriteFileBlock, Bytes({3}) + "abc",
         Bytes({5})},
        {"write of an empty payload", createC, cmd::kWriteFileBlock, {}, Bytes({5})},
        {"delete without its zero byte", none, cmd::kDeleteFile, Bytes({5}) + "A.WAV" + "x",
         Bytes({5})},
        {"read asking with another byte", openA, cmd::kReadFileBlock, Bytes({1}), Bytes({5, 0})},
        {"read asking with nothing", openA, cmd::kReadFileBlock, {}, Bytes({5, 0})},
        {"format with a payload", none, cmd::kCreateFileSystem, Bytes({0}), Bytes({5})},
        {"close with a payload", openA, cmd::kCloseFile, Bytes({0}), Bytes({5})},
        {"disk information with a payload", none, cmd::kFileSystemInfo, Bytes({0}),
         Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"information with a length byte too short", none, cmd::kFileInfo, Bytes({4}) + "A.WAV",
         Bytes({5, 0, 0, 0, 0})},
        {"next entry before the directory is opened",
         none,
         cmd::kReadDirectoryEntry,
         {},
         Bytes({6, 0, 0})},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh simulator's state, so no open file or disk change leaks
        // between cases.
        Simulator fresh;
        sim.State() = fresh.State();
        // Every case sees a 300-byte A.WAV, the file openA reads.
        ASSERT_TRUE(disk.Put("A.WAV", Pattern(300)));
        c.setUp(*this);
        // The disk's files and open name are taken after setUp, so the checks below prove that the
        // failed command itself changed neither.
        const std::vector<SimFile> before = disk.Files();
        const std::optional<QByteArray> open = disk.OpenName();
        EXPECT_EQ(Do(c.command, c.request), c.reply) << c.name;
        EXPECT_EQ(disk.Files(), before) << c.name;
        EXPECT_EQ(disk.OpenName(), open) << c.name;
    }
}

TEST_F(SimFiles, AWriteThatDoesNotFitIsRefusedWhole) {
    // Two sectors give 1024 bytes.
    disk.SetTotalSectors(2);
    ASSERT_EQ(Do(cmd::kOpenFile, OpenRequest(kSimOpenWrite, "BIG.WAV")), kOk);
    const QByteArray data = Pattern(1100);
    std::vector<int> statuses;
    // 1100 bytes go as five blocks of 200 and one of 100.
    for (qsizetype at = 0; at < data.size(); at += 200)
        statuses.push_back(Do(cmd::kWriteFileBlock, WriteRequest(data.mid(at, 200)))->at(0));
    // Five blocks fill 1000 of 1024 bytes; the sixth would need a third sector.
    EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0, 0, 0, 3}));
    // The refused block adds nothing at all: the file holds the first 1000 bytes, not the 1024
    // that would fit.
    EXPECT_EQ(disk.Find("BIG.WAV")->data, data.left(1000));
    // 1000 bytes occupy both sectors, so none are free.
    EXPECT_EQ(Do(cmd::kFileSystemInfo), kOk + BigEndian(2) + BigEndian(0));
}

TEST_F(SimFiles, OneFileOpenAtATime) {
    // Opening another file closes the first and keeps what it got.
    ASSERT_EQ(Do(cmd::kOpenFile, OpenRequest(kSimOpenWrite, "C.WAV")), kOk);
    ASSERT_EQ(Do(cmd::kWriteFileBlock, WriteRequest("abc")), kOk);
    ASSERT_EQ(Do(cmd::kOpenFile, OpenRequest(kSimOpenWrite, "D.WAV")), kOk);
    ASSERT_EQ(Do(cmd::kWriteFileBlock, WriteRequest("de")), kOk);
    // C.WAV keeps its data although it was never closed with the close command.
    EXPECT_EQ(disk.Find("C.WAV")->data, "abc");
    EXPECT_EQ(disk.Find("D.WAV")->data, "de");
    EXPECT_EQ(disk.OpenName(), std::optional<QByteArray>("D.WAV"));
    // The file being written shows its size so far.
    EXPECT_EQ(Do(cmd::kFileInfo, InfoRequest("D.WAV")), kOk + BigEndian(2));

    // Creating an existing file empties it; reading starts at its beginning.
    ASSERT_EQ(Do(cmd::kOpenFile, OpenRequest(kSimOpenWrite, "C.WAV")), kOk);
    EXPECT_EQ(disk.Find("C.WAV")->data, "");
    ASSERT_EQ(Do(cmd::kOpenFile, OpenRequest(kSimOpenRead, "D.WAV")), kOk);
    // D.WAV's 2 bytes come in one block with a count of 2, then the closing count of 0.
    EXPECT_EQ(Do(cmd::kReadFileBlock, Bytes({0})), Bytes({0, 2}) + "de");
    EXPECT_EQ(Do(cmd::kReadFileBlock, Bytes({0})), Bytes({0, 0}));

    // Deleting the open file closes it.
    ASSERT_EQ(Do(cmd::kDeleteFile, DeleteRequest("D.WAV")), kOk);
    EXPECT_FALSE(disk.OpenName());
    // A read with nothing open fails with status 1 and a zero count.
    EXPECT_EQ(Do(cmd::kReadFileBlock, Bytes({0})), Bytes({1, 0}));

    // A format closes it too.
    ASSERT_EQ(Do(cmd::kOpenFile, OpenRequest(kSimOpenRead, "C.WAV")), kOk);
    ASSERT_EQ(Do(cmd::kCreateFileSystem), kOk);
    EXPECT_FALSE(disk.OpenName());
    // With nothing open, close fails with 1.
    EXPECT_EQ(Do(cmd::kCloseFile), Bytes({1}));
    // Status 6 shows that the format also drops the open directory.
    EXPECT_EQ(Do(cmd::kReadDirectoryEntry), Bytes({6, 0, 0})) << "the listing starts over";
}

// Every failure mode on every file-system command, from one good request of
// each: no reply; a forced status (the same length, zero fields, nothing
// done); a reply one byte short; a reply under another code.
TEST_F(SimFiles, FailureModesOnEveryCommand) {
    // One good request per command, with the setUp it needs and the length of the zeroed fields of
    // a failed reply.
    struct Command {
        std::uint8_t command;
        std::function<void(SimFiles&)> setUp;
        QByteArray request;
        QByteArray reply;     // the good reply
        int failedFieldBytes; // zeros after the status of a failed reply
    };
    const auto openA = [](SimFiles& t) {
        ASSERT_EQ(t.Do(cmd::kOpenFile, OpenRequest(kSimOpenRead, "A.WAV")), kOk);
    };
    const auto createC = [](SimFiles& t) {
        ASSERT_EQ(t.Do(cmd::kOpenFile, OpenRequest(kSimOpenWrite, "C.WAV")), kOk);
    };
    const auto openDir = [](SimFiles& t) { ASSERT_EQ(t.Do(cmd::kOpenDirectory), kOk); };
    const auto none = [](SimFiles&) {};
    const std::vector<Command> commands{
        {cmd::kCreateFileSystem, none, {}, kOk, 0},
        {cmd::kOpenFile, none, OpenRequest(kSimOpenRead, "A.WAV"), kOk, 0},
        {cmd::kCloseFile, openA, {}, kOk, 0},
        {cmd::kReadFileBlock, openA, Bytes({0}), Bytes({0, 200}) + Pattern(200), 1},
        {cmd::kWriteFileBlock, createC, WriteRequest("xyz"), kOk, 0},
        {cmd::kFileSystemInfo, none, {}, kOk + BigEndian(4096) + BigEndian(4095), 8},
        {cmd::kOpenDirectory, none, {}, kOk, 0},
        {cmd::kReadDirectoryEntry, openDir, {}, Bytes({0, 6}) + "A.WAV" + Bytes({0}), 2},
        {cmd::kDeleteFile, none, DeleteRequest("A.WAV"), kOk, 0},
        {cmd::kFileInfo, none, InfoRequest("A.WAV"), kOk + BigEndian(300), 4},
    };
    enum class Mode { None, NoReply, Status, Short, WrongCode };
    for (const Command& c : commands) {
        for (Mode mode : {Mode::None, Mode::NoReply, Mode::Status, Mode::Short, Mode::WrongCode}) {
            const std::string name =
                "code " + std::to_string(c.command) + ", mode " + std::to_string(int(mode));
            // State and failures are both reset, so a mode set for one round does not carry into
            // the next.
            Simulator fresh;
            sim.State() = fresh.State();
            sim.Failures() = SimFailures{};
            ASSERT_TRUE(disk.Put("A.WAV", Pattern(300)));
            c.setUp(*this);
            // Counters are reset after setUp, since setUp may send the same command (an open
            // before close, for one), and the final check wants exactly one.
            sim.ResetCounters();
            const std::vector<SimFile> filesBefore = disk.Files();
            const std::optional<QByteArray> openBefore = disk.OpenName();

            SimFailures& f = sim.Failures();
            // The good case is a single frame answering the command with its good reply.
            std::vector<Frame> expected{Frame{0, c.command, c.reply}};
            // done says whether the command takes effect: with no reply or a forced status nothing
            // happens, while a short reply or a wrong code still carries out the command, so only
            // the first two have the disk checked.
            bool done = true;
            switch (mode) {
            case Mode::None:
                break;
            case Mode::NoReply:
                f.noReplyTo = {c.command};
                expected.clear();
                done = false;
                break;
            case Mode::Status:
                f.status[c.command] = 9;
                // The forced status is followed by the command's fields, all zero.
                expected[0].payload = Bytes({9}) + QByteArray(c.failedFieldBytes, '\0');
                done = false;
                break;
            case Mode::Short:
                f.shortReplyTo = {c.command};
                // A short reply drops its last byte; a kOk reply is left empty.
                expected[0].payload.chop(1);
                break;
            case Mode::WrongCode:
                f.wrongEcho[c.command] = EchoField::Code;
                // The reply comes under the command's code with its top bit flipped.
                expected[0].command = static_cast<std::uint8_t>(c.command ^ 0x80);
                break;
            }
            EXPECT_EQ(Ask(sim, c.command, c.request), expected) << name;
            if (!done) {
                EXPECT_EQ(disk.Files(), filesBefore) << name << ": nothing done";
                EXPECT_EQ(disk.OpenName(), openBefore) << name << ": nothing done";
            }
            // In every mode the command is received exactly once; the failure lies only in the
            // reply.
            EXPECT_EQ(sim.ReceivedCount(c.command), 1) << name;
        }
    }
}

// A forced status narrowed to one name fails that file's upload only.
TEST_F(SimFiles, AStatusNarrowedToOneRequest) {
    sim.Failures().status[cmd::kOpenFile] = 7;
    // OpenRequest puts the name last, so this filter picks out only the open of BAD.WAV.
    sim.Failures().only = [](const Frame& r) { return r.payload.endsWith("BAD.WAV"); };
    EXPECT_EQ(Do(cmd::kOpenFile, OpenRequest(kSimOpenWrite, "BAD.WAV")), Bytes({7}));
    EXPECT_EQ(Do(cmd::kOpenFile, OpenRequest(kSimOpenWrite, "GOOD.WAV")), kOk);
    // The forced status creates nothing, while the other name is opened as usual.
    EXPECT_EQ(disk.Find("BAD.WAV"), nullptr);
    EXPECT_NE(disk.Find("GOOD.WAV"), nullptr);
}

} // namespace
} // namespace kavel
