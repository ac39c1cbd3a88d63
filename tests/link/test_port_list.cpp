// The port list's entries: what each says of its adapter, as a line and as
// JSON, and the order they come in.
#include "LinkFakes.h"

#include "link/PortList.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace kavel {
namespace {

// Builds a PortEntry from literals. The location is always "/dev/" plus the name, which is why the
// JSON case expects "/dev/ttyUSB0". Unknown text is an empty string and an unknown id is
// std::nullopt.
PortEntry Entry(const char* name, const char* description, const char* maker,
                std::optional<quint16> vid, std::optional<quint16> pid, const char* serial) {
    PortEntry p;
    p.name = QString::fromUtf8(name);
    p.location = QStringLiteral("/dev/") + p.name;
    p.description = QString::fromUtf8(description);
    p.manufacturer = QString::fromUtf8(maker);
    p.vendorId = vid;
    p.productId = pid;
    p.serialNumber = QString::fromUtf8(serial);
    return p;
}

TEST(PortEntryText, NamesWhatIsKnownOfTheAdapter) {
    struct Case {
        PortEntry port;
        const char* text;
    };
    const Case cases[] = {
        {Entry("ttyUSB0", "FT232R USB UART", "FTDI", 0x0403, 0x6001, "A50285BI"),
         "ttyUSB0 — FT232R USB UART (FTDI, USB 0403:6001, серийный A50285BI)"},
        // Ids in four hex digits, leading zeros kept.
        {Entry("ttyACM0", "", "", 0x2a, 0xb, ""), "ttyACM0 — USB 002a:000b"},
        {Entry("ttyUSB1", "USB2.0-Serial", "", 0x1a86, 0x7523, ""),
         "ttyUSB1 — USB2.0-Serial (USB 1a86:7523)"},
        // A maker that only repeats the description is said once.
        {Entry("ttyUSB2", "Prolific", "Prolific", 0x067b, 0x2303, ""),
         "ttyUSB2 — Prolific (USB 067b:2303)"},
        {Entry("ttyUSB3", "", "", 0x067b, std::nullopt, ""), "ttyUSB3 — USB 067b:????"},
        {Entry("ttyS0", "", "", std::nullopt, std::nullopt, ""), "ttyS0"},
        {Entry("COM3", "Communications Port", "(Standard port types)", std::nullopt, std::nullopt,
               ""),
         "COM3 — Communications Port ((Standard port types))"},
        {DemoPortEntry(), "demo — контроллер, имитируемый программой"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortEntryText(c.port), QString::fromUtf8(c.text));
}

// Compact output lists keys alphabetically because QJsonObject keeps its keys sorted, so the
// expected strings must follow that order rather than the order the fields are set.
TEST(PortEntryJson, EveryFieldWithNullWhereNothingIsKnown) {
    const auto json = [](const PortEntry& p) {
        return QString::fromUtf8(QJsonDocument(PortEntryJson(p)).toJson(QJsonDocument::Compact));
    };
    EXPECT_EQ(json(Entry("ttyUSB0", "FT232R USB UART", "FTDI", 0x0403, 0x6001, "A50285BI")),
              QStringLiteral("{\"demo\":false,\"description\":\"FT232R USB UART\","
                             "\"location\":\"/dev/ttyUSB0\",\"manufacturer\":\"FTDI\","
                             "\"name\":\"ttyUSB0\",\"productId\":\"6001\","
                             "\"serialNumber\":\"A50285BI\",\"usb\":true,\"vendorId\":\"0403\"}"));
    // With nothing known, every text field and both ids become JSON null rather than empty
    // strings, and "usb" is false when neither id is present.
    EXPECT_EQ(json(Entry("ttyS0", "", "", std::nullopt, std::nullopt, "")),
              QStringLiteral("{\"demo\":false,\"description\":null,\"location\":\"/dev/ttyS0\","
                             "\"manufacturer\":null,\"name\":\"ttyS0\",\"productId\":null,"
                             "\"serialNumber\":null,\"usb\":false,\"vendorId\":null}"));
    // Only the demo flag and the null location are checked for the demo entry, since it has no
    // device path.
    const QJsonObject demo = PortEntryJson(DemoPortEntry());
    EXPECT_TRUE(demo[QStringLiteral("demo")].toBool());
    EXPECT_TRUE(demo[QStringLiteral("location")].isNull());
}

// The input starts with the demo entry and interleaves plain and USB ports. The expected order
// puts USB entries first and the demo last. Numeric suffixes compare as numbers, so ttyUSB2
// precedes ttyUSB10 and ttyS2 precedes ttyS10, not in text order.
TEST(OrderPorts, UsbFirstThenOtherSerialPortsByNumberDemoLast) {
    const auto plain = [](const char* n) {
        return Entry(n, "", "", std::nullopt, std::nullopt, "");
    };
    const auto usb = [](const char* n) { return Entry(n, "", "", 0x0403, 0x6001, ""); };
    const QList<PortEntry> given{DemoPortEntry(), plain("ttyS10"), usb("ttyUSB10"),
                                 plain("ttyS2"),  usb("ttyACM0"),  usb("ttyUSB2")};
    QStringList names;
    for (const PortEntry& p : OrderPorts(given))
        names << p.name;
    EXPECT_EQ(names, (QStringList{"ttyACM0", "ttyUSB2", "ttyUSB10", "ttyS2", "ttyS10", "demo"}));
}

// The instance ids Windows gives the usual adapters, and ids that only look
// like theirs.
TEST(ParseUsbInstanceId, ReadsTheAdaptersIdsAndItsOwnSerialOnly) {
    struct Case {
        const char* id;
        std::optional<quint16> vid;
        std::optional<quint16> pid;
        const char* serial;
    };
    // A lowercase prefix still parses. A bad id, four non-hex characters or five digits, yields
    // std::nullopt for that id alone while the other still reads. The serial stays empty when the
    // last part is one the system made up or belongs to a composite device's interface.
    const Case cases[] = {
        {R"(USB\VID_0403&PID_6001\A50285BI)", 0x0403, 0x6001, "A50285BI"},
        // FTDI's own driver adds the channel letter to the serial number.
        {R"(FTDIBUS\VID_0403+PID_6001+A50285BIA\0000)", 0x0403, 0x6001, "A50285BI"},
        // No serial of its own: the last part is made up by Windows.
        {R"(USB\VID_1A86&PID_7523\5&1E3B4C9&0&3)", 0x1a86, 0x7523, ""},
        // One interface of a composite device: the serial is its parent's.
        {R"(USB\VID_2341&PID_0043&MI_00\6&2B3C1E5A&0&0000)", 0x2341, 0x0043, ""},
        {R"(usb\vid_067b&pid_2303\ABC123)", 0x067b, 0x2303, "ABC123"},
        {R"(USB\VID_ZZZZ&PID_6001\X1)", std::nullopt, 0x6001, "X1"},
        {R"(USB\VID_04031&PID_6001\X1)", std::nullopt, 0x6001, "X1"},
        {R"(ACPI\PNP0501\1)", std::nullopt, std::nullopt, ""},
        {R"(ROOT\PORTS\0000)", std::nullopt, std::nullopt, ""},
        {"", std::nullopt, std::nullopt, ""},
    };
    // Every field is compared separately, with the raw id streamed as context so a failure names
    // the case.
    for (const Case& c : cases) {
        const UsbInstanceIds ids = ParseUsbInstanceId(QString::fromLatin1(c.id));
        EXPECT_EQ(ids.vendorId, c.vid) << c.id;
        EXPECT_EQ(ids.productId, c.pid) << c.id;
        EXPECT_EQ(ids.serialNumber, QString::fromLatin1(c.serial)) << c.id;
    }
}

// COM3 against COM13 shows the suffix must name the port exactly, not merely contain it. The COM12
// case shows trailing whitespace after the suffix is trimmed too.
TEST(WithoutPortSuffix, DropsOnlyThePortItNames) {
    const struct {
        const char* friendly;
        const char* port;
        const char* expected;
    } cases[] = {
        {"USB Serial Port (COM3)", "COM3", "USB Serial Port"},
        {"Prolific USB-to-Serial Comm Port (COM12) ", "COM12", "Prolific USB-to-Serial Comm Port"},
        {"USB Serial Port (COM3)", "COM13", "USB Serial Port (COM3)"},
        {"Communications Port", "COM1", "Communications Port"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutPortSuffix(QString::fromLatin1(c.friendly), QString::fromLatin1(c.port)),
                  QString::fromLatin1(c.expected))
            << c.friendly;
}

// This runs against the real machine, so only the shape is asserted. The list is never empty,
// because the demo entry always ends it. No entry before the last is marked demo.
TEST(ListPorts, TheSystemsPortsThenTheDemo) {
    const QList<PortEntry> ports = ListPorts();
    ASSERT_FALSE(ports.isEmpty());
    EXPECT_EQ(ports.constLast(), DemoPortEntry());
    for (qsizetype i = 0; i + 1 < ports.size(); ++i)
        EXPECT_FALSE(ports[i].demo);
}

} // namespace
} // namespace kavel
