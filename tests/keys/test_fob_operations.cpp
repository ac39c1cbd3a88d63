// Learning and erasing fobs on the controller: the frames, the poll limits,
// and what an erase leaves of the installer's unsaved edits.
#include "keys/FobOperations.h"
#include "link/CommandCodes.h"
#include "link/LinkFakes.h"

#include <gtest/gtest.h>

#include <algorithm>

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

    // Acknowledged: the fob rows and the fob region are cleared.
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
