#include "Terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kavel::simprogram {

namespace {

bool MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Unread bytes on the terminal beyond which nobody is reading: frames the
// controller sends on its own pile up there while no configurator has the
// port open, and a full terminal would block the simulator. A real line keeps
// nothing for a port nobody reads, so they are dropped.
constexpr int kMaxUnread = 2048;

} // namespace

void DropUnread(int slave) {
    int unread = 0;
    if (ioctl(slave, FIONREAD, &unread) == 0 && unread > kMaxUnread)
        tcflush(slave, TCIFLUSH);
}

bool Terminal::Open() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("kavel-sim: pseudo-terminal");
        return false;
    }
    const char* name = ptsname(master);
    if (!name) {
        std::perror("kavel-sim: ptsname");
        return false;
    }
    path = name;
    slaveHold = open(name, O_RDWR | O_NOCTTY);
    if (slaveHold < 0 || !MakeRaw(slaveHold) || !MakeRaw(master)) {
        std::perror("kavel-sim: raw mode");
        return false;
    }
    return true;
}

void Terminal::PrintPath() const {
    std::printf("%s\n", path.constData());
    std::fflush(stdout);
}

void Terminal::Close() {
    if (slaveHold >= 0)
        close(slaveHold);
    if (master >= 0)
        close(master);
    master = slaveHold = -1;
}

} // namespace kavel::simprogram
