// The project's way to and from the controller: every byte of the image
// sections and voice parts, the echoes each step checks, and what a failed
// transfer leaves behind.
#include "image/Checksums.h"
#include "link/CommandCodes.h"
#include "link/LinkFakes.h"
#include "project/Transfer.h"
#include "sim/LineTime.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace kavel {
namespace {

using test::CountingPauser;
using test::RecordingHost;
using test::ScriptedPort;

// Ways FakeController can misbehave; None answers normally.
enum class Fault { None, NoReply, LostOnce, Damaged, OtherSection, OtherItem, Short, PortLost };

// A controller that keeps an image and a voice block, and misbehaves once
// on the n-th request of one command (NoReply: from the n-th request of that
// command on, so asking again does not help).
struct FakeController {
    ConfigImage image{};
    VoiceTableBlock voice{};
    // Every request except identify queries, in arrival order.
    std::vector<Frame> requests;
    std::uint8_t faultCommand = 0;
    // Counted per command, so faultOn = 3 means the third request of faultCommand.
    int faultOn = 0; // 1: the first request of that command
    // LostOnce: this many requests from faultOn on go unanswered; Damaged:
    // their answers are dropped damaged on the line.
    int lostTimes = 1;
    Fault fault = Fault::None;
    // Needed for Damaged (counted in port->drops) and PortLost (sets port->lost). SetUp points it
    // at the fixture's port.
    ScriptedPort* port = nullptr;

    std::optional<Frame> Respond(const Frame& r) {
        // A question whether it is there, after sends it did not answer:
        // this controller answers only what it was asked to fail on.
        if (r.command == cmd::kIdentify)
            return std::nullopt;
        // n counts requests of this command, including this one.
        requests.push_back(r);
        const int n =
            static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                           [&](const Frame& f) { return f.command == r.command; }));
        // Non-None faults always hit on n == faultOn. NoReply also hits on every later request.
        // LostOnce and Damaged hit on the lostTimes requests from faultOn on: with faultOn 3 and
        // lostTimes 3, on requests 3, 4 and 5. Any other fault hits on faultOn only.
        const bool hit = r.command == faultCommand &&
                         (n == faultOn || (fault == Fault::NoReply && n > faultOn) ||
                          ((fault == Fault::LostOnce || fault == Fault::Damaged) && n > faultOn &&
                           n < faultOn + lostTimes));
        const Fault f = hit ? fault : Fault::None;
        if (f == Fault::Damaged)
            ++port->drops;
        if (f == Fault::NoReply || f == Fault::LostOnce || f == Fault::Damaged)
            return std::nullopt;
        if (f == Fault::PortLost) {
            port->lost = true;
            return std::nullopt;
        }
        // Byte 0 is the section or voice part number, and byte 1 the item.
        const auto section = static_cast<std::uint8_t>(r.payload.at(0));
        const auto item = static_cast<std::uint8_t>(r.payload.at(1));
        // Voice commands echo only the part byte; section commands echo both the section and the
        // item.
        QByteArray reply = r.payload.left(
            r.command == cmd::kReadVoicePart || r.command == cmd::kWriteVoicePart ? 1 : 2);
        if (r.command == cmd::kReadSection) {
            // A section read returns itemSize bytes starting at first + item * itemSize.
            const TransferSection& s = kTransferSections.at(section);
            reply.append(reinterpret_cast<const char*>(image.data()) + s.first + item * s.itemSize,
                         s.itemSize);
        } else if (r.command == cmd::kReadVoicePart) {
            // Voice parts are numbered from 1, hence section - 1.
            const VoicePart& p = kVoiceParts.at(section - 1);
            reply.append(reinterpret_cast<const char*>(voice.data()) + p.first, p.size);
        } else if (r.command == cmd::kWriteSection && section < 11) {
            const TransferSection& s = kTransferSections.at(section);
            std::copy_n(r.payload.constData() + 2, s.itemSize,
                        image.begin() + s.first + item * s.itemSize);
        } else if (r.command == cmd::kWriteVoicePart && section < 4) {
            const VoicePart& p = kVoiceParts.at(section - 1);
            std::copy_n(r.payload.constData() + 1, p.size, voice.begin() + p.first);
        }
        // The corruptions are applied after the data is built, so only the echo or the length is
        // wrong.
        if (f == Fault::OtherSection)
            reply[0] = static_cast<char>(reply[0] + 1);
        if (f == Fault::OtherItem)
            reply[1] = static_cast<char>(reply[1] + 1);
        if (f == Fault::Short)
            reply.chop(1);
        return Frame{0, r.command, reply};
    }
};

class Transfer : public ::testing::Test {
protected:
    // Tests that loop over cases call SetUp again. That restores the seed-5 controller data and
    // the 0xEE and 0xDD fills, but not requests, faults, port.lost or the exchange's resend
    // setting and count; the loops reset those themselves.
    void SetUp() override {
        port.Open(QStringLiteral("fake"), kBaudRate);
        controller.port = &port;
        // The lambda captures this, so each request the port gets is answered by this fixture's
        // controller.
        port.respond = [this](const Frame& r) { return controller.Respond(r); };
        exchange.SetPort(&port);
        std::mt19937 rng(5);
        for (auto& b : controller.image)
            b = static_cast<std::uint8_t>(rng());
        for (auto& b : controller.voice)
            b = static_cast<std::uint8_t>(rng());
        image.fill(0xEE);
        voice.fill(0xDD);
    }

    ScriptedPort port;
    CountingPauser pauser;
    RecordingHost host;
    // Members are built in declaration order, so pauser exists before exchange takes it.
    Exchange exchange{pauser};
    FakeController controller;
    ConfigImage image{};
    VoiceTableBlock voice{};
};

TEST_F(Transfer, ReadCarriesEveryByteOfTheSectionsAndParts) {
    ASSERT_TRUE(ReadProjectFromDevice(exchange, host, image, voice));
    EXPECT_TRUE(host.messages.isEmpty());
    for (int b = 0; b < kImageSize; ++b)
        ASSERT_EQ(image[b], b < kImageDeviceBytes ? controller.image[b] : 0xEE) << "image " << b;
    for (int b = 0; b < kVoiceBlockSize; ++b)
        ASSERT_EQ(voice[b], b < kVoiceUsedBytes ? controller.voice[b] : 0xDD) << "voice " << b;
    // Exactly one request per step, so no request is sent twice when nothing fails.
    ASSERT_EQ(controller.requests.size(), std::size_t(kProjectTransferSteps));
    // Items are named only in sections of more than one item.
    EXPECT_EQ(controller.requests[2].payload, QByteArray("\x02\x00", 2));
    EXPECT_EQ(controller.requests[5].payload, QByteArray("\x02\x03", 2));
    EXPECT_EQ(controller.requests[1].payload, QByteArray("\x01\x00", 2));
    EXPECT_EQ(controller.requests[49].payload, QByteArray("\x01\x00", 2));
    // The 50th request is the first voice part read, so the 49 requests before it are all section
    // reads.
    EXPECT_EQ(controller.requests[49].command, cmd::kReadVoicePart);
}

TEST_F(Transfer, FailedReadsChangeNothing) {
    struct Case {
        const char* what;
        std::uint8_t command;
        int on;
        Fault fault;
        QString message;
    } cases[] = {
        {"section 2 item 3 echoes item 4", cmd::kReadSection, 6, Fault::OtherItem,
         kMsgReadBlockFailed},
        {"section 5 echoes section 6", cmd::kReadSection, 16, Fault::OtherSection,
         kMsgReadBlockFailed},
        {"no reply to section 10 item 6", cmd::kReadSection, 48, Fault::NoReply,
         kMsgReadBlockFailed},
        {"section 7 item 0 one byte short", cmd::kReadSection, 28, Fault::Short,
         kMsgReadBlockFailed},
        {"voice part 3 echoes part 4", cmd::kReadVoicePart, 3, Fault::OtherSection,
         kMsgReadBlockFailed},
        {"voice part 4 empty", cmd::kReadVoicePart, 4, Fault::Short, kMsgReadBlockFailed},
        {"port lost on section 1", cmd::kReadSection, 2, Fault::PortLost,
         QString::fromUtf8(kMsgPortLost)},
    };
    for (const Case& c : cases) {
        // The result is all-or-nothing. Even a failure at the last voice part leaves image and
        // voice holding only their fills.
        SetUp();
        controller.requests.clear();
        controller.faultCommand = c.command;
        controller.faultOn = c.on;
        controller.fault = c.fault;
        // The PortLost case leaves the port marked as lost, so the next case must clear it.
        port.lost = false;
        host.messages.clear();
        EXPECT_FALSE(ReadProjectFromDevice(exchange, host, image, voice)) << c.what;
        EXPECT_EQ(host.messages, QStringList{c.message}) << c.what;
        EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](auto b) { return b == 0xEE; }))
            << c.what;
        EXPECT_TRUE(std::all_of(voice.begin(), voice.end(), [](auto b) { return b == 0xDD; }))
            << c.what;
    }
}

// The third request of each command goes unanswered once. It is resent a single time and the
// transfer finishes without a message.
TEST_F(Transfer, ALostReplyIsAskedForAgainAndTheTransferCompletes) {
    for (const std::uint8_t command :
         {cmd::kReadSection, cmd::kReadVoicePart, cmd::kWriteSection, cmd::kWriteVoicePart}) {
        SetUp();
        controller.requests.clear();
        controller.faultCommand = command;
        controller.faultOn = 3;
        controller.fault = Fault::LostOnce;
        host.messages.clear();
        // Taken before each run, because SetUp keeps the same exchange and its resend count keeps
        // growing.
        const int resendsBefore = exchange.Resends();
        const bool read = command == cmd::kReadSection || command == cmd::kReadVoicePart;
        EXPECT_TRUE(read ? ReadProjectFromDevice(exchange, host, image, voice)
                         : WriteProjectToDevice(exchange, host, image, voice))
            << int(command);
        EXPECT_TRUE(host.messages.isEmpty()) << int(command);
        EXPECT_EQ(exchange.Resends(), resendsBefore + 1) << int(command);
    }
}

TEST_F(Transfer, AStepWhoseSendsAllWentUnansweredIsRunAgain) {
    // Three sends make one exchange; a step whose exchange got no usable
    // reply is run again as a whole, at most kStepAttempts times, and never
    // when re-sending is off (the original protocol's single try). A step
    // whose controller stayed silent for the whole limit is not: asking
    // again would wait the limit over.
    struct Case {
        const char* what;
        std::uint8_t command;
        Fault fault;
        int lost;
        bool resend;
        bool done;
        int requests; // of that command in all
    } cases[] = {
        {"a section read answered damaged three times", cmd::kReadSection, Fault::Damaged, 3, true,
         true, 49 + 3},
        {"a voice part write answered damaged five times", cmd::kWriteVoicePart, Fault::Damaged, 5,
         true, true, 4 + 5},
        {"damaged in every send of every attempt", cmd::kReadVoicePart, Fault::Damaged,
         3 * kMaxSends, true, false, 1 + 3 * kMaxSends},
        {"silent to three sends: not run again", cmd::kReadSection, Fault::LostOnce, 3, true, false,
         1 + kMaxSends},
        {"re-sending off: one try", cmd::kWriteSection, Fault::LostOnce, 1, false, false, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        controller.requests.clear();
        controller.faultCommand = c.command;
        // The fault starts on the second request, so the first one always succeeds and counts as
        // the 1 in the case totals.
        controller.faultOn = 2;
        controller.fault = c.fault;
        controller.lostTimes = c.lost;
        // The resend setting stays on the exchange, so every case sets it.
        exchange.SetResend(c.resend);
        host.messages.clear();
        const bool read = c.command == cmd::kReadSection || c.command == cmd::kReadVoicePart;
        EXPECT_EQ(read ? ReadProjectFromDevice(exchange, host, image, voice)
                       : WriteProjectToDevice(exchange, host, image, voice),
                  c.done)
            << c.what;
        EXPECT_EQ(host.messages.size(), c.done ? 0 : 1) << c.what;
        EXPECT_EQ(std::count_if(controller.requests.begin(), controller.requests.end(),
                                [&](const Frame& f) { return f.command == c.command; }),
                  c.requests)
            << c.what;
        // Only a completed read copies data back, and only the device bytes are compared.
        if (c.done && read) {
            EXPECT_TRUE(std::equal(image.begin(), image.begin() + kImageDeviceBytes,
                                   controller.image.begin()))
                << c.what;
        }
    }
}

// Section 0 has a single item, so a wrong item byte in its echo is accepted.
TEST_F(Transfer, ASectionWithoutItemsTakesAnyItemByte) {
    controller.faultCommand = cmd::kReadSection;
    controller.faultOn = 1; // section 0
    controller.fault = Fault::OtherItem;
    EXPECT_TRUE(ReadProjectFromDevice(exchange, host, image, voice));
}

TEST_F(Transfer, WriteSendsEveryByteWithItsChecksums) {
    std::mt19937 rng(9);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(rng());
    for (auto& b : voice)
        b = static_cast<std::uint8_t>(rng());
    // Zeroing the controller first means every matching byte afterwards must have been written.
    controller.image.fill(0);
    controller.voice.fill(0);
    ASSERT_TRUE(WriteProjectToDevice(exchange, host, image, voice));
    EXPECT_TRUE(host.messages.isEmpty());
    // Bytes from the checksum offsets on are not compared, because the controller does not store
    // sections 11 and part 4.
    EXPECT_TRUE(
        std::equal(image.begin(), image.begin() + kImageChecksumOffset, controller.image.begin()));
    EXPECT_TRUE(
        std::equal(voice.begin(), voice.begin() + kVoiceCheckByteOffset, controller.voice.begin()));

    // The frame length of each section and part, in order.
    std::vector<int> lengths;
    std::set<std::pair<int, int>> seen;
    for (const Frame& f : controller.requests) {
        // Keyed by command and first payload byte, the set keeps the first frame of each of the 12
        // sections and 4 voice parts. A section frame is 2 + itemSize bytes long, a voice frame 1
        // + size.
        if (seen.insert({f.command, f.payload.at(0)}).second)
            lengths.push_back(static_cast<int>(f.payload.size()));
    }
    EXPECT_EQ(lengths,
              (std::vector<int>{4, 45, 29, 18, 7, 142, 30, 54, 18, 18, 14, 3, 253, 211, 99, 2}));
    // The 49th request is section 11, item 0, carrying the one-byte TransferChecksum of the image
    // up to kImageChecksumOffset.
    const Frame& imageSum = controller.requests[48];
    EXPECT_EQ(imageSum.payload, QByteArray("\x0b\x00", 2) +
                                    char(TransferChecksum(image.data(), kImageChecksumOffset)));
    // The last request is voice part 4, carrying the checksum of the voice bytes up to
    // kVoiceCheckByteOffset.
    const Frame& voiceSum = controller.requests.back();
    EXPECT_EQ(voiceSum.payload,
              QByteArray("\x04", 1) + char(TransferChecksum(voice.data(), kVoiceCheckByteOffset)));

    QStringList expectedLog;
    // One log line per section 0..11 and then one per voice part 1..4, with nothing else in
    // between.
    for (int b = 0; b <= 11; ++b)
        expectedLog << QStringLiteral("Загрузка блока %1").arg(b);
    for (int p = 1; p <= 4; ++p)
        expectedLog << QStringLiteral("Загрузка аудиоблока %1").arg(p);
    EXPECT_EQ(host.logLines, expectedLog);
}

TEST_F(Transfer, FailedWriteStopsAtTheBlockItNames) {
    // Section 7, item 9: the 35th section request.
    controller.faultCommand = cmd::kWriteSection;
    // The sum counts section requests until the failing one. Exactly that many requests may
    // arrive, so a wrong echo is not resent and nothing follows it.
    controller.faultOn = 1 + 1 + 10 + 1 + 1 + 1 + 10 + 10;
    controller.fault = Fault::OtherItem;
    EXPECT_FALSE(WriteProjectToDevice(exchange, host, image, voice));
    EXPECT_EQ(host.messages, QStringList{kMsgWriteBlockFailed});
    EXPECT_EQ(host.logLines.last(), QStringLiteral("Загрузка блока 7"));
    EXPECT_EQ(controller.requests.size(), std::size_t(controller.faultOn));

    SetUp();
    controller.requests.clear();
    host.messages.clear();
    controller.faultCommand = cmd::kWriteVoicePart;
    controller.faultOn = 2;
    controller.fault = Fault::NoReply;
    EXPECT_FALSE(WriteProjectToDevice(exchange, host, image, voice));
    EXPECT_EQ(host.messages, QStringList{kMsgWriteBlockFailed});
    // The last log line names the voice part whose write failed.
    EXPECT_EQ(host.logLines.last(), QStringLiteral("Загрузка аудиоблока 2"));
}

// The controller's port on line time, noting when its last frame came.
class LastFramePort final : public LineTimedPort {
public:
    using LineTimedPort::LineTimedPort;
    // Time on the shared line clock at which the controller's last frame arrived; it stays 0 until
    // a frame comes.
    long long lastFrameMs = 0;
    std::optional<Frame> Receive(int waitMs) override {
        std::optional<Frame> frame = LineTimedPort::Receive(waitMs);
        if (frame)
            lastFrameMs = time_.ms;
        return frame;
    }
};

// A controller that stops answering in the middle of a transfer is reported
// within one poll limit of its last frame (about 110 s), however often the
// step could go again; and it gets that whole limit, not less.
TEST(TransferOnLine, AControllerThatFallsSilentIsReportedWithinOneLimitOfItsLastFrame) {
    // Runs both directions, each with a fresh simulator and clock, so one run's silence cannot
    // carry into the other.
    for (const bool read : {false, true}) {
        auto sim = std::make_shared<Simulator>();
        LineTime time;
        sim->SetClock(time);
        LastFramePort port(sim, time);
        ASSERT_TRUE(port.Open(QStringLiteral("demo"), kBaudRate));
        // stopAfterFrames is set to 20, so the transfer is already running when the controller
        // falls silent.
        sim->Failures().stopAfterFrames = 20;
        Exchange exchange(time);
        exchange.SetPort(&port);
        RecordingHost host;
        ConfigImage image{};
        VoiceTableBlock voice{};
        EXPECT_FALSE(read ? ReadProjectFromDevice(exchange, host, image, voice)
                          : WriteProjectToDevice(exchange, host, image, voice));
        EXPECT_EQ(host.messages.size(), 1) << read;
        // Silence lasts from the controller's last frame to the end of the transfer, measured on
        // the simulated clock rather than in real time.
        const long long silence = time.ms - port.lastFrameMs;
        const long long limitMs = kProjectPollLimit * (kPollWaitMs + kPollPauseMs);
        // The lower bound requires the controller to get most of the limit; the upper bound rules
        // out waiting through the limit a second time.
        EXPECT_GE(silence, limitMs * 9 / 10) << read;
        EXPECT_LE(silence, 120'000) << read;
    }
}

} // namespace
} // namespace kavel
