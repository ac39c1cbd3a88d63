// Saving into whatever the installer named: a file is replaced whole, a
// terminal or a pipe is written into as it stands and stays what it was, a
// folder, a disk device or a socket is refused, and a full disk says so.
#include "common/FullDisk.h"
#include "files/LocalFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The nodes that are no file (FIFOs, sockets, devices) are POSIX's; on
// Windows the regular file, the full disk and the names are checked.
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#endif

namespace kavel {
namespace {

#ifndef _WIN32
mode_t NodeType(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// The read end of a FIFO, open before the save starts as a reader's would
// be. What the save writes fits in the pipe's buffer (64 KiB), so the
// writer never waits for it: it is read back once the save has returned.
class FifoReader {
public:
    explicit FifoReader(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK)) {}
    ~FifoReader() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Open() const { return fd_ >= 0; }
    // Everything written so far (the writer is gone: the end follows it).
    QByteArray Take() {
        QByteArray got;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
            got.append(buf, n);
        return got;
    }

private:
    int fd_;
};
#endif

class LocalFileSave : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    // Less than a pipe holds, so a FIFO takes it whole with nobody reading.
    const QByteArray bytes = QByteArray(48 * 1024, 'r');
};

TEST_F(LocalFileSave, ARegularFileIsReplacedWhole) {
    const QString path = Path("a.kvd");
    ASSERT_FALSE(SaveFileWhole(path, "old"));
    EXPECT_FALSE(SaveFileWhole(path, bytes));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

#ifndef _WIN32
TEST_F(LocalFileSave, AFifoIsWrittenIntoAndStaysAFifo) {
    const QString fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    FifoReader reader(fifo);
    ASSERT_TRUE(reader.Open());
    const auto error = SaveFileWhole(fifo, bytes);
    EXPECT_FALSE(error) << error->toStdString();
    EXPECT_EQ(reader.Take(), bytes);
    EXPECT_EQ(NodeType(fifo), S_IFIFO);
}

// The refusals: each names the path, says why, and leaves the node as it was.
TEST_F(LocalFileSave, WhatIsNoFileIsRefusedOrFailsAndStaysAsItWas) {
    const QString fifo = Path("lonely");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("adir")));
    const QString socketPath = Path("sock");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    ASSERT_LT(encoded.size(), qsizetype(sizeof address.sun_path));
    std::copy(encoded.begin(), encoded.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const struct {
        const char* what;
        QString path;
        mode_t type; // what it must still be afterwards (0: still not there)
        QString why;
    } cases[] = {
        {"a FIFO nobody reads (not waited on)", fifo, S_IFIFO, QStringLiteral("никто не читает")},
        {"a folder", Path("adir"), S_IFDIR, QStringLiteral("папка")},
        {"a folder, written with its slash", Path("adir") + QLatin1Char('/'), S_IFDIR,
         QStringLiteral("папка")},
        {"a socket", socketPath, S_IFSOCK, QStringLiteral("сокет")},
        {"a missing folder", Path("no/such.kvd"), 0, QStringLiteral("не найдена")},
        {"the full device", QStringLiteral("/dev/full"), S_IFCHR, QStringLiteral("нет места")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto error = SaveFileWhole(c.path, bytes);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->contains(c.path)) << error->toStdString();
        EXPECT_TRUE(error->contains(c.why)) << error->toStdString();
        EXPECT_EQ(NodeType(c.path), c.type);
        // Asked before any work, the same refusal, but for what only the
        // bytes meet (a reader missing, a full device).
        if (c.type != S_IFIFO && c.type != S_IFCHR)
            EXPECT_EQ(OutputProblem(c.path), error);
        else
            EXPECT_FALSE(OutputProblem(c.path));
    }
    ::close(sock);
}

TEST_F(LocalFileSave, TheNullDeviceTakesTheBytesAndStaysADevice) {
    EXPECT_FALSE(SaveFileWhole(QStringLiteral("/dev/null"), bytes));
    EXPECT_EQ(NodeType(QStringLiteral("/dev/null")), S_IFCHR);
}
#endif

TEST_F(LocalFileSave, AFullDiskSaysSoAndKeepsTheOldFile) {
    test::FullDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    const QString path = disk.Path(QStringLiteral("keep.kvd"));
    ASSERT_TRUE(disk.Put(QStringLiteral("keep.kvd"), "old"));
    disk.Fill();
    const auto error = SaveFileWhole(path, bytes);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("на диске нет места"))) << error->toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

TEST(LocalFileNames, OneFileWhetherOrNotItExists) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const struct {
        const char* what;
        QString first, second;
        bool one;
    } cases[] = {
        {"the same name", a, a, true},
        {"with ./", a, dir.path() + QStringLiteral("/./a"), true},
        {"through ..", a, dir.path() + QStringLiteral("/sub/../a"), true},
        {"two names", a, dir.filePath(QStringLiteral("b")), false},
    };
    for (const bool exists : {false, true}) {
        if (exists) {
            ASSERT_FALSE(SaveFileWhole(a, "x"));
        }
        for (const auto& c : cases)
            EXPECT_EQ(OneFile(c.first, c.second), c.one) << c.what << (exists ? " (there)" : "");
    }
#ifndef _WIN32
    // A symbolic link (on Windows QFile::link makes a shortcut, a file of its own).
    ASSERT_TRUE(QFile::link(a, link));
    EXPECT_TRUE(OneFile(a, link));
#endif
}

} // namespace
} // namespace kavel
