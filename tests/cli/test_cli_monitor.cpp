// kavelctl status and clock: what is refused before the port is touched.
#include "cli/CliFixture.h"

namespace kavel::cli {
namespace {

using test::Ctl;
using test::Result;

TEST(CliMonitor, UsageErrorsSendNothing) {
    // A port that does not exist: reaching it would fail with exit 1, not 2.
    const QString port = QStringLiteral("/nonexistent/tty");
    struct Case {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{QStringLiteral("status")}, "--port"},
        {{QStringLiteral("status"), QStringLiteral("--count"), QStringLiteral("0")}, "--count"},
        {{QStringLiteral("status"), QStringLiteral("--count"), QStringLiteral("x")}, "--count"},
        {{QStringLiteral("status"), QStringLiteral("now")}, "arguments"},
        {{QStringLiteral("clock")}, "sync"},
        {{QStringLiteral("clock"), QStringLiteral("time")}, "sync"},
        {{QStringLiteral("clock"), QStringLiteral("time"), QStringLiteral("25:00")}, "25:00"},
        {{QStringLiteral("clock"), QStringLiteral("time"), QStringLiteral("99:99")}, "99:99"},
        {{QStringLiteral("clock"), QStringLiteral("date"), QStringLiteral("31.02.25")}, "31.02.25"},
        {{QStringLiteral("clock"), QStringLiteral("date"), QStringLiteral("00.01.25")}, "00.01.25"},
        {{QStringLiteral("clock"), QStringLiteral("sync"), QStringLiteral("now")}, "sync"},
        {{QStringLiteral("clock"), QStringLiteral("sync")}, "--port"},
    };
    for (const Case& c : cases) {
        QStringList args = c.args;
        if (!QString::fromLatin1(c.mentions).startsWith(QLatin1String("--port")))
            args << QStringLiteral("--port") << port;
        const Result r = Ctl(args);
        EXPECT_EQ(r.status, kExitUsage) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.mentions)))
            << args.join(' ').toStdString() << " -> " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(port)) << "the port was tried: " << r.err.toStdString();
    }
}

} // namespace
} // namespace kavel::cli
