// Why a port did not open: the words for each cause, and the causes a real
// terminal gives (taken permissions, a port another program holds, a device
// that went away).
#include "LinkFakes.h"

#include "link/Connection.h"
#include "link/PortOpenError.h"
#include "link/SerialFramePort.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace kavel {
namespace {

TEST(PortOpenError, EachCauseNamesThePortAndWhatToDo) {
    struct Case {
        const char* what;
        OpenFailureFacts facts;
        QStringList says;    // each of these is in the text
        QStringList saysNot; // and none of these
    };
    auto facts = [](PortError error, auto&&... set) {
        OpenFailureFacts f;
        f.name = QStringLiteral("ttyUSB0");
        f.path = QStringLiteral("/dev/ttyUSB0");
        f.error = error;
        f.systemText = QStringLiteral("Permission denied");
        f.group = QStringLiteral("dialout");
        (set(f), ...);
        return f;
    };
    const Case cases[] = {
        {"not ours to use",
         facts(PortError::Permission, [](OpenFailureFacts& f) { f.accessible = false; }),
         {"ttyUSB0 (/dev/ttyUSB0)", "группе dialout", "usermod -aG dialout", "войдите в систему"},
         {"занят"}},
        {"ours, yet refused: held by another program",
         facts(PortError::Permission),
         {"/dev/ttyUSB0", "занят другой программой"},
         {"группе", "usermod"}},
        {"the device file is gone",
         facts(PortError::NotFound, [](OpenFailureFacts& f) { f.exists = false; }),
         {"/dev/ttyUSB0", "нет в системе", "адаптер отключён"},
         {"группе", "занят"}},
        // A pulled adapter may still leave its node behind for a moment.
        {"the driver says the device is gone",
         facts(PortError::NotFound),
         {"/dev/ttyUSB0", "нет в системе"},
         {"занят"}},
        {"no group to name (ports that are not files)",
         facts(PortError::Permission,
               [](OpenFailureFacts& f) {
                   f.accessible = false;
                   f.group.clear();
               }),
         {"ttyUSB0", "нет прав"},
         {"группе", "usermod"}},
        {"opened but refused the line settings",
         facts(PortError::Unsupported,
               [](OpenFailureFacts& f) {
                   f.refusedSettings = true;
                   f.systemText = QStringLiteral("Inappropriate ioctl for device");
               }),
         {"/dev/ttyUSB0", "не принял настройки", "9600 бод, 8N1", "Inappropriate ioctl for device"},
         {"занят", "группе"}},
        // Nothing particular known: what was tried, and what the system said.
        {"any other error",
         facts(PortError::Resource,
               [](OpenFailureFacts& f) { f.systemText = QStringLiteral("Input/output error"); }),
         {"/dev/ttyUSB0", "не открылся для чтения и записи", "9600 бод", "Input/output error"},
         {"занят", "группе"}},
        {"the system said nothing",
         facts(PortError::Unknown, [](OpenFailureFacts& f) { f.systemText.clear(); }),
         {"/dev/ttyUSB0", "9600 бод", "система не назвала причину"},
         {}},
        {"a path is named once",
         facts(PortError::Permission,
               [](OpenFailureFacts& f) { f.name = f.path = QStringLiteral("/dev/pts/7"); }),
         {"порт /dev/pts/7 занят"},
         {"(/dev/pts/7)"}},
        {"no name at all",
         facts(PortError::NotFound, [](OpenFailureFacts& f) { f.name.clear(); }),
         {"не задано имя порта"},
         {"нет в системе"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = DescribeOpenFailure(c.facts);
        for (const QString& s : c.says)
            EXPECT_TRUE(text.contains(s)) << text.toStdString() << " lacks " << s.toStdString();
        for (const QString& s : c.saysNot)
            EXPECT_FALSE(text.contains(s)) << text.toStdString() << " has " << s.toStdString();
    }
}

TEST(PortOpenError, TheWindowsTextComesFirstAndTheCauseAfterIt) {
    const QString plain = QString::fromUtf8("Ошибка при открыти порта");
    EXPECT_EQ(OpenFailedMessage(QString()), plain);
    EXPECT_EQ(OpenFailedMessage(QStringLiteral("порт COM3 занят")),
              plain + QStringLiteral(": порт COM3 занят"));
}

#ifdef Q_OS_WIN

// Windows' own answers for ports that are not there, by a bare name and by
// the \\.\ name that COM10 and up need.
TEST(PortOpenErrorOnWindows, AMissingPortSaysItIsNotThere) {
    for (const QString& name : {QStringLiteral("COM250"), QStringLiteral("\\\\.\\COM251")}) {
        SerialFramePort port;
        EXPECT_FALSE(port.Open(name, kBaudRate));
        EXPECT_FALSE(port.IsOpen());
        const QString text = port.OpenFailure();
        EXPECT_TRUE(text.contains(name)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("нет в системе"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("группе"))) << text.toStdString();
    }
}

// What Windows answers when a port does not open, in the words the user
// reads: a refused port is held by another program (Windows opens a port
// for one at a time), never a group to join.
TEST(PortOpenErrorOnWindows, EachSystemCodeSaysItsCause) {
    const struct {
        unsigned long code;
        PortError error;
        const char* says;
    } cases[] = {
        {2 /* ERROR_FILE_NOT_FOUND */, PortError::NotFound, "нет в системе"},
        {3 /* ERROR_PATH_NOT_FOUND */, PortError::NotFound, "нет в системе"},
        {5 /* ERROR_ACCESS_DENIED */, PortError::Permission, "занят другой программой"},
        {32 /* ERROR_SHARING_VIOLATION */, PortError::Permission, "занят другой программой"},
        {170 /* ERROR_BUSY */, PortError::Permission, "занят другой программой"},
        {31 /* ERROR_GEN_FAILURE */, PortError::Resource, "не открылся"},
        {87 /* ERROR_INVALID_PARAMETER */, PortError::Unknown, "не открылся"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(PortErrorOfWindowsCode(c.code), c.error);
        const QString text = DescribeOpenFailure(
            GatherOpenFailure(QStringLiteral("COM12"), c.error, QStringLiteral("отказано")));
        EXPECT_TRUE(text.contains(QStringLiteral("COM12"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("группе"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("usermod"))) << text.toStdString();
    }
}

#endif

#ifdef Q_OS_UNIX

// A pseudo-terminal whose other end this test holds: a serial port that
// exists for as long as the test keeps it.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        path_ = QString::fromLocal8Bit(::ptsname(master_));
    }
    ~Pty() { Close(); }
    const QString& Path() const { return path_; }
    // The terminal goes away with its master end.
    void Close() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    QString path_;
};

QString OpenError(const QString& name) {
    SerialFramePort port;
    EXPECT_FALSE(port.Open(name, kBaudRate)) << name.toStdString();
    return port.OpenFailure();
}

TEST(PortOpenErrorOnATerminal, TakenPermissionsNameTheGroupToJoin) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: file permissions do not bind, so none can be taken away";
    Pty pty;
    ASSERT_FALSE(pty.Path().isEmpty());
    ASSERT_TRUE(QFile::setPermissions(pty.Path(), QFileDevice::Permissions()));
    const QString group = QFileInfo(pty.Path()).group();
    ASSERT_FALSE(group.isEmpty());

    test::RecordingHost host;
    Connection link(MakeSerialFramePort);
    EXPECT_FALSE(link.Connect(pty.Path(), host));
    ASSERT_EQ(host.messages.size(), 1);
    const QString message = host.messages.constFirst();
    EXPECT_TRUE(message.startsWith(QString::fromUtf8("Ошибка при открыти порта: ")))
        << message.toStdString();
    for (const QString& part :
         {pty.Path(), QStringLiteral("группе ") + group, QStringLiteral("usermod -aG ") + group,
          QStringLiteral("войдите в систему заново")})
        EXPECT_TRUE(message.contains(part)) << message.toStdString();
}

// Held under any name: the device path, a link to it, a link named from
// here. The lock goes by the device, so root is told too.
TEST(PortOpenErrorOnATerminal, APortHeldByAnotherProgramSaysSoWhateverItsName) {
    Pty pty;
    ASSERT_FALSE(pty.Path().isEmpty());
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyLink"));
    ASSERT_TRUE(QFile::link(pty.Path(), link));
    const QString home = QDir::currentPath();
    QDir::setCurrent(dir.path());
    SerialFramePort holder;
    ASSERT_TRUE(holder.Open(pty.Path(), kBaudRate)) << holder.OpenFailure().toStdString();
    for (const QString& name : {pty.Path(), link, QStringLiteral("./ttyLink")}) {
        const QString text = OpenError(name);
        EXPECT_TRUE(text.contains(QStringLiteral("порт %1 занят другой программой").arg(name)))
            << text.toStdString();
    }
    holder.Close();
    // Free again once the other one let go.
    SerialFramePort next;
    EXPECT_TRUE(next.Open(link, kBaudRate)) << next.OpenFailure().toStdString();
    QDir::setCurrent(home);
}

TEST(PortOpenErrorOnATerminal, AVanishedPortSaysItIsGone) {
    Pty pty;
    ASSERT_FALSE(pty.Path().isEmpty());
    const QString path = pty.Path();
    pty.Close();
    ASSERT_FALSE(QFileInfo::exists(path));
    test::RecordingHost host;
    Connection link(MakeSerialFramePort);
    EXPECT_FALSE(link.Connect(path, host));
    ASSERT_EQ(host.messages.size(), 1);
    const QString message = host.messages.constFirst();
    EXPECT_TRUE(message.startsWith(QString::fromUtf8("Ошибка при открыти порта: ")));
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("нет в системе"))) << message.toStdString();
}

#endif

} // namespace
} // namespace kavel
