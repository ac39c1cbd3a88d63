// kavelctl firmware: what it refuses before it connects, --info, and an
// update of the demo controller that its loader accepts or that stops at a
// page read back wrong.
#include "cli/CliFixture.h"

#include "firmware/FirmwareUpdate.h"
#include "image/Encoding.h"
#include "sim/DemoFramePort.h"

#include <gtest/gtest.h>

namespace kavel::cli {
namespace {

using test::Ctl;
using test::Result;

class CliFirmware : public test::CliFixture {
protected:
    void SetUp() override {
        CliFixture::SetUp();
        FirmwareFile file;
        file.text = ToCp1251(QStringLiteral("Тестовая прошивка 1.2"));
        for (int i = 0; i < 1200; ++i)
            file.image.append(static_cast<char>(i * 7));
        bytes = FirmwareFileBytes(file);
        path = Path("new.update");
        Write(path, bytes);
        memory = DemoSimulator()->State().firmware;
    }
    void TearDown() override {
        DemoSimulator()->Failures().corruptPages.clear();
        DemoSimulator()->State().firmware = memory;
    }

    QByteArray bytes;
    QString path;
    SimFirmware memory;
};

TEST_F(CliFirmware, UsageErrorsConnectToNothing) {
    const QString port = QStringLiteral("--port=/nonexistent/port");
    const struct {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{"firmware", port}, "one firmware file"},
        {{"firmware", "a.update", "b.update", port}, "one firmware file"},
        {{"firmware", "a.update"}, "--port"},
        {{"firmware", "a.update", "-o", "x", port}, "--output"},
        {{"firmware", "a.update", "--yes", port}, "--yes"},
        {{"firmware", "--info"}, "one firmware file"},
        {{"info", "--info", port}, "--info"},
    };
    for (const auto& c : cases) {
        const Result r = Ctl(c.args);
        const std::string line = c.args.join(' ').toStdString();
        EXPECT_EQ(r.status, kExitUsage) << line << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.mentions)))
            << line << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("/nonexistent"))) << line;
        EXPECT_TRUE(r.out.isEmpty()) << line;
    }
}

TEST_F(CliFirmware, InfoDescribesTheFileWithoutAPort) {
    for (const QStringList& args :
         {QStringList{"firmware", "--info", path}, QStringList{"--info", "firmware", path}}) {
        const Result r = Ctl(args);
        ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Тестовая прошивка 1.2"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("1200 байт"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Страниц памяти: 4"))) << r.out.toStdString();
    }
}

// A refused file is named with the reason, before any port is opened.
TEST_F(CliFirmware, ARefusedFileFailsBeforeConnecting) {
    bytes[300] = static_cast<char>(bytes[300] ^ 1);
    Write(path, bytes);
    for (const QStringList& args : {QStringList{"firmware", path, "--port", "/nonexistent/port"},
                                    QStringList{"firmware", "--info", path}}) {
        const Result r = Ctl(args);
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("контрольная сумма"))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("/nonexistent"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    const Result missing = Ctl({"firmware", Path("none.update"), "--port", "demo"});
    EXPECT_EQ(missing.status, kExitFailed);
    EXPECT_TRUE(missing.err.contains(Path("none.update"))) << missing.err.toStdString();
}

TEST_F(CliFirmware, TheDemoControllerTakesAnUpdateQuietly) {
    const Result r = Ctl({"firmware", path, "--port", "demo"});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(DemoSimulator()->State().firmware.result, SimUpdateResult::Accepted);
    EXPECT_EQ(DemoSimulator()->State().firmware.installed.left(1200),
              CheckFirmwareFile(bytes).file->image);
}

TEST_F(CliFirmware, APageReadBackWrongFailsNamingThePortAndThePage) {
    DemoSimulator()->Failures().corruptPages = {2};
    const int starts = DemoSimulator()->State().firmware.starts;
    const Result r = Ctl({"--port", "demo", "firmware", path, "--verbose"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("demo: ") + QString::fromUtf8(kMsgPageMismatch).arg(2)))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Открыт файл"))) << "--verbose shows the log";
    EXPECT_TRUE(r.err.contains(QStringLiteral("Файл закрыт")));
    EXPECT_EQ(DemoSimulator()->State().firmware.starts, starts) << "no start command";
}

} // namespace
} // namespace kavel::cli
