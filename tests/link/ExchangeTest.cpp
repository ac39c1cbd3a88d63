// The polled exchange counts polls: a reply counts only within the step's
// poll limit, and every poll pauses and lets the front end run.
#include "LinkFakes.h"

#include "link/CommandCodes.h"
#include "link/Exchange.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

using test::CountingPauser;
using test::MakeFrame;
using test::RecordingHost;
using test::ScriptedPort;

// Each test gets FakeLink's open scripted port, counting pauser, recording host and the exchange
// bound to them.
class ExchangeTest : public ::testing::Test, protected test::FakeLink {};

// A reply scripted for poll n counts only when n is at most the limit. For example, with a limit
// of 100 and the reply on poll 101, all 100 polls come back empty, 100 pauses follow and no reply
// is returned.
TEST_F(ExchangeTest, ReplyCountsOnlyWithinThePollLimit) {
    struct Case {
        int limit;
        int replyOnPoll;
        bool counts;
    };
    // The cases sit on both sides of each limit, a limit of 1 included.
    const Case cases[] = {
        {100, 1, true},     {100, 99, true},     {100, 100, true}, {100, 101, false},
        {101, 101, true},   {101, 102, false},   {1, 1, true},     {1, 2, false},
        {1001, 1001, true}, {1001, 1002, false},
    };
    for (const Case& c : cases) {
        // A fresh port, pauser, host and exchange for each case, so every count starts at zero.
        ScriptedPort p;
        p.Open("fake", kBaudRate);
        CountingPauser z;
        RecordingHost h;
        Exchange ex(z);
        ex.SetPort(&p);
        p.Answer(cmd::kReadSection, c.replyOnPoll, MakeFrame(cmd::kReadSection, "\x02\x03"));
        const ExchangeResult reply = ex.Request(h, cmd::kReadSection, "\x02\x03", c.limit);
        EXPECT_EQ(reply.has_value(), c.counts)
            << "limit " << c.limit << ", reply on poll " << c.replyOnPoll;
        // A reply stops the polling at its poll. Without one, the exchange polls exactly the
        // limit.
        const int polls = c.counts ? c.replyOnPoll : c.limit;
        EXPECT_EQ(p.ReceiveCalls(), polls) << "limit " << c.limit;
        // Every unsuccessful poll paused 10 ms and let the front end run.
        EXPECT_EQ(z.pauses, c.counts ? polls - 1 : polls);
        // For example, a reply on poll 99 means 98 pauses of kPollPauseMs and 98 event passes.
        // Each receive is bounded by kPollWaitMs.
        EXPECT_EQ(z.totalMs, static_cast<long>(z.pauses) * kPollPauseMs);
        EXPECT_EQ(h.processEvents, z.pauses);
        for (int wait : p.log->receiveWaits)
            EXPECT_EQ(wait, kPollWaitMs);
    }
}

TEST_F(ExchangeTest, SendsOneFrameWithLeadZero) {
    port.Answer(cmd::kReadVoicePart, 1, MakeFrame(cmd::kReadVoicePart, "\x01"));
    exchange.Request(host, cmd::kReadVoicePart, QByteArray("\x01", 1), 1000);
    ASSERT_EQ(port.Sent().size(), 1u);
    // The request leaves as one frame with lead byte zero and its command and payload unchanged.
    EXPECT_EQ(port.Sent()[0], (Frame{0, cmd::kReadVoicePart, QByteArray("\x01", 1)}));
}

TEST_F(ExchangeTest, FramesWithOtherCodesAreSkippedAndLost) {
    // ScriptedPort hands out unasked frames before scripted ones. The reply due on receive 1
    // therefore arrives on receive 3. With no sink set, the two other frames are simply dropped.
    port.unasked = {MakeFrame(cmd::kDtmfData, "12"), MakeFrame(cmd::kTouchKeyRead, "k")};
    port.Answer(cmd::kFileSystemInfo, 1, MakeFrame(cmd::kFileSystemInfo, "ok"));
    const ExchangeResult reply = exchange.Request(host, cmd::kFileSystemInfo, {}, 101);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, QByteArray("ok"));
    EXPECT_EQ(port.ReceiveCalls(), 3);
    EXPECT_TRUE(port.unasked.empty());
}

TEST_F(ExchangeTest, FramesWithOtherCodesGoToTheSinkWhenThereIsOne) {
    std::vector<Frame> others;
    // With a sink, every frame of another code reaches it, in the order it arrived.
    exchange.SetOtherFrameSink([&](const Frame& f) { others.push_back(f); });
    port.unasked = {MakeFrame(cmd::kKeeloqLearned, "\x23"), MakeFrame(cmd::kDtmfData, "5")};
    port.Answer(cmd::kReadSection, 1, MakeFrame(cmd::kReadSection, "ok"));
    ASSERT_TRUE(exchange.Request(host, cmd::kReadSection, {}, 10));
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0].command, cmd::kKeeloqLearned);
    EXPECT_EQ(others[1].command, cmd::kDtmfData);
}

TEST_F(ExchangeTest, NoLimitPollsUntilTheReplyComes) {
    // kNoPollLimit puts no cap on polling, so a reply on receive 5000 still counts.
    port.Answer(cmd::kFirmwareWrite, 5000, MakeFrame(cmd::kFirmwareWrite));
    EXPECT_TRUE(exchange.Request(host, cmd::kFirmwareWrite, "p", kNoPollLimit));
    EXPECT_EQ(port.ReceiveCalls(), 5000);
}

TEST_F(ExchangeTest, OneWayCommandWaitsForNothing) {
    // The zero byte is part of the payload: a C string would end before it.
    const QByteArray time("\x0c\x1e\x00", 3);
    exchange.Send(cmd::kSetTime, time);
    ASSERT_EQ(port.Sent().size(), 1u);
    EXPECT_EQ(port.Sent()[0], (Frame{0, cmd::kSetTime, time}));
    // A size of 3 shows that the trailing zero byte was kept.
    EXPECT_EQ(port.Sent()[0].payload.size(), 3);
    EXPECT_EQ(port.ReceiveCalls(), 0);
    EXPECT_EQ(pauser.pauses, 0);
}

TEST_F(ExchangeTest, WithoutAnOpenPortNothingIsSentOrReceived) {
    // A closed port ends the request as PortLost before anything is sent or received. With no port
    // at all, both Request and ReceiveOnce return nothing.
    port.Close();
    EXPECT_EQ(exchange.Request(host, cmd::kReadSection, {}, 3).End(), ExchangeEnd::PortLost);
    EXPECT_TRUE(port.Sent().empty());
    EXPECT_EQ(port.ReceiveCalls(), 0);
    exchange.SetPort(nullptr);
    EXPECT_FALSE(exchange.Request(host, cmd::kReadSection, {}, 3));
    EXPECT_FALSE(exchange.ReceiveOnce(10));
}

// An exchange does not wait out its limit for a port that is gone or an
// operation the user cancelled, and says which of them ended it.
TEST_F(ExchangeTest, EndsAtOnceWhenThePortGoesOrTheHostCancels) {
    struct Case {
        const char* what;
        int lostOnReceive;  // the port fails on this receive call (0: never)
        bool sendFails;     // the port refuses the request
        int cancelOnEvents; // the host cancels on this event pass (0: never)
        ExchangeEnd end;
        int receives;
    } cases[] = {
        {"timed out", 0, false, 0, ExchangeEnd::TimedOut, 50},
        {"send refused", 0, true, 0, ExchangeEnd::PortLost, 0},
        {"lost on the third poll", 3, false, 0, ExchangeEnd::PortLost, 3},
        {"cancelled after the second poll", 0, false, 2, ExchangeEnd::Cancelled, 2},
    };
    for (const Case& c : cases) {
        // Each case has its own port and host. The port fails at receive lostOnReceive, and the
        // host cancels on event pass cancelOnEvents. A refused send ends the exchange as PortLost
        // with no receive at all. A cancel on the second event pass stops it after two receives.
        ScriptedPort p;
        p.Open("fake", kBaudRate);
        p.sendResult = !c.sendFails;
        p.onReceive = [&] {
            if (p.ReceiveCalls() == c.lostOnReceive)
                p.lost = true;
        };
        CountingPauser z;
        RecordingHost h;
        h.onProcessEvents = [&] {
            if (h.processEvents == c.cancelOnEvents)
                h.cancel = true;
        };
        Exchange ex{z};
        ex.SetPort(&p);
        // With a limit of 50, running out of time shows as exactly 50 receives.
        const ExchangeResult r = ex.Request(h, cmd::kReadSection, QByteArray("\x02\x03", 2), 50);
        EXPECT_FALSE(r) << c.what;
        EXPECT_EQ(r.End(), c.end) << c.what;
        EXPECT_EQ(p.ReceiveCalls(), c.receives) << c.what;
    }
}

} // namespace
} // namespace kavel
