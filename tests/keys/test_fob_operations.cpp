// Learning and erasing fobs on the controller: the frames, the poll limits,
// and what an erase leaves of the installer's unsaved edits.
#include "keys/FobOperations.h"
#include "link/CommandCodes.h"
#include "link/LinkFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>

namespace kavel {
namespace {

using test::MakeFrame;

class FobOperations : public ::testing::Test, protected test::FakeLink {};

TEST_F(FobOperations, LearningOpensWhenTheControllerAcknowledges) {
    port.Answer(cmd::kKeeloqLearn, 3, MakeFrame(cmd::kKeeloqLearn));
    EXPECT_TRUE(StartFobLearning(exchange, host));
    ASSERT_EQ(port.Sent().size(), 1u);
    EXPECT_EQ(port.Sent()[0], (Frame{0, cmd::kKeeloqLearn, {}}));
    EXPECT_TRUE(host.messages.isEmpty());

    test::ScriptedPort silent;
    silent.Open(QStringLiteral("fake"), kBaudRate);
    exchange.SetPort(&silent);
    EXPECT_FALSE(StartFobLearning(exchange, host));
    EXPECT_EQ(host.messages, QStringList{kMsgFobLearnFailed});
    EXPECT_EQ(silent.ReceiveCalls(), kFobLearnPollLimit);
}

// The learning window as the command line waits it out: one receive a tick,
// nothing sent, the slot the controller reports or why there is none.
TEST(FobLearningWindow, EndsWithTheReportedSlotOrSaysWhyNot) {
    const int ticks = kFobLearnSeconds * 1000 / kStatusTickMs;
    struct Case {
        const char* name;
        std::deque<Frame> frames; // what the controller sends, one a tick
        int loseAtReceive;        // the port fails at this receive (0: never)
        int cancelAtReceive;      // the user stops at this receive (0: never)
        std::optional<int> slot;
        QStringList messages;
        int receives;
    } cases[] = {
        {"reported at once", {MakeFrame(cmd::kKeeloqLearned, "\x03")}, 0, 0, 3, {}, 1},
        {"high bits ignored", {MakeFrame(cmd::kKeeloqLearned, "\x23")}, 0, 0, 3, {}, 1},
        {"after other frames",
         {MakeFrame(cmd::kDtmfData, "\x05"), MakeFrame(cmd::kTouchKeyRead, "12345678"),
          MakeFrame(cmd::kKeeloqLearned, "\x07")},
         0,
         0,
         7,
         {},
         3},
        {"slot 0",
         {MakeFrame(cmd::kKeeloqLearned, QByteArray(1, '\0'))},
         0,
         0,
         {},
         {kMsgFobLearnFailed},
         1},
        {"slot 9", {MakeFrame(cmd::kKeeloqLearned, "\x09")}, 0, 0, {}, {kMsgFobLearnFailed}, 1},
        {"empty report", {MakeFrame(cmd::kKeeloqLearned)}, 0, 0, {}, {kMsgFobLearnFailed}, 1},
        {"never pressed", {}, 0, 0, {}, {kMsgFobNotPressed}, ticks},
        {"port lost", {}, 4, 0, {}, {QString::fromUtf8(kMsgPortLost)}, 4},
        {"cancelled", {}, 0, 6, {}, {}, 5},
    };
    for (Case& c : cases) {
        test::FakeLink link;
        link.port.unasked = c.frames;
        link.port.onReceive = [&] {
            if (link.port.ReceiveCalls() == c.loseAtReceive)
                link.port.lost = true;
        };
        link.pauser.onPause = [&](int) {
            if (link.port.ReceiveCalls() + 1 == c.cancelAtReceive)
                link.host.cancel = true;
        };
        EXPECT_EQ(AwaitLearnedFob(link.exchange, link.host), c.slot) << c.name;
        EXPECT_EQ(link.host.messages, c.messages) << c.name;
        EXPECT_EQ(link.port.ReceiveCalls(), c.receives) << c.name;
        EXPECT_TRUE(link.port.Sent().empty()) << c.name;
        // The window lasts its 35 seconds of ticks (the receives' bounds
        // included), no more.
        const long waitedMs = link.pauser.totalMs + long{c.receives} * kStatusReceiveMs;
        EXPECT_LE(waitedMs, kFobLearnSeconds * 1000L) << c.name;
        if (c.receives == ticks) {
            EXPECT_GT(waitedMs, (kFobLearnSeconds - 1) * 1000L) << c.name;
        }
    }
}

TEST_F(FobOperations, EraseClearsTheFobsAndNothingElse) {
    DeviceSettings settings;
    settings.gsm.ePIN = QStringLiteral("4321"); // edited, not yet saved or written
    settings.fobs[2] = FobSettings{QStringLiteral("gate"), true};
    settings.fobs[6] = FobSettings{QStringLiteral("car"), false};
    ConfigImage image{};
    image.fill(0x77);
    const DeviceSettings before = settings;
    const ConfigImage imageBefore = image;

    // "No": nothing is sent, nothing changes.
    host.answers = {false};
    EXPECT_FALSE(EraseAllFobs(exchange, host, settings, image));
    EXPECT_TRUE(port.Sent().empty());
    EXPECT_EQ(host.questions, QStringList{kQuestionEraseFobs});
    EXPECT_EQ(settings.fobs[2].name, QStringLiteral("gate"));

    // No reply: the message, and still nothing changes.
    host.answers = {true};
    EXPECT_FALSE(EraseAllFobs(exchange, host, settings, image));
    EXPECT_EQ(host.messages, QStringList{kMsgFobEraseFailed});
    EXPECT_EQ(port.ReceiveCalls(), kFobErasePollLimit);
    EXPECT_EQ(image, imageBefore);
    EXPECT_EQ(settings.fobs[6].name, QStringLiteral("car"));

    // Acknowledged: the fob rows and the fob region are cleared. A new
    // operation waits its full limit again.
    exchange.StartSilence();
    host.messages.clear();
    host.answers = {true};
    port.Answer(cmd::kKeeloqDeleteAll, 1, MakeFrame(cmd::kKeeloqDeleteAll));
    EXPECT_TRUE(EraseAllFobs(exchange, host, settings, image));
    EXPECT_TRUE(host.messages.isEmpty());
    for (const FobSettings& fob : settings.fobs) {
        EXPECT_TRUE(fob.name.isEmpty());
        EXPECT_FALSE(fob.cbKEELOQEnable);
    }
    EXPECT_EQ(settings.gsm.ePIN, before.gsm.ePIN);
    for (int b = 0; b < kImageSize; ++b) {
        const bool fobByte = b >= kFobRegionFirst && b < kFobRegionFirst + kFobRegionSize;
        ASSERT_EQ(image[b], fobByte ? 0 : 0x77) << b;
    }
}

} // namespace
} // namespace kavel
