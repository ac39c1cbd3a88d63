/*
 * Builds, orders and presents the port entries. USB adapters sort first and the demo last, with
 * names compared so that embedded numbers count as numbers. Vendor, product and serial number are
 * read from Windows instance ids, and a trailing "(COMn)" is cut from friendly names. Each entry
 * becomes either one text line or a JSON object with nulls for unknown fields. The program's port
 * factory is also here: it sends "demo" to the maker it was handed and every other name to a
 * serial port.
 */
#include "PortList.h"

#include "PortFactory.h"

#include <QJsonValue>
#include <QStringList>

#include <algorithm>

namespace kavel {

namespace {

QString Hex4(quint16 id) {
    // Four lowercase hex digits, zero-padded: 0x403 gives "0403".
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

// Names with their numbers compared as numbers: ttyUSB2 before ttyUSB10.
// (QCollator does that only where Qt was built with ICU.)
int CompareNames(const QString& a, const QString& b) {
    // Walks both names at once: a digit run on both sides is compared by value, anything else one
    // character at a time ignoring case, so "ttyUSB2" against "ttyUSB10" gives -1 because 2 < 10.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const qulonglong x = a.mid(i, ei - i).toULongLong();
            const qulonglong y = b.mid(j, ej - j).toULongLong();
            if (x != y)
                return x < y ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const int c = QString::compare(a.mid(i, 1), b.mid(j, 1), Qt::CaseInsensitive);
        if (c != 0)
            return c;
        ++i;
        ++j;
    }
    // One name ran out first, so the shorter sorts first: "COM" before "COM1".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Equal in the reading above ("COM01" and "COM1", "com3" and "COM3"): a case-sensitive compare
    // still puts them in a fixed order.
    return QString::compare(a, b);
}

QJsonValue TextOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonValue IdOrNull(const std::optional<quint16>& id) {
    return id ? QJsonValue(Hex4(*id)) : QJsonValue();
}

} // namespace

PortEntry DemoPortEntry() {
    PortEntry demo;
    demo.name = QString::fromLatin1(kDemoPortName);
    demo.description = QStringLiteral("контроллер, имитируемый программой");
    demo.demo = true;
    return demo;
}

UsbInstanceIds ParseUsbInstanceId(const QString& instanceId) {
    UsbInstanceIds ids;
    // Fewer than two backslash parts, or a bus other than USB or FTDIBUS, leaves every id empty.
    const QStringList parts = instanceId.split(QLatin1Char('\\'));
    if (parts.size() < 2)
        return ids;
    const QString bus = parts[0].toUpper();
    const bool ftdi = bus == QLatin1String("FTDIBUS");
    if (bus != QLatin1String("USB") && !ftdi)
        return ids;
    // USB: "VID_0403&PID_6001[&MI_00]", the serial number the next part;
    // FTDIBUS: "VID_0403+PID_6001+<serial><channel letter>".
    const QStringList fields = parts[1].split(ftdi ? QLatin1Char('+') : QLatin1Char('&'));
    auto hexAfter = [&](const QString& prefix) -> std::optional<quint16> {
        for (const QString& f : fields) {
            // Only the prefix followed by exactly four hex characters counts: "VID_0403" gives
            // 0x0403, while "VID_04031" is skipped.
            if (!f.startsWith(prefix, Qt::CaseInsensitive) || f.size() != prefix.size() + 4)
                continue;
            bool ok = false;
            const uint value = f.mid(prefix.size()).toUInt(&ok, 16);
            if (ok)
                return static_cast<quint16>(value);
        }
        return std::nullopt;
    };
    ids.vendorId = hexAfter(QStringLiteral("VID_"));
    ids.productId = hexAfter(QStringLiteral("PID_"));
    if (ftdi) {
        // The third FTDIBUS field is the serial number plus a channel letter, and chopping it off
        // turns "A50285BIA" into "A50285BI".
        if (fields.size() >= 3 && fields[2].size() > 1)
            ids.serialNumber = fields[2].chopped(1);
    } else if (parts.size() >= 3 && !parts[2].contains(QLatin1Char('&')) &&
               !fields.last().startsWith(QLatin1String("MI_"), Qt::CaseInsensitive)) {
        // Reached only when the third part has no '&' (a number Windows made up) and the ids do
        // not end in an MI_ field (an interface of a composite device).
        ids.serialNumber = parts[2];
    }
    return ids;
}

QString WithoutPortSuffix(const QString& friendlyName, const QString& portName) {
    const QString text = friendlyName.trimmed();
    const QString suffix = QStringLiteral("(%1)").arg(portName);
    // An empty port name would match "()" and is excluded. "USB Serial Port (COM3)" with COM3
    // gives "USB Serial Port", trimmed of the space left before the parenthesis.
    if (!portName.isEmpty() && text.endsWith(suffix, Qt::CaseInsensitive))
        return text.chopped(suffix.size()).trimmed();
    return text;
}

PortFactory ProgramPortFactory(DemoPortMaker makeDemo) {
    return [makeDemo = std::move(makeDemo)](const QString& portName) {
        // With no demo maker, "demo" opens as a serial port like any other name.
        return portName == QLatin1String(kDemoPortName) && makeDemo ? makeDemo()
                                                                    : MakeSerialFramePort(portName);
    };
}

QList<PortEntry> OrderPorts(QList<PortEntry> ports) {
    // Rank 0 is USB (either id known), 1 is other serial, 2 is demo; within a rank, names go by
    // CompareNames.
    auto rank = [](const PortEntry& p) { return p.demo ? 2 : p.IsUsb() ? 0 : 1; };
    std::stable_sort(ports.begin(), ports.end(), [&](const PortEntry& a, const PortEntry& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        return CompareNames(a.name, b.name) < 0;
    });
    return ports;
}

QString PortEntryText(const PortEntry& p) {
    QStringList details;
    // Left out when it only repeats the description.
    if (!p.manufacturer.isEmpty() && p.manufacturer != p.description)
        details << p.manufacturer;
    if (p.IsUsb())
        details << QStringLiteral("USB %1:%2")
                       .arg(p.vendorId ? Hex4(*p.vendorId) : QStringLiteral("????"),
                            p.productId ? Hex4(*p.productId) : QStringLiteral("????"));
    if (!p.serialNumber.isEmpty())
        details << QStringLiteral("серийный %1").arg(p.serialNumber);
    const QString joined = details.join(QStringLiteral(", "));
    // Without a description the line is the bare name, or the name plus the details when there are
    // any.
    if (p.description.isEmpty())
        return joined.isEmpty() ? p.name : QStringLiteral("%1 — %2").arg(p.name, joined);
    if (joined.isEmpty())
        return QStringLiteral("%1 — %2").arg(p.name, p.description);
    return QStringLiteral("%1 — %2 (%3)").arg(p.name, p.description, joined);
}

QJsonObject PortEntryJson(const PortEntry& p) {
    // The usb and demo fields are always booleans; the ids are four-digit hex strings or null.
    return QJsonObject{
        {QStringLiteral("name"), p.name},
        {QStringLiteral("location"), TextOrNull(p.location)},
        {QStringLiteral("description"), TextOrNull(p.description)},
        {QStringLiteral("manufacturer"), TextOrNull(p.manufacturer)},
        {QStringLiteral("vendorId"), IdOrNull(p.vendorId)},
        {QStringLiteral("productId"), IdOrNull(p.productId)},
        {QStringLiteral("serialNumber"), TextOrNull(p.serialNumber)},
        {QStringLiteral("usb"), p.IsUsb()},
        {QStringLiteral("demo"), p.demo},
    };
}

} // namespace kavel
