// kavelctl connecting to the demo controller over a line that damages a
// reply: what the user sees, with no wait on the wall clock for the lost one.
#include "cli/CliFixture.h"

#include "link/CommandCodes.h"

namespace kavel::cli {
namespace {

using test::Ctl;
using test::Result;

using CliLink = test::CliOnFaultyDemo;

// One bad byte on the line costs the probe one more send, not the connect.
TEST_F(CliLink, InfoSurvivesOneGarbledEcho) {
    Failures().garbleReplies = 1;
    const int probes = DemoSimulator()->ReceivedCount(cmd::kProbe);
    const Result r =
        Ctl({QStringLiteral("--port"), QStringLiteral("demo"), QStringLiteral("info")});
    EXPECT_EQ(r.status, kExitOk) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("serial: 2587\n"));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(DemoSimulator()->ReceivedCount(cmd::kProbe), probes + 2);
}

} // namespace
} // namespace kavel::cli
