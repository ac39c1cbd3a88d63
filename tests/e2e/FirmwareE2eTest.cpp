// kavelctl firmware over a pseudo-terminal served by kavel-sim: an update
// every page of which is verified, and one that stops at a page the
// simulator keeps wrong. kavelctl's code runs in-process, through the serial
// port, with pauses that return at once: the wait before each page is read
// back gives a real controller time, which kavel-sim does not need.
#include "SimProcess.h"

#include "cli/CliFixture.h"
#include "firmware/FirmwareUpdate.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kavel {
namespace {

QString WriteFirmware(const QTemporaryDir& dir) {
    FirmwareFile file;
    for (int i = 0; i < 1800; ++i)
        file.image.append(static_cast<char>(i * 5 + 1));
    const QString path = dir.filePath(QStringLiteral("e2e.update"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(FirmwareFileBytes(file)) < 0)
        return {};
    return path;
}

TEST(KavelctlFirmware, AnUpdateOverAPseudoTerminal) {
    QTemporaryDir dir;
    const QString path = WriteFirmware(dir);
    ASSERT_FALSE(path.isEmpty());
    {
        test::SimProcess sim;
        ASSERT_FALSE(sim.Port().isEmpty());
        const cli::test::Result r = cli::test::Ctl(
            {QStringLiteral("--port"), sim.Port(), QStringLiteral("firmware"), path});
        EXPECT_EQ(r.status, cli::kExitOk) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_EQ(sim.Stop(), 0);
    }
    {
        test::SimProcess sim({QStringLiteral("--corrupt-page"), QStringLiteral("3")});
        ASSERT_FALSE(sim.Port().isEmpty());
        const cli::test::Result r = cli::test::Ctl(
            {QStringLiteral("firmware"), path, QStringLiteral("--port"), sim.Port()});
        EXPECT_EQ(r.status, cli::kExitFailed);
        EXPECT_TRUE(r.err.contains(sim.Port() + QStringLiteral(": ") +
                                   QString::fromUtf8(kMsgPageMismatch).arg(3)))
            << r.err.toStdString();
    }
}

} // namespace
} // namespace kavel
