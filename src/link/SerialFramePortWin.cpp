// The serial frame port and the port list on Windows, on the system's own
// calls: a port opened with CreateFile by its \\.\COMn name (so COM10 and up
// open too), blocking ReadFile / WriteFile bounded by COMMTIMEOUTS (the
// session runs the port on its own thread), and the list of the ports class
// from SetupAPI with what the driver knows of each adapter.
#include "SerialFramePort.h"

#include "PortFactory.h"
#include "PortList.h"
#include "PortOpenError.h"

#include <QDeadlineTimer>
#include <QSet>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they build on.
#include <cfgmgr32.h>
#include <setupapi.h>
// The ports class's GUID, defined here rather than taken from a library.
#include <initguid.h>
// After initguid.h.
#include <devguid.h>

#include <algorithm>

namespace kavel {

namespace {

// The longest a ReadFile waits for its first byte: the session polls in
// steps of 100 ms, a longer wait is made of several reads.
constexpr int kReadStepMs = 100;
constexpr DWORD kReadGapMs = 20;
// Bound for handing a frame to the driver; 263 bytes at 9600 baud take
// under 300 ms, this only guards against a wedged device.
constexpr DWORD kWriteTimeoutMs = 1000;

HANDLE Handle(void* h) {
    return static_cast<HANDLE>(h);
}

QString SystemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    QString said;
    if (n > 0 && text)
        said = QString::fromWCharArray(text, static_cast<qsizetype>(n)).trimmed();
    if (text)
        LocalFree(text);
    if (said.isEmpty())
        said = QStringLiteral("ошибка %1").arg(code);
    return said;
}

// "COM3" and "com3" open as \\.\COM3; a name given with \\.\ stays.
std::wstring DevicePath(const QString& name) {
    QString path = name;
    if (!path.startsWith(QLatin1String("\\\\.\\")) && !path.startsWith(QLatin1String("//./")))
        path = QStringLiteral("\\\\.\\") + name;
    return path.toStdWString();
}

QString Failure(const QString& name, DWORD code, bool refusedSettings) {
    OpenFailureFacts facts =
        GatherOpenFailure(name, PortErrorOfWindowsCode(code), SystemText(code));
    facts.refusedSettings = refusedSettings;
    return DescribeOpenFailure(facts);
}

} // namespace

PortError PortErrorOfWindowsCode(unsigned long code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED:
        return PortError::NotFound;
    // Windows opens a port for one program at a time: access denied means
    // another one holds it.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return PortError::Permission;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return PortError::Unsupported;
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
        return PortError::Resource;
    default:
        return PortError::Unknown;
    }
}

SerialFramePort::~SerialFramePort() {
    Close();
}

bool SerialFramePort::IsOpen() const {
    return handle_ != nullptr;
}

bool SerialFramePort::Open(const QString& portName, int baudRate) {
    Close();
    decoder_ = FrameDecoder();
    openFailure_.clear();
    lost_ = false;
    readWaitMs_ = -1;
    if (portName.isEmpty()) {
        openFailure_ = DescribeOpenFailure(OpenFailureFacts{});
        return false;
    }
    const std::wstring path = DevicePath(portName);
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        openFailure_ = Failure(portName, GetLastError(), false);
        return false;
    }
    handle_ = h;
    SetupComm(h, 4096, 4096);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    bool configured = GetCommState(h, &dcb) != 0;
    if (configured) {
        dcb.BaudRate = static_cast<DWORD>(baudRate);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        configured = SetCommState(h, &dcb) != 0 && SetReadWait(kReadStepMs);
    }
    if (!configured) {
        openFailure_ = Failure(portName, GetLastError(), true);
        Close();
        return false;
    }
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    return true;
}

bool SerialFramePort::SetReadWait(int waitMs) {
    if (waitMs == readWaitMs_)
        return true;
    // A read waits up to waitMs for bytes and returns once the line has
    // been quiet for kReadGapMs after them (the end of a frame, at 9600 baud
    // a byte takes about 1 ms); with waitMs 0 it returns at once with what
    // has come. (The "first byte ends the wait" setting, MAXDWORD MAXDWORD
    // n, waits out the whole n under Wine.)
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = waitMs > 0 ? kReadGapMs : MAXDWORD;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = waitMs > 0 ? static_cast<DWORD>(waitMs) : 0;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    if (!SetCommTimeouts(Handle(handle_), &t))
        return false;
    readWaitMs_ = waitMs;
    return true;
}

bool SerialFramePort::Close() {
    if (!handle_)
        return false;
    const bool closed = CloseHandle(Handle(handle_)) != 0;
    handle_ = nullptr;
    decoder_.Reset();
    return closed;
}

bool SerialFramePort::WriteAll(const QByteArray& bytes) {
    if (!handle_ || lost_)
        return false;
    DWORD written = 0;
    if (!WriteFile(Handle(handle_), bytes.constData(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr)) {
        lost_ = true;
        return false;
    }
    return written == static_cast<DWORD>(bytes.size());
}

bool SerialFramePort::Send(const Frame& frame) {
    return WriteAll(EncodeFrame(frame));
}

bool SerialFramePort::SendDelimiter() {
    return WriteAll(QByteArray(1, kDelimiter));
}

bool SerialFramePort::Lost() const {
    return lost_;
}

bool SerialFramePort::ReadSome(int waitMs) {
    if (!handle_ || lost_ || !SetReadWait(waitMs)) {
        return false;
    }
    char buffer[512];
    DWORD got = 0;
    if (!ReadFile(Handle(handle_), buffer, sizeof buffer, &got, nullptr)) {
        // A pulled adapter fails its reads from then on.
        lost_ = true;
        return false;
    }
    if (got > 0)
        decoder_.Feed(QByteArray(buffer, static_cast<qsizetype>(got)));
    return got > 0;
}

void SerialFramePort::DropUnfinished() {
    // What the system holds already belongs to what is given up.
    while (ReadSome(0)) {
    }
    decoder_.DropUnfinished();
}

std::optional<Frame> SerialFramePort::Receive(int waitMs) {
    if (!handle_)
        return std::nullopt;
    const QDeadlineTimer deadline(std::max(waitMs, 0));
    while (!decoder_.HasFrame()) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0) {
            // Whatever is already there still counts.
            if (!ReadSome(0))
                break;
            continue;
        }
        ReadSome(static_cast<int>(std::min<qint64>(remaining, kReadStepMs)));
        if (lost_)
            break;
    }
    return decoder_.TakeFrame();
}

namespace {

QString DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property) {
    wchar_t buffer[512] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, device, property, &type,
                                           reinterpret_cast<PBYTE>(buffer), sizeof buffer - 2,
                                           nullptr) ||
        (type != REG_SZ && type != REG_MULTI_SZ))
        return {};
    return QString::fromWCharArray(buffer).trimmed();
}

QString InstanceId(DEVINST instance) {
    wchar_t buffer[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(instance, buffer, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
        return {};
    return QString::fromWCharArray(buffer);
}

QString RegistryText(HKEY key, const wchar_t* name) {
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer - 2;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return QString::fromWCharArray(buffer).trimmed();
}

// The ports Plug and Play knows of, with their adapters' details.
void AddPlugAndPlayPorts(QList<PortEntry>& ports) {
    const HDEVINFO set =
        SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        QString name;
        const HKEY key =
            SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key != INVALID_HANDLE_VALUE) {
            name = RegistryText(key, L"PortName");
            RegCloseKey(key);
        }
        // The ports class holds printer ports too.
        if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            continue;
        PortEntry e;
        e.name = name;
        e.location = QStringLiteral("\\\\.\\") + name;
        e.description = WithoutPortSuffix(DeviceProperty(set, &device, SPDRP_FRIENDLYNAME), name);
        if (e.description.isEmpty())
            e.description = DeviceProperty(set, &device, SPDRP_DEVICEDESC);
        e.manufacturer = DeviceProperty(set, &device, SPDRP_MFG);
        UsbInstanceIds ids = ParseUsbInstanceId(InstanceId(device.DevInst));
        // A port of a composite device (a USB modem's interface) has its
        // serial number on the device above it.
        DEVINST parent = 0;
        if (ids.serialNumber.isEmpty() && CM_Get_Parent(&parent, device.DevInst, 0) == CR_SUCCESS) {
            const UsbInstanceIds up = ParseUsbInstanceId(InstanceId(parent));
            if (up.vendorId == ids.vendorId && up.productId == ids.productId)
                ids.serialNumber = up.serialNumber;
        }
        e.vendorId = ids.vendorId;
        e.productId = ids.productId;
        e.serialNumber = ids.serialNumber;
        ports.append(std::move(e));
    }
    SetupDiDestroyDeviceInfoList(set);
}

// The ports the serial drivers announced, Plug and Play or not (ports that
// are not devices of their own, such as pairs made by a driver or ports
// that a compatibility layer maps).
void AddAnnouncedPorts(QList<PortEntry>& ports) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    QSet<QString> known;
    for (const PortEntry& p : ports)
        known.insert(p.name.toUpper());
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256] = {};
        DWORD nameSize = 255;
        wchar_t data[256] = {};
        DWORD dataSize = sizeof data - 2;
        DWORD type = 0;
        if (RegEnumValueW(key, i, valueName, &nameSize, nullptr, &type,
                          reinterpret_cast<LPBYTE>(data), &dataSize) != ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        const QString name = QString::fromWCharArray(data).trimmed();
        if (name.isEmpty() || known.contains(name.toUpper()))
            continue;
        known.insert(name.toUpper());
        PortEntry e;
        e.name = name;
        e.location = QStringLiteral("\\\\.\\") + name;
        ports.append(std::move(e));
    }
    RegCloseKey(key);
}

} // namespace

QList<PortEntry> ListPorts() {
    QList<PortEntry> ports;
    AddPlugAndPlayPorts(ports);
    AddAnnouncedPorts(ports);
    ports.append(DemoPortEntry());
    return OrderPorts(std::move(ports));
}

QStringList ListPortNames() {
    QStringList names;
    for (const PortEntry& p : ListPorts())
        names.append(p.name);
    return names;
}

std::unique_ptr<FramePort> MakeSerialFramePort(const QString&) {
    return std::make_unique<SerialFramePort>();
}

} // namespace kavel
