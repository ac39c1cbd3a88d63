// The firmware update against the simulated controller: every page written,
// read back and verified before the marker and the start command, which the
// simulator's loader then checks; and each way the update must stop short.
// Time is injected: the pauser only records, the simulator is unpaced.
#include "firmware/FirmwareOnSim.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace kavel {
namespace {

TEST_F(FirmwareOnSim, AVerifiedUpdateStartsAndTheLoaderAcceptsIt) {
    // An earlier marker the update must clear first.
    sim->State().firmware.pages[0].fill(0x55);
    const QByteArray body = FirmwareBody(RandomImage(1000, 1));
    ASSERT_TRUE(Send(body));
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(' ').toStdString();
    EXPECT_EQ(sim->IgnoredTotal(), 0) << "every frame as the controller expects it";
    EXPECT_EQ(sim->State().firmware.result, SimUpdateResult::Accepted);
    EXPECT_EQ(sim->State().firmware.installed, body);

    // Order on the line: page 0 cleared, pages 1-3 each written then read,
    // the marker written and read back, the start command last.
    std::vector<std::pair<int, int>> steps; // command, page
    for (const Frame& f : port.sent)
        if (f.command != cmd::kFirmwareStart &&
            (steps.empty() || steps.back() != std::pair{int(f.command), PageOf(f)}))
            steps.emplace_back(f.command, PageOf(f));
    const std::vector<std::pair<int, int>> expected{{9, 0}, {9, 1},  {10, 1}, {9, 2}, {10, 2},
                                                    {9, 3}, {10, 3}, {9, 0},  {10, 0}};
    EXPECT_EQ(steps, expected);
    ASSERT_FALSE(port.sent.empty());
    EXPECT_EQ(port.sent.back(), (Frame{0, cmd::kFirmwareStart, {}}));
    EXPECT_EQ(Sent(cmd::kFirmwareWrite), 5 * 3);
    EXPECT_EQ(Sent(cmd::kFirmwareRead), 4 * 3);
    // The wait before every read reply went through the pauser.
    EXPECT_EQ(pauser.byLength[kPageReadWaitMs], 4 * 3);
    EXPECT_EQ(host.progress.back(), (std::pair{3, 3}));
    EXPECT_EQ(host.logLines.last(), QString::fromUtf8(kLogUpdateStarted));
}

// The frames of one page as they travel, page numbers high byte first.
TEST_F(FirmwareOnSim, APageGoesInThreePartsAndComesBackWhole) {
    const int page = 0x0102;
    const QByteArray data = RandomImage(512, 2);
    ASSERT_EQ(WritePage(exchange, host, page, data, 512), ExchangeEnd::Replied);
    ASSERT_EQ(port.sent.size(), 3u);
    const int lengths[] = {204, 204, 132};
    for (int part = 0; part < 3; ++part) {
        const Frame& f = port.sent[std::size_t(part)];
        EXPECT_EQ(f.payload.size(), lengths[part]);
        // Part, last-part flag, page high, page low.
        const char header[] = {char(part), char(part == 2 ? 1 : 0), 0x01, 0x02};
        EXPECT_EQ(f.payload.left(4), QByteArray(header, 4));
    }
    // 512 data bytes and 16 zeros.
    const SimPage& stored = sim->State().firmware.pages.at(page);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(stored.data()), 512), data);
    EXPECT_TRUE(std::all_of(stored.begin() + 512, stored.end(), [](auto b) { return b == 0; }));

    QByteArray back;
    ASSERT_EQ(ReadPage(exchange, host, page, &back, 512), ExchangeEnd::Replied);
    EXPECT_EQ(back, data);
    ASSERT_EQ(ReadPage(exchange, host, page, &back, 16), ExchangeEnd::Replied);
    EXPECT_EQ(back, data.left(16));
    EXPECT_EQ(port.sent.back(), (Frame{0, cmd::kFirmwareRead, QByteArray::fromHex("020102")}));
}

// Each fault stops the update at the page it hits, says so naming the page,
// and leaves no marker and no start command.
TEST_F(FirmwareOnSim, AFailedPageStopsTheUpdateBeforeTheMarker) {
    struct Case {
        const char* what;
        std::function<void(SimFailures&)> fault;
        QString message;
        int lastPageWritten; // the update goes no further
    } cases[] = {
        {"page 2 kept wrong", [](SimFailures& f) { f.corruptPages = {2}; },
         QString::fromUtf8(kMsgPageMismatch).arg(2), 2},
        // Read back like the body's pages: page 0 goes last.
        {"the marker kept wrong", [](SimFailures& f) { f.corruptPages = {0}; },
         QString::fromUtf8(kMsgPageMismatch).arg(0), 5},
        {"read replies a byte short", [](SimFailures& f) { f.shortReplyTo = {cmd::kFirmwareRead}; },
         QString::fromUtf8(kMsgPageMismatch).arg(1), 1},
        // Page 0 takes 3 commands, page 1 six: the 11th is page 2's second write part.
        {"silent from the 11th page command", [](SimFailures& f) { f.pageCommandsAnswered = 10; },
         QString::fromUtf8(kMsgPageWriteNoReply).arg(2), 2},
        {"page reads never answered", [](SimFailures& f) { f.noReplyTo = {cmd::kFirmwareRead}; },
         QString::fromUtf8(kMsgPageReadNoReply).arg(1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim = std::make_shared<Simulator>();
        RecordingPort fresh(sim);
        ASSERT_TRUE(fresh.Open(QStringLiteral("sim"), kBaudRate));
        exchange.SetPort(&fresh);
        pauser.byLength.clear();
        host.messages.clear();
        c.fault(sim->Failures());

        EXPECT_FALSE(SendFirmware(exchange, host, FirmwareBody(RandomImage(2000, 3))));
        EXPECT_EQ(host.messages, QStringList{c.message});
        EXPECT_EQ(sim->ReceivedCount(cmd::kFirmwareStart), 0);
        EXPECT_NE(sim->State().firmware.result, SimUpdateResult::Accepted);
        int last = 0;
        for (const Frame& f : fresh.sent) {
            ASSERT_NE(f.command, cmd::kFirmwareStart);
            if (f.command == cmd::kFirmwareWrite || f.command == cmd::kFirmwareRead)
                last = std::max(last, PageOf(f));
        }
        EXPECT_EQ(last, c.lastPageWritten);
        // A silent controller is waited for a bounded number of polls: the
        // limit of each attempt at the page.
        EXPECT_LE(pauser.byLength[kPollPauseMs], kStepAttempts * kPagePollLimit);
        exchange.SetPort(&port);
    }
}

TEST_F(FirmwareOnSim, AControllerThatStopsAnsweringIsWaitedForItsLimitOnce) {
    // Nothing at all after the 10th frame: page 2's second write part.
    sim->Failures().stopAfterFrames = 10;
    EXPECT_FALSE(Send(FirmwareBody(RandomImage(2000, 4))));
    // The limit holds across the re-sends, which go instead of a pause, and
    // the page is not tried again after a whole limit of silence: asking
    // again would only wait it over.
    EXPECT_EQ(pauser.byLength[kPollPauseMs], kPagePollLimit - (kMaxSends - 1));
    EXPECT_EQ(Sent(cmd::kFirmwareWrite), 3 + 3 + 1 + kMaxSends);
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8(kMsgPageWriteNoReply).arg(2)});
    ExpectNoMarker();
}

TEST_F(FirmwareOnSim, APageWhoseAnswersCameDamagedIsWrittenAgainAtOnce) {
    // Every answer to the three sends of page 2's first part comes damaged:
    // the exchange gives up as soon as the third is dropped (no poll limit
    // waited out), the page is written and read back again, and the update
    // completes and is accepted.
    host.onProgress = [&](int done) {
        if (done == 1)
            sim->Failures().garbleReplies = kMaxSends;
    };
    const QByteArray body = FirmwareBody(RandomImage(2000, 8));
    ASSERT_TRUE(Send(body));
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(' ').toStdString();
    EXPECT_EQ(sim->State().firmware.result, SimUpdateResult::Accepted);
    EXPECT_EQ(exchange.Resends(), kMaxSends - 1);
    EXPECT_LT(pauser.byLength[kPollPauseMs], 2 * kResendSilencePolls);
    // Page 2's first part went three times, then once more with its page.
    const auto page2part0 = std::count_if(port.sent.begin(), port.sent.end(), [](const Frame& f) {
        return f.command == cmd::kFirmwareWrite && PageOf(f) == 2 && f.payload[0] == 0;
    });
    EXPECT_EQ(page2part0, kMaxSends + 1);
}

TEST_F(FirmwareOnSim, ALostPortEndsAtOnce) {
    port.lostAfter = 8; // in the middle of page 1
    EXPECT_FALSE(Send(FirmwareBody(RandomImage(2000, 5))));
    // What became of the update: stopped in page 1, the old firmware kept.
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8(kMsgUpdateStopped)
                                             .arg(QString::fromUtf8(kMsgPortLost),
                                                  QStringLiteral("на странице 1 из 5"),
                                                  QString::fromUtf8(kNoResume))});
    EXPECT_EQ(port.sent.size(), 8u) << "nothing is tried after the loss";
    EXPECT_EQ(pauser.byLength[kPollPauseMs], 0) << "no waiting on a dead port";
    ExpectNoMarker();
}

TEST_F(FirmwareOnSim, ACancelEndsWithoutAMarkerOrAMessage) {
    host.onProgress = [&](int done) { host.cancel = done >= 2; };
    EXPECT_FALSE(Send(FirmwareBody(RandomImage(3000, 6))));
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(' ').toStdString();
    EXPECT_EQ(host.logLines.last(),
              QString::fromUtf8(kLogUpdateCancelled)
                  .arg(QStringLiteral("на странице 3 из 7"), QString::fromUtf8(kNoResume)));
    for (const Frame& f : port.sent)
        EXPECT_LE(PageOf(f), 2);
    ExpectNoMarker();
}

TEST_F(FirmwareOnSim, AFileIsCheckedAndLoggedAndTheUpdateClosesIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.update"));
    FirmwareFile file;
    file.image = RandomImage(1500, 7);
    QByteArray bytes = FirmwareFileBytes(file);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const std::optional<FirmwareFile> loaded = LoadFirmwareFile(path, host);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(UpdateFirmware(exchange, host, *loaded));
    EXPECT_EQ(sim->State().firmware.result, SimUpdateResult::Accepted);
    EXPECT_EQ(host.logLines.first(), QStringLiteral("Открыт файл ") + path);
    EXPECT_EQ(host.logLines.at(1), QStringLiteral("Размер файла %1").arg(bytes.size()));
    EXPECT_EQ(host.logLines.last(), QStringLiteral("Файл закрыт"));

    // One byte changed: refused with its reason, nothing sent.
    bytes[100] = static_cast<char>(bytes[100] ^ 0x40);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    port.sent.clear();
    EXPECT_FALSE(LoadFirmwareFile(path, host));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0], FirmwareProblemMessage(path, FirmwareProblem::Checksum));
}

} // namespace
} // namespace kavel
