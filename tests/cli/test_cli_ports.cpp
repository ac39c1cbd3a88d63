// kavelctl ports: the plain list as it always was, --long naming the adapter
// behind each port, --json one object a port; the demo controller in all.
#include "cli/CliFixture.h"

#include "link/PortFactory.h"
#include "link/PortList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace kavel::cli {
namespace {

using test::Ctl;
using test::Result;

// Drops empty pieces, so the final newline adds no empty line to the comparison.
QStringList Lines(const QString& out) {
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The plain, long and JSON listings must name the same set of ports, with demo last in the long
// and JSON forms.
TEST(CliPorts, EachFormListsTheSamePortsDemoLast) {
    const Result plain = Ctl({QStringLiteral("ports")});
    ASSERT_EQ(plain.status, kExitOk) << plain.err.toStdString();
    EXPECT_TRUE(plain.err.isEmpty());
    // Unchanged: one name a line, as the system reports them, then "demo".
    EXPECT_EQ(Lines(plain.out), ListPortNames());
    // The reference set for the long and JSON forms. It is read a second time, so the port list
    // must not change while the test runs.
    const QStringList listed = ListPortNames();
    const QSet<QString> names(listed.begin(), listed.end());

    // Options after the command or before it.
    for (const QStringList& args :
         {QStringList{"ports", "--long"}, QStringList{"--long", "ports"}}) {
        const Result longList = Ctl(args);
        ASSERT_EQ(longList.status, kExitOk) << longList.err.toStdString();
        QStringList expected;
        for (const PortEntry& p : ListPorts())
            expected << PortEntryText(p);
        EXPECT_EQ(Lines(longList.out), expected);
        // In the long form the demo entry comes last, after the system's ports.
        EXPECT_EQ(Lines(longList.out).constLast(),
                  QStringLiteral("demo — контроллер, имитируемый программой"));
        QSet<QString> longNames;
        // The port name is the first space-separated word of each long line.
        for (const QString& line : Lines(longList.out))
            longNames << line.section(QLatin1Char(' '), 0, 0);
        EXPECT_EQ(longNames, names);
    }

    const Result json = Ctl({QStringLiteral("ports"), QStringLiteral("--json")});
    ASSERT_EQ(json.status, kExitOk) << json.err.toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    ASSERT_TRUE(doc.isArray()) << error.errorString().toStdString();
    const QJsonArray ports = doc.array();
    // Counting first catches a duplicate object that the set comparison below would hide.
    ASSERT_EQ(ports.size(), names.size());
    QSet<QString> jsonNames;
    for (const QJsonValue& v : ports) {
        const QJsonObject o = v.toObject();
        // Each object carries all nine keys, the demo entry included.
        for (const char* key : {"name", "location", "description", "manufacturer", "vendorId",
                                "productId", "serialNumber", "usb", "demo"})
            EXPECT_TRUE(o.contains(QLatin1String(key))) << key;
        jsonNames << o[QStringLiteral("name")].toString();
    }
    EXPECT_EQ(jsonNames, names);
    // The JSON form also ends with the demo port, marked by its demo flag.
    const QJsonObject demo = ports.last().toObject();
    EXPECT_EQ(demo[QStringLiteral("name")].toString(), QStringLiteral("demo"));
    EXPECT_TRUE(demo[QStringLiteral("demo")].toBool());
}

// The two formats exclude each other, and the refusal prints nothing on stdout.
TEST(CliPorts, LongAndJsonTogetherAreAUsageError) {
    const Result r =
        Ctl({QStringLiteral("ports"), QStringLiteral("--long"), QStringLiteral("--json")});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("--long"))) << r.err.toStdString();
    // --long belongs to ports alone.
    const Result info = Ctl({QStringLiteral("info"), QStringLiteral("--port"),
                             QStringLiteral("demo"), QStringLiteral("--long")});
    // --long given to info is refused, not ignored.
    EXPECT_EQ(info.status, kExitUsage);
}

} // namespace
} // namespace kavel::cli
