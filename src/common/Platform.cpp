#include "Platform.h"

#include <QFile>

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
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kavel::platform {

namespace {

int Descriptor(StandardStream stream) {
    return stream == StandardStream::Out ? 1 : 2;
}

} // namespace

#ifdef Q_OS_WIN

namespace {

// The volume and the file index identify a file on Windows, as the device
// and the inode do elsewhere.
bool FileIdentity(const QString& path, BY_HANDLE_FILE_INFORMATION* info) {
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
    if (_get_osfhandle(fd) != -1)
        return Held::Open;
    const int null = _open("NUL", _O_WRONLY);
    if (null < 0)
        return Held::Unheld;
    if (null == fd)
        return Held::Closed;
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

#endif

} // namespace kavel::platform
