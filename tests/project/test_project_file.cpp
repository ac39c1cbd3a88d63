// Project files: layout, scrambling, the checks on opening, and saves that
// never damage what is already on disk.
#include "image/Checksums.h"
#include "link/LinkFakes.h"
#include "project/Project.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <random>

#include <sys/stat.h>

namespace kavel {
namespace {

using test::RecordingHost;

// Fills every byte of the image from a Mersenne Twister seeded with 42, keeping only the low byte
// of each draw, so every call yields the same image and separate calls can be compared.
ConfigImage SampleImage() {
    ConfigImage image;
    std::mt19937 rng(42);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(rng());
    return image;
}

// Reads four bytes as a little-endian word, lowest byte first: bytes 2C 00 00 00 give 44. Each
// char is cast to uint8_t before widening so that a byte such as 0x90 does not sign-extend into
// the upper bits.
std::uint32_t WordAt(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<std::uint8_t>(b[at + i])) << (8 * i);
    return v;
}

// Inverse of WordAt: each shifted value is cut to its low byte by the char cast, so 0x12345678 is
// stored as 78 56 34 12.
void SetWord(QByteArray& b, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

// Recomputes the closing checksum, so a test can change a header field alone.
void Reseal(QByteArray& b) {
    // The last four bytes hold the checksum of everything before them. For a 2096-byte file the
    // sum covers bytes 0..2091 and is written at 2092. Callers reseal only arrays of at least four
    // bytes, since a shorter one would give a negative body.
    const auto body = b.size() - 4;
    SetWord(b, static_cast<int>(body),
            FileChecksum(reinterpret_cast<const std::uint8_t*>(b.constData()), body));
}

// A failed open is only recorded as an expectation failure. readAll then returns an empty array,
// so later comparisons fail instead of crashing.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// ASSERT_TRUE inside a void helper returns from this helper only. The calling test goes on with
// whatever the file holds at that point.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Layout checked: a 16-byte magic, seven header words at 16..43, the image from 44 stored XORed
// with the key, and a closing checksum word.
TEST(ProjectFile, LayoutAndScrambling) {
    const ConfigImage image = SampleImage();
    const QByteArray b = ProjectFileBytes(image, 0x5A);
    // 2096 = 44 header bytes + 2048 image bytes + 4 checksum bytes.
    ASSERT_EQ(b.size(), 2096);
    // The explicit length keeps the three trailing zero bytes. Without it, the literal would end
    // at its first zero.
    EXPECT_EQ(b.left(16), QByteArray("VorixDataFile\0\0\0", 16));
    // Words at 16, 20, 24, 28, 32, 36 and 40. The header test shows 16 as the header size, 20 as
    // the format word, 36 as the image length and 40 as the image offset; 24 and 32 may change
    // freely.
    const std::uint32_t header[] = {44, 1, 1, 1, 1, 2048, 44};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(WordAt(b, 16 + 4 * i), header[i]) << i;
    // An image byte 0x0F with key 0x5A is stored as 0x55.
    for (int i = 0; i < kImageSize; ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(b[44 + i]), image[i] ^ 0x5A) << i;
    // The checksum covers the header as well as the scrambled image.
    EXPECT_EQ(WordAt(b, 2092),
              FileChecksum(reinterpret_cast<const std::uint8_t*>(b.constData()), 2092));
    // Parsing with the same key undoes the XOR exactly.
    EXPECT_EQ(ParseProjectFile(b, 0x5A), image);
    // Another key unscrambles to other bytes.
    EXPECT_NE(ParseProjectFile(b, 0x5B), image);
}

// Flips each of the first 384 bits (the 44-byte header plus four image bytes) one at a time, then
// 300 positions spread over the whole file, including the checksum word. Seed 1 picks the same
// positions on every run, and every single flip must be refused.
TEST(ProjectFile, AnyFlippedBitIsRefused) {
    const QByteArray good = ProjectFileBytes(SampleImage(), kDefaultImageKey);
    std::mt19937 rng(1);
    std::vector<int> bits;
    for (int bit = 0; bit < 48 * 8; ++bit) // every bit of the header and the first image bytes
        bits.push_back(bit);
    for (int i = 0; i < 300; ++i)
        bits.push_back(static_cast<int>(rng() % (2096 * 8)));
    for (int bit : bits) {
        QByteArray bad = good;
        // bit / 8 selects the byte and bit % 8 the bit: bit 19 flips mask 0x08 of byte 2.
        bad[bit / 8] = static_cast<char>(bad[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(ParseProjectFile(bad, kDefaultImageKey)) << "bit " << bit;
    }
}

// Each case edits one field and then reseals, so a refusal can come only from the header checks,
// never from the checksum.
TEST(ProjectFile, HeaderChecksEvenWithAGoodChecksum) {
    const QByteArray good = ProjectFileBytes(SampleImage(), kDefaultImageKey);
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> change;
        bool accepted;
    } cases[] = {
        {"format word 2", [](QByteArray& b) { SetWord(b, 20, 2); }, false},
        {"header size 45", [](QByteArray& b) { SetWord(b, 16, 45); }, false},
        {"image length 2047", [](QByteArray& b) { SetWord(b, 36, 2047); }, false},
        {"other magic", [](QByteArray& b) { b[0] = 'v'; }, false},
        {"magic without terminator", [](QByteArray& b) { b[13] = 'X'; }, false},
        {"bytes after the magic's zero",
         [](QByteArray& b) {
             // Bytes 14 and 15 lie after the zero at 13. They are accepted, so the magic is
             // compared only up to its terminator.
             b[14] = 'Q';
             b[15] = 'R';
         },
         true},
        {"reserved words",
         [](QByteArray& b) {
             // The words at 24 and 32 are not checked: the file is accepted with any values there.
             SetWord(b, 24, 7);
             SetWord(b, 32, 0);
         },
         true},
        {"image offset outside", [](QByteArray& b) { SetWord(b, 40, 49); }, false},
        {"image offset huge", [](QByteArray& b) { SetWord(b, 40, 0xFFFFFFF0u); }, false},
    };
    // Each case starts from a fresh copy of the good bytes, so changes never accumulate across
    // cases.
    for (const Case& c : cases) {
        QByteArray b = good;
        c.change(b);
        Reseal(b);
        // An offset of 49 puts the image end at 2097, past the 2096-byte file. In 32-bit
        // arithmetic, 0xFFFFFFF0 + 2048 wraps to 2032, which looks inside the file, yet that case
        // must still be refused.
        EXPECT_EQ(ParseProjectFile(b, kDefaultImageKey).has_value(), c.accepted) << c.what;
    }
}

TEST(ProjectFile, LengthLimits) {
    const ConfigImage image = SampleImage();
    // Another length is accepted while the image offset points inside.
    QByteArray longer = ProjectFileBytes(image, kDefaultImageKey);
    // Inserting 500 filler bytes moves the image from 44 to 544, so the offset word is set to
    // match and the file becomes 2596 bytes long.
    longer.insert(44, QByteArray(500, '\x11'));
    SetWord(longer, 40, 544);
    Reseal(longer);
    EXPECT_EQ(ParseProjectFile(longer, kDefaultImageKey), image);

    // The image may overlap the checksum: only its end must lie inside the file.
    QByteArray tight = longer;
    // Offset 2596 - 2048 = 548 ends the image at the file's last byte, so its final four bytes are
    // the checksum word itself.
    SetWord(tight, 40, static_cast<std::uint32_t>(tight.size() - 2048));
    Reseal(tight);
    EXPECT_TRUE(ParseProjectFile(tight, kDefaultImageKey));

    // Sizes 0, 4 and 47 are all refused, even though 47 bytes still hold the whole 44-byte header.
    for (int size : {0, 4, 47}) {
        QByteArray tiny = ProjectFileBytes(image, kDefaultImageKey).left(size);
        // A zero-length array has no room for a checksum word, so only the longer cuts are
        // resealed.
        if (size >= 4)
            Reseal(tiny);
        EXPECT_FALSE(ParseProjectFile(tiny, kDefaultImageKey)) << size;
    }
    QByteArray huge = ProjectFileBytes(image, kDefaultImageKey);
    // Zero padding brings the file to exactly 25601 bytes; Reseal then overwrites its last four
    // bytes. Since 25601 is refused and 25600 accepted after the chop, the upper limit lies
    // between them.
    huge.append(QByteArray(25601 - huge.size(), '\0'));
    Reseal(huge);
    EXPECT_FALSE(ParseProjectFile(huge, kDefaultImageKey));
    huge.chop(1);
    Reseal(huge);
    EXPECT_TRUE(ParseProjectFile(huge, kDefaultImageKey));
}

// Each test gets its own temporary directory, removed with the fixture, and a RecordingHost that
// collects user messages and log lines.
class ProjectFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RecordingHost host;
    // Names may contain slashes, so nested paths that do not exist can be built.
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // NewProject fills the image (an out-parameter) and the settings. The voice table it also
    // fills is thrown away.
    static DeviceSettings Defaults(ConfigImage& image) {
        VoiceTableBlock voice{};
        DeviceSettings s;
        NewProject(image, voice, s);
        return s;
    }
};

TEST_F(ProjectFiles, SaveAndOpenGiveBackTheImage) {
    ConfigImage image{};
    DeviceSettings s = Defaults(image);
    image[2000] = 0x77; // the reserved tail travels in project files
    s.gsm.ePIN = QStringLiteral("1234");
    // A successful save shows no message.
    ASSERT_TRUE(SaveProject(Path("a.kvd"), kDefaultImageKey, s, image, host));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(host.logLines.isEmpty()); // saving logs nothing
    EXPECT_EQ(image[0], 0x55);            // saved as built

    // The saved image must be the in-memory image, byte for byte, XORed with the default key.
    const QByteArray file = ReadFile(Path("a.kvd"));
    ASSERT_EQ(file.size(), 2096);
    for (int i = 0; i < kImageSize; ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(file[44 + i]), image[i] ^ kDefaultImageKey);

    ConfigImage opened{};
    DeviceSettings shown;
    ASSERT_TRUE(OpenProject(Path("a.kvd"), kDefaultImageKey, opened, shown, host));
    EXPECT_EQ(opened, image);
    EXPECT_EQ(shown.gsm.ePIN, QStringLiteral("1234"));
    // Opening logs exactly three lines: the absolute path, the size in bytes, and the file's
    // closing.
    EXPECT_EQ(
        host.logLines,
        QStringList({QStringLiteral("Открыт файл ") + QFileInfo(Path("a.kvd")).absoluteFilePath(),
                     QStringLiteral("Размер файла 2096"), QStringLiteral("Файл закрыт")}));
}

// Byte 100 lies inside the image, so flipping its bit 4 breaks only the checksum.
TEST_F(ProjectFiles, RefusedFileChangesNothingAndSaysWhy) {
    QByteArray bytes = ProjectFileBytes(SampleImage(), kDefaultImageKey);
    bytes[100] = static_cast<char>(bytes[100] ^ 0x10);
    WriteFile(Path("bad.kvd"), bytes);
    ConfigImage image;
    image.fill(0x31);
    DeviceSettings s;
    s.gsm.ePIN = QStringLiteral("keep");
    EXPECT_FALSE(OpenProject(Path("bad.kvd"), kDefaultImageKey, image, s, host));
    // Both the image and the settings keep their old contents when a file is refused.
    EXPECT_EQ(image[5], 0x31);
    EXPECT_EQ(s.gsm.ePIN, QStringLiteral("keep"));
    EXPECT_EQ(host.messages, QStringList{kNotProjectFileMessage});
    // A refused file logs its opening and size, but no closing line.
    ASSERT_EQ(host.logLines.size(), 2);
    EXPECT_EQ(host.logLines[1], QStringLiteral("Размер файла 2096"));

    // Too large to be read at all.
    host.logLines.clear();
    // 30000 bytes is above the 25600-byte size that LengthLimits accepts, yet the size is still
    // logged.
    WriteFile(Path("big.kvd"), QByteArray(30000, 'x'));
    EXPECT_FALSE(OpenProject(Path("big.kvd"), kDefaultImageKey, image, s, host));
    // value(1) returns an empty string if the line is missing, instead of indexing out of range.
    EXPECT_EQ(host.logLines.value(1), QStringLiteral("Размер файла 30000"));
}

#ifndef _WIN32
// Only regular files are opened: an endless device is not read, and a pipe
// or a folder is refused before opening (opening a pipe waits for a writer).
TEST_F(ProjectFiles, OnlyRegularFilesOpen) {
    // mkfifo makes a named pipe. Opening it for reading would block until a writer appears, so it
    // must be refused before any open.
    const QString fifo = Path("pipe.kvd");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.kvd")));
    // /dev/zero never ends, the pipe has no writer, and the folder is not a file. For each of
    // them, one message names the path, nothing is logged, and the image keeps its 7s.
    for (const QString& path : {QStringLiteral("/dev/zero"), fifo, Path("folder.kvd")}) {
        ConfigImage image{};
        image.fill(7);
        DeviceSettings s;
        host.messages.clear();
        host.logLines.clear();
        EXPECT_FALSE(OpenProject(path, kDefaultImageKey, image, s, host)) << path.toStdString();
        ASSERT_EQ(host.messages.size(), 1) << path.toStdString();
        EXPECT_TRUE(host.messages[0].contains(path)) << host.messages[0].toStdString();
        EXPECT_TRUE(host.logLines.isEmpty());
        EXPECT_EQ(image[100], 7);
    }
}

#endif

// A file that does not exist gets a message naming it. The message is not the one for a bad
// project file, and nothing is logged.
TEST_F(ProjectFiles, MissingFileIsNamedAndLogsNothing) {
    ConfigImage image{};
    DeviceSettings s;
    EXPECT_FALSE(OpenProject(Path("none.kvd"), kDefaultImageKey, image, s, host));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].contains(Path("none.kvd")));
    EXPECT_NE(host.messages[0], kNotProjectFileMessage);
    EXPECT_TRUE(host.logLines.isEmpty());
}

// Each failing save below must leave the earlier p.kvd byte-for-byte unchanged.
TEST_F(ProjectFiles, FailedSavesLeaveTheOldFile) {
    ConfigImage image{};
    DeviceSettings s = Defaults(image);
    ASSERT_TRUE(SaveProject(Path("p.kvd"), kDefaultImageKey, s, image, host));
    const QByteArray before = ReadFile(Path("p.kvd"));

    // A number that does not convert: the message, and neither file nor image touched.
    ConfigImage imageBefore = image;
    // "1x" cannot convert to an integer. The PIN is changed too, so any partially written file
    // would show up.
    s.inputs[2].eInpRecTime = QStringLiteral("1x");
    s.gsm.ePIN = QStringLiteral("0000");
    EXPECT_FALSE(SaveProject(Path("p.kvd"), kDefaultImageKey, s, image, host));
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("'1x' is not a valid integer value")});
    EXPECT_EQ(ReadFile(Path("p.kvd")), before);
    // The in-memory image also stays as it was, so conversion fails before anything is written
    // into it.
    EXPECT_EQ(image, imageBefore);

    // A file that cannot be created: the platform's message, naming the file.
    host.messages.clear();
    // The value is made valid again, so the next failure can come only from the path.
    s.inputs[2].eInpRecTime = QStringLiteral("5");
    EXPECT_FALSE(SaveProject(Path("no/such/dir/p.kvd"), kDefaultImageKey, s, image, host));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].contains(Path("no/such/dir/p.kvd")));

    // A save over a directory of that name fails and leaves the directory.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("d.kvd")));
    host.messages.clear();
    // The save must fail rather than replace the folder, and p.kvd must still be untouched
    // afterwards.
    EXPECT_FALSE(SaveProject(Path("d.kvd"), kDefaultImageKey, s, image, host));
    EXPECT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(QFileInfo(Path("d.kvd")).isDir());
    EXPECT_EQ(ReadFile(Path("p.kvd")), before);
}

TEST_F(ProjectFiles, DefaultsSaveWithTheStartMark) {
    ConfigImage image{};
    DeviceSettings s = Defaults(image);
    ASSERT_TRUE(SaveProject(Path("d.kvd"), kDefaultImageKey, s, image, host));
    const QByteArray file = ReadFile(Path("d.kvd"));
    // Undoing the key shows that a new project's image starts with 0x55 0xAA and has 5 at byte
    // 333.
    EXPECT_EQ(static_cast<std::uint8_t>(file[44]) ^ kDefaultImageKey, 0x55);
    EXPECT_EQ(static_cast<std::uint8_t>(file[45]) ^ kDefaultImageKey, 0xAA);
    EXPECT_EQ(static_cast<std::uint8_t>(file[44 + 333]) ^ kDefaultImageKey, 5);
}

} // namespace
} // namespace kavel
