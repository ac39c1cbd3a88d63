/*
 * Implements the platform calls once for Windows and once for other systems, chosen at build time
 * by Q_OS_WIN. Two paths count as one file when the volume serial and file index (Windows) or the
 * device and inode match. A standard stream that is found closed gets the null device duplicated
 * onto its descriptor, so later opens cannot take that number. On non-Windows systems,
 * WriteIntoNode opens without blocking, then writes blocking with SIGPIPE masked, so a vanished
 * reader becomes an error message rather than the end of the program.
 */
#include "Platform.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kavel::platform {

namespace {

// Out is descriptor 1; Err, the only other value, is 2.
int Descriptor(StandardStream stream) {
    return stream == StandardStream::Out ? 1 : 2;
}

} // namespace

#ifdef Q_OS_WIN

namespace {

// The volume and the file index identify a file on Windows, as the device
// and the inode do elsewhere.
bool FileIdentity(const QString& path, BY_HANDLE_FILE_INFORMATION* info) {
    // Access 0 only queries metadata, the backup-semantics flag lets a directory open too, and the
    // share flags keep a file others hold open from failing the query.
    const HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(h, info) != 0;
    CloseHandle(h);
    return ok;
}

} // namespace

bool SameFileOnDisk(const QString& a, const QString& b) {
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    // A path that cannot be opened makes the answer false, even when both paths fail alike.
    if (!FileIdentity(a, &ia) || !FileIdentity(b, &ib))
        return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool IsTerminal(StandardStream stream) {
    return _isatty(Descriptor(stream)) != 0;
}

Held HoldStandardStream(StandardStream stream) {
    const int fd = Descriptor(stream);
    // _get_osfhandle gives -1 only for a descriptor with no handle behind it, that is, a closed
    // one.
    if (_get_osfhandle(fd) != -1)
        return Held::Open;
    const int null = _open("NUL", _O_WRONLY);
    if (null < 0)
        return Held::Unheld;
    // The open took the lowest free number, which was the closed stream's: the null device already
    // sits there and must stay open.
    if (null == fd)
        return Held::Closed;
    // The Windows _dup2 returns 0 on success, unlike the POSIX one, which returns the target
    // descriptor.
    const bool held = _dup2(null, fd) == 0;
    _close(null);
    return held ? Held::Closed : Held::Unheld;
}

void PrepareConsole() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

void WriteToStandardError(const char* text) {
    (void)_write(2, text, static_cast<unsigned>(std::strlen(text)));
}

NodeKind KindOfNode(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return NodeKind::Missing;
    if (info.isDir())
        return NodeKind::Directory;
    return info.isFile() ? NodeKind::Regular : NodeKind::Other;
}

// A short write counts as failure; Qt's error string is the reason given.
std::optional<QString> WriteIntoNode(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size())
        return file.errorString();
    return std::nullopt;
}

bool LockDevice(qintptr) {
    // A port opened with CreateFile is held exclusively already.
    return true;
}

#else

bool SameFileOnDisk(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsTerminal(StandardStream stream) {
    return ::isatty(Descriptor(stream)) == 1;
}

Held HoldStandardStream(StandardStream stream) {
    const int fd = Descriptor(stream);
    // F_GETFD fails only when the descriptor is not open.
    if (::fcntl(fd, F_GETFD) != -1)
        return Held::Open;
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0)
        return Held::Unheld;
    if (null == fd)
        return Held::Closed;
    const bool held = ::dup2(null, fd) == fd;
    ::close(null);
    return held ? Held::Closed : Held::Unheld;
}

void PrepareConsole() {}

void WriteToStandardError(const char* text) {
    (void)!::write(2, text, std::strlen(text));
}

namespace {

// Common errors get short Russian phrases like the program's other messages; any other falls back
// to the system's text in the local encoding.
QString ErrorText(int error) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case EPIPE:
        return QStringLiteral("читающий закрыл канал, не дочитав");
    case EISDIR:
        return QStringLiteral("это папка");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace

// stat follows symbolic links, so a link to a FIFO reports Fifo.
NodeKind KindOfNode(const QString& path) {
    struct stat st {};
    // A path that cannot be looked at is left to the open that follows,
    // which says why.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return NodeKind::Missing;
    if (S_ISREG(st.st_mode))
        return NodeKind::Regular;
    if (S_ISDIR(st.st_mode))
        return NodeKind::Directory;
    if (S_ISFIFO(st.st_mode))
        return NodeKind::Fifo;
    if (S_ISCHR(st.st_mode))
        return NodeKind::CharDevice;
    if (S_ISBLK(st.st_mode))
        return NodeKind::BlockDevice;
    if (S_ISSOCK(st.st_mode))
        return NodeKind::Socket;
    return NodeKind::Other;
}

std::optional<QString> WriteIntoNode(const QString& path, const QByteArray& bytes) {
    // Not blocking on the open: a FIFO with no reader would wait for ever.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A non-blocking write-only open of a FIFO with no reader fails with ENXIO; the kind check
        // tells that from a device node giving the same error.
        if (errno == ENXIO && KindOfNode(path) == NodeKind::Fifo)
            return QStringLiteral("из этого канала (FIFO) никто не читает");
        return ErrorText(errno);
    }
    // Blocking from here: a slow reader is waited for.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A reader that goes away must fail the write, not end the program.
    sigset_t pipe{};
    sigset_t old{};
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Blocking SIGPIPE in this thread turns a write to a closed pipe into EPIPE; the previous mask
    // is put back before returning.
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    int error = 0;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 made no progress: counted as EIO so the loop cannot spin for
        // ever.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    // A close failure is reported only when every write succeeded; EINTR from close is not taken
    // as failure.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    // The blocked SIGPIPE stays pending; taking it with a zero timeout keeps it from being
    // delivered, and ending the program, once the old mask returns.
    if (error == EPIPE) {
        const timespec none{};
        sigtimedwait(&pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (error != 0)
        return ErrorText(error);
    return std::nullopt;
}

bool LockDevice(qintptr handle) {
    // LOCK_NB makes a held lock fail at once instead of waiting for its holder.
    if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0)
        return true;
    // Only another holder counts; a system without such locks is no reason
    // to refuse the port.
    return errno != EWOULDBLOCK;
}

#endif

} // namespace kavel::platform
