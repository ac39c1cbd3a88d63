#pragma once
// The ports to offer, with what the system knows of the adapter behind each:
// its description, maker, USB vendor and product ids and serial number. USB
// adapters come first (that is what an installer plugs in), then the other
// serial ports, the demo controller last. The window's list, its refresh and
// kavelctl ports --long/--json all read the same entries.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kavel {

struct PortEntry {
    QString name;     // what opens it: "ttyUSB0", "COM3", "demo"
    QString location; // the system's path of it ("/dev/ttyUSB0"); empty for the demo
    QString description;
    QString manufacturer;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString serialNumber;
    bool demo = false;

    bool IsUsb() const { return vendorId.has_value() || productId.has_value(); }
    bool operator==(const PortEntry&) const = default;
};

// Lists the ports as they are now; the window asks again and again, tests
// give their own to make ports come and go.
using PortLister = std::function<QList<PortEntry>()>;

// The serial ports the system reports and the demo controller, in order.
QList<PortEntry> ListPorts();

// The demo controller's entry.
PortEntry DemoPortEntry();

// USB adapters first, then the other serial ports, each by name (ttyUSB2
// before ttyUSB10), the demo controller last.
QList<PortEntry> OrderPorts(QList<PortEntry> ports);

// What a Windows device instance id ("USB\VID_0403&PID_6001\A50285BI",
// "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000") tells of a USB adapter. The
// serial number is left empty where the last part is one Windows made up
// ("6&2b3c1e5a&0&2"): the adapter has none of its own.
struct UsbInstanceIds {
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString serialNumber;
};
UsbInstanceIds ParseUsbInstanceId(const QString& instanceId);

// A port's friendly name without the port it ends with: "USB Serial Port
// (COM3)" is "USB Serial Port" on the line that names COM3 already.
QString WithoutPortSuffix(const QString& friendlyName, const QString& portName);

// One line: the name, then what is known of the adapter:
// "ttyUSB0 — FT232R USB UART (FTDI, USB 0403:6001, серийный A50285BI)".
QString PortEntryText(const PortEntry& port);

// One JSON object: every field, null where the system knows nothing.
QJsonObject PortEntryJson(const PortEntry& port);

} // namespace kavel
