// One port, one program: a second open of the same device is told it is
// busy, whatever name it came by (the device path, a link to it), root or
// not; and once the first closes, the port is free again.
#include "link/PortOpenError.h"
#include "link/SerialFramePort.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace kavel {
namespace {

// A pseudo-terminal stands in for the adapter: its slave is the port.
class Pty {
public:
    Pty() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            slave_ = QString::fromLocal8Bit(::ptsname(master_));
    }
    ~Pty() {
        if (master_ >= 0)
            ::close(master_);
    }
    const QString& Slave() const { return slave_; }

private:
    int master_;
    QString slave_;
};

TEST(PortLock, ASecondOpenOfTheSameDeviceIsBusyUnderAnyName) {
    Pty pty;
    ASSERT_FALSE(pty.Slave().isEmpty());
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyLink"));
    ASSERT_TRUE(QFile::link(pty.Slave(), link));

    SerialFramePort first;
    ASSERT_TRUE(first.Open(pty.Slave(), kBaudRate)) << first.OpenFailure().toStdString();
    for (const QString& name : {link, pty.Slave()}) {
        SerialFramePort second;
        EXPECT_FALSE(second.Open(name, kBaudRate)) << name.toStdString();
        EXPECT_TRUE(second.OpenFailure().contains(QStringLiteral("занят другой программой")))
            << second.OpenFailure().toStdString();
    }
    first.Close();
    SerialFramePort again;
    EXPECT_TRUE(again.Open(link, kBaudRate)) << again.OpenFailure().toStdString();
}

} // namespace
} // namespace kavel
