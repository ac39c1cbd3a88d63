// kavelctl firmware over a pseudo-terminal served by kavel-sim: an update
// every page of which is verified, one that stops at a page the simulator
// keeps wrong, and one whose cable is pulled and that --resume completes.
// kavelctl's code runs in-process, through the serial port, with pauses that
// return at once: the wait before each page is read back gives a real
// controller time, which kavel-sim does not need.
#include "SimProcess.h"

#include "cli/CliFixture.h"
#include "firmware/FirmwareUpdate.h"
#include "link/CommandCodes.h"
#include "link/LinkFakes.h"
#include "session/DeviceSession.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <set>
#include <vector>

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

// The program's serial port, with every frame it was given to send noted.
class NotingPort final : public ForwardingFramePort {
public:
    NotingPort(std::unique_ptr<FramePort> port, std::shared_ptr<std::vector<Frame>> sent)
        : ForwardingFramePort(std::move(port)), sent_(std::move(sent)) {}
    bool Send(const Frame& frame) override {
        sent_->push_back(frame);
        return ForwardingFramePort::Send(frame);
    }

private:
    std::shared_ptr<std::vector<Frame>> sent_;
};

// kavelctl in-process as Ctl runs it, the frames it sent noted in *sent.
cli::test::Result CtlNoting(const QStringList& args, std::shared_ptr<std::vector<Frame>> sent) {
    cli::DeviceEnvironment env = cli::test::TestEnvironment();
    env.makePort = [sent](const QString& name) -> std::unique_ptr<FramePort> {
        return std::make_unique<NotingPort>(MakeFramePort(name), sent);
    };
    QString out, err;
    QTextStream o(&out), e(&err);
    const int status = cli::RunCli(QStringList{QStringLiteral("kavelctl")} + args, {o, e}, env);
    o.flush();
    e.flush();
    return {status, out, err};
}

// Body pages of the given command among the frames.
std::set<int> PagesOf(const std::vector<Frame>& frames, std::uint8_t command) {
    std::set<int> pages;
    for (const Frame& f : frames) {
        if (f.command != command)
            continue;
        const int at = command == cmd::kFirmwareWrite ? 2 : 1;
        const int page = (std::uint8_t(f.payload[at]) << 8) | std::uint8_t(f.payload[at + 1]);
        if (page != 0)
            pages.insert(page);
    }
    return pages;
}

// Another laptop's update, started on the same controller after the cut and
// killed in its page 4: its bytes stand in pages 1-4.
void WriteOtherUpdatesPages(const QString& port, int upTo) {
    cli::test::InstantPauser pauser;
    DeviceSession session(&MakeFramePort, pauser);
    test::RecordingHost host;
    ASSERT_TRUE(session.Connect(port, host));
    const Outcome end = session.Run(host, [&](Exchange& exchange, Host& h) {
        for (int page = 1; page <= upTo; ++page) {
            if (WritePage(exchange, h, page, QByteArray(kFirmwarePageData, char(0xB0 + page)),
                          kFirmwarePageData) != ExchangeEnd::Replied)
                return false;
        }
        return true;
    });
    session.Disconnect(host);
    EXPECT_EQ(end, Outcome::Done) << host.messages.join(' ').toStdString();
}

TEST(KavelctlFirmware, AnUpdateCutInPage20IsResumedThereAndAnotherFileIsRefused) {
    QFile::remove(cli::test::JournalPath());
    QTemporaryDir dir;
    FirmwareFile file;
    for (int i = 0; i < 12000; ++i)
        file.image.append(static_cast<char>(i * 11 + 7));
    const QByteArray body = FirmwareBody(file.image);
    const int pages = FirmwareBodyPages(body.size());
    ASSERT_EQ(pages, 25);
    const QString path = dir.filePath(QStringLiteral("big.update"));
    const QString other = WriteFirmware(dir);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(FirmwareFileBytes(file));
    }
    // The probe and the identification, page 0 cleared, pages 1-19 written
    // and read back, two frames into page 20.
    test::SimProcess sim({QStringLiteral("--pull-after"), QString::number(2 + 3 + 19 * 6 + 2)});
    ASSERT_FALSE(sim.Port().isEmpty());
    const QString first = sim.Port();
    auto sent = std::make_shared<std::vector<Frame>>();
    const cli::test::Result cut =
        // Pulled in the update's 20th page: no backup read before it.
        CtlNoting({QStringLiteral("firmware"), path, QStringLiteral("--port"), first,
                   QStringLiteral("--no-backup")},
                  sent);
    EXPECT_EQ(cut.status, cli::kExitFailed);
    EXPECT_EQ(cut.err.trimmed(),
              first + QStringLiteral(": ") +
                  QString::fromUtf8(kMsgUpdateStopped)
                      .arg(QString::fromUtf8(kMsgPortLost), QStringLiteral("на странице 20 из 25"),
                           QString::fromUtf8(kResumeAfterReconnect)));
    const QString second = sim.NextPort();
    ASSERT_FALSE(second.isEmpty());

    // Another file: refused before any port is opened, naming both.
    sent->clear();
    const cli::test::Result refused =
        CtlNoting({QStringLiteral("firmware"), other, QStringLiteral("--resume"),
                   QStringLiteral("--port"), second},
                  sent);
    EXPECT_EQ(refused.status, cli::kExitFailed);
    EXPECT_EQ(refused.err.trimmed(), QString::fromUtf8(kMsgResumeOtherFile).arg(path, other))
        << refused.err.toStdString();
    EXPECT_TRUE(sent->empty());

    WriteOtherUpdatesPages(second, 4);
    sent->clear();
    const cli::test::Result resumed =
        CtlNoting({QStringLiteral("--port"), second, QStringLiteral("firmware"), path,
                   QStringLiteral("--resume"), QStringLiteral("--verbose")},
                  sent);
    ASSERT_EQ(resumed.status, cli::kExitOk) << resumed.err.toStdString();
    // Every page verified before the cut was read back; the four the other
    // update overwrote were found and written again, and it says so.
    EXPECT_TRUE(resumed.err.contains(QString::fromUtf8(kLogResumeRewritten).arg(19).arg(4)))
        << resumed.err.toStdString();
    EXPECT_TRUE(resumed.err.contains(QString::fromUtf8(kLogResumeFrom).arg(20).arg(pages)))
        << resumed.err.toStdString();
    EXPECT_TRUE(resumed.err.contains(QString::fromUtf8(kLogUpdateStarted)));
    std::set<int> written{1, 2, 3, 4};
    std::set<int> read;
    for (int page = 1; page <= pages; ++page) {
        read.insert(page);
        if (page >= 20)
            written.insert(page);
    }
    EXPECT_EQ(PagesOf(*sent, cmd::kFirmwareWrite), written);
    EXPECT_EQ(PagesOf(*sent, cmd::kFirmwareRead), read);
    EXPECT_FALSE(QFile::exists(cli::test::JournalPath()));

    // The controller holds the whole body and the marker.
    cli::test::InstantPauser pauser;
    DeviceSession session(&MakeFramePort, pauser);
    test::RecordingHost host;
    ASSERT_TRUE(session.Connect(second, host));
    QByteArray held;
    const Outcome end = session.Run(host, [&](Exchange& exchange, Host& h) {
        for (int page = 1; page <= pages; ++page) {
            QByteArray data;
            if (ReadPage(exchange, h, page, &data, kFirmwarePageData) != ExchangeEnd::Replied)
                return false;
            held += data;
        }
        QByteArray marker;
        if (ReadPage(exchange, h, 0, &marker, kFirmwareMarkerSize) != ExchangeEnd::Replied)
            return false;
        const auto expected = FirmwareMarker(body.size());
        return marker == QByteArray(reinterpret_cast<const char*>(expected.data()), marker.size());
    });
    session.Disconnect(host);
    EXPECT_EQ(end, Outcome::Done) << host.messages.join(' ').toStdString();
    EXPECT_EQ(held, body + QByteArray(pages * kFirmwarePageData - body.size(), '\0'));
    EXPECT_EQ(sim.Stop(), 0);
}

} // namespace
} // namespace kavel
