#pragma once
// Why a serial port did not open, said so that the user knows what to do:
// the group to join when the device is not theirs to use, the other program
// when it is held, the cable when it has gone. The facts are gathered from
// the system once the open failed and put into words apart, so each case is
// tested without a device of its own.

#include <QString>

namespace kavel {

// What the port itself reported when it did not open, whatever the system's
// own code for it.
enum class PortError {
    None,
    NotFound,    // no such device
    Permission,  // refused: not ours to use, or held by another program
    Unsupported, // the device is not a serial port or refuses its calls
    Resource,    // the device failed (gone under the handle, I/O error)
    Unknown,
};

struct OpenFailureFacts {
    QString name; // as the user gave it: "ttyUSB0", "/dev/pts/5", "COM3"
    // The device file it stands for ("/dev/ttyUSB0"); empty where ports are
    // not files (Windows).
    QString path;
    PortError error = PortError::Unknown;
    QString systemText;     // what the system said, when it said anything
    bool exists = true;     // the device file is there
    bool accessible = true; // this user may read and write it
    QString group;          // the group owning the device file
    // It opened, but refused the line settings (9600 baud, 8N1).
    bool refusedSettings = false;
};

// The device file a port name opens: a path stays as it is, a bare name is
// looked for in /dev. Empty where ports are not files.
QString PortDevicePath(const QString& name);

// What is known about a failed open of `name` on this system, with the
// error the port reported.
OpenFailureFacts GatherOpenFailure(const QString& name, PortError error, const QString& systemText);

// The cause in words, naming the port: it follows "Ошибка при открыти порта".
QString DescribeOpenFailure(const OpenFailureFacts& facts);

#ifdef _WIN32
// What a Windows error code (GetLastError) from opening a port means.
PortError PortErrorOfWindowsCode(unsigned long code);
#endif

} // namespace kavel
