// The polled exchange counts polls: a reply counts only within the step's
// poll limit, and every poll pauses and lets the front end run.
#include "LinkFakes.h"

#include "link/CommandCodes.h"
#include "link/Exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace kavel {
namespace {

using test::CountingPauser;
using test::MakeFrame;
using test::RecordingHost;
using test::ScriptedPort;

class ExchangeTest : public ::testing::Test, protected test::FakeLink {};

TEST_F(ExchangeTest, ReplyCountsOnlyWithinThePollLimit) {
    struct Case {
        int limit;
        int replyOnPoll;
        bool counts;
    };
    const Case cases[] = {
        {100, 1, true},     {100, 99, true},     {100, 100, true}, {100, 101, false},
        {101, 101, true},   {101, 102, false},   {1, 1, true},     {1, 2, false},
        {1001, 1001, true}, {1001, 1002, false},
    };
    for (const Case& c : cases) {
        ScriptedPort p;
        p.Open("fake", kBaudRate);
        CountingPauser z;
        RecordingHost h;
        Exchange ex(z);
        ex.SetPort(&p);
        ex.SetResend(false); // one send: the limit alone decides
        p.Answer(cmd::kReadSection, c.replyOnPoll, MakeFrame(cmd::kReadSection, "\x02\x03"));
        const ExchangeResult reply = ex.Request(h, cmd::kReadSection, "\x02\x03", c.limit);
        EXPECT_EQ(reply.has_value(), c.counts)
            << "limit " << c.limit << ", reply on poll " << c.replyOnPoll;
        const int polls = c.counts ? c.replyOnPoll : c.limit;
        EXPECT_EQ(p.ReceiveCalls(), polls) << "limit " << c.limit;
        // Every unsuccessful poll paused 10 ms.
        EXPECT_EQ(z.pauses, c.counts ? polls - 1 : polls);
        EXPECT_EQ(z.totalMs, static_cast<long>(z.pauses) * kPollPauseMs);
        for (int wait : p.log->receiveWaits)
            EXPECT_EQ(wait, kPollWaitMs);
    }
}

TEST_F(ExchangeTest, SendsOneFrameWithLeadZero) {
    port.Answer(cmd::kReadVoicePart, 1, MakeFrame(cmd::kReadVoicePart, "\x01"));
    exchange.Request(host, cmd::kReadVoicePart, QByteArray("\x01", 1), 1000);
    ASSERT_EQ(port.Sent().size(), 1u);
    EXPECT_EQ(port.Sent()[0], (Frame{0, cmd::kReadVoicePart, QByteArray("\x01", 1)}));
}

TEST_F(ExchangeTest, FramesWithOtherCodesAreSkippedAndLost) {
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
    exchange.SetOtherFrameSink([&](const Frame& f) { others.push_back(f); });
    port.unasked = {MakeFrame(cmd::kKeeloqLearned, "\x23"), MakeFrame(cmd::kDtmfData, "5")};
    port.Answer(cmd::kReadSection, 1, MakeFrame(cmd::kReadSection, "ok"));
    ASSERT_TRUE(exchange.Request(host, cmd::kReadSection, {}, 10));
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0].command, cmd::kKeeloqLearned);
    EXPECT_EQ(others[1].command, cmd::kDtmfData);
}

TEST_F(ExchangeTest, NoLimitPollsUntilTheReplyComes) {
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
    EXPECT_EQ(port.Sent()[0].payload.size(), 3);
    EXPECT_EQ(port.ReceiveCalls(), 0);
    EXPECT_EQ(pauser.pauses, 0);
}

TEST_F(ExchangeTest, WithoutAnOpenPortNothingIsSentOrReceived) {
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
        int cancelOnEvents; // the user cancels at this pause between polls (0: never)
        ExchangeEnd end;
        int receives;
    } cases[] = {
        {"timed out", 0, false, 0, ExchangeEnd::TimedOut, 50},
        {"send refused", 0, true, 0, ExchangeEnd::PortLost, 0},
        {"lost on the third poll", 3, false, 0, ExchangeEnd::PortLost, 3},
        {"cancelled after the second poll", 0, false, 2, ExchangeEnd::Cancelled, 2},
    };
    for (const Case& c : cases) {
        ScriptedPort p;
        p.Open("fake", kBaudRate);
        p.sendResult = !c.sendFails;
        p.onReceive = [&] {
            if (p.ReceiveCalls() == c.lostOnReceive)
                p.lost = true;
        };
        CountingPauser z;
        RecordingHost h;
        z.onPause = [&](int) {
            if (z.pauses == c.cancelOnEvents)
                h.cancel = true;
        };
        Exchange ex{z};
        ex.SetPort(&p);
        const ExchangeResult r = ex.Request(h, cmd::kReadSection, QByteArray("\x02\x03", 2), 50);
        EXPECT_FALSE(r) << c.what;
        EXPECT_EQ(r.End(), c.end) << c.what;
        EXPECT_EQ(p.ReceiveCalls(), c.receives) << c.what;
    }
}

// Re-sending a request whose reply was lost: when, how often, which requests,
// and that a late answer to an earlier send never passes for a later reply.
class Resend : public ::testing::Test, protected test::FakeLink {
protected:
    // The controller answers each send of a request after `after` receives,
    // except the sends listed in `lost`.
    void Controller(int after, std::set<int> lost = {}) {
        port.respond = [this, after, lost](const Frame& req) -> std::optional<Frame> {
            const int n = ++sendsSeen;
            if (lost.count(n))
                return std::nullopt;
            pendingReplies.push_back({port.ReceiveCalls() + after, req});
            return std::nullopt;
        };
        port.onReceive = [this] {
            // Replies become due on their receive; a due one is delivered as
            // unasked (the fake's queue), in order.
            for (auto it = pendingReplies.begin(); it != pendingReplies.end();) {
                if (it->first <= port.ReceiveCalls()) {
                    Frame reply = it->second;
                    reply.payload.append(static_cast<char>(replyNumber++));
                    port.unasked.push_back(reply);
                    it = pendingReplies.erase(it);
                } else {
                    ++it;
                }
            }
        };
    }
    int sendsSeen = 0;
    int replyNumber = 1; // the last payload byte tells the replies apart
    std::vector<std::pair<int, Frame>> pendingReplies;
};

TEST_F(Resend, ASilentControllerGetsThreeSendsWithinTheSameLimit) {
    // Nothing answered: the three sends, nor the questions after them.
    Controller(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const ExchangeResult r = exchange.Request(host, cmd::kReadSection, "\x02\x03", 100);
    EXPECT_EQ(r.End(), ExchangeEnd::TimedOut);
    EXPECT_EQ(port.ReceiveCalls(), 100);
    std::vector<Frame> sections;
    for (const Frame& f : port.Sent())
        if (f.command != cmd::kIdentify) // the questions after the last send
            sections.push_back(f);
    EXPECT_EQ(sections, std::vector<Frame>(kMaxSends, Frame{0, cmd::kReadSection, "\x02\x03"}));
    EXPECT_EQ(exchange.Resends(), kMaxSends - 1);
}

TEST_F(Resend, WhenAndWhetherARequestGoesAgain) {
    struct Case {
        const char* name;
        std::uint8_t command;
        bool resendOn;
        std::set<int> lost;
        int dropAtReceive; // a damaged frame is dropped at this receive (0: none)
        bool replied;
        int sends;
        int receives;
        // Sends after a silence give up the half-collected bytes first; so
        // does a wait for a request that goes once, after each silence.
        int unfinished;
    } cases[] = {
        {"answered at once", cmd::kReadSection, true, {}, 0, true, 1, 1, 0},
        {"reply lost: again after the silence",
         cmd::kReadSection,
         true,
         {1},
         0,
         true,
         2,
         kResendSilencePolls + 1,
         1},
        {"damaged reply dropped: again at once", cmd::kWriteSection, true, {1}, 2, true, 2, 3, 0},
        {"two lost, the third answered",
         cmd::kReadVoicePart,
         true,
         {1, 2},
         0,
         true,
         3,
         2 * kResendSilencePolls + 1,
         2},
        {"page read re-sent",
         cmd::kFirmwareRead,
         true,
         {1},
         0,
         true,
         2,
         kResendSilencePolls + 1,
         1},
        {"re-sending off", cmd::kReadSection, false, {1}, 0, false, 1, 60, 60 / kAliveCheckPolls},
        {"file block read never twice",
         cmd::kReadFileBlock,
         true,
         {1},
         0,
         false,
         1,
         60,
         60 / kAliveCheckPolls},
        // A damaged frame while it waits: a few polls more, not the limit.
        {"file create never twice",
         cmd::kOpenFile,
         true,
         {1},
         2,
         false,
         1,
         2 + kDamagedReplyGracePolls,
         0},
        {"fob learning never twice",
         cmd::kKeeloqLearn,
         true,
         {1},
         0,
         false,
         1,
         60,
         60 / kAliveCheckPolls},
    };
    for (const Case& c : cases) {
        test::FakeLink link;
        int seen = 0;
        std::vector<std::pair<int, Frame>> pending;
        link.port.respond = [&](const Frame& req) -> std::optional<Frame> {
            if (!c.lost.count(++seen))
                pending.push_back({link.port.ReceiveCalls() + 1, req});
            return std::nullopt;
        };
        link.port.onReceive = [&] {
            if (link.port.ReceiveCalls() == c.dropAtReceive)
                ++link.port.drops;
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->first <= link.port.ReceiveCalls()) {
                    link.port.unasked.push_back(it->second);
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
        };
        link.exchange.SetResend(c.resendOn);
        const ExchangeResult r = link.exchange.Request(link.host, c.command, "\x01", 60);
        EXPECT_EQ(r.has_value(), c.replied) << c.name;
        EXPECT_EQ(link.port.Sent().size(), std::size_t(c.sends)) << c.name;
        // Each send again ends whatever the controller was collecting first.
        EXPECT_EQ(link.port.delimiters, c.sends - 1) << c.name;
        EXPECT_EQ(link.port.ReceiveCalls(), c.receives) << c.name;
        EXPECT_EQ(link.port.unfinished, c.unfinished) << c.name;
    }
}

// Half-received bytes given up before a send again, or after the last send's
// silence, were the controller speaking: its silence starts again there, so
// the next request of the operation gets its whole limit.
TEST_F(Resend, HalfReceivedBytesGivenUpRestartTheSilence) {
    test::FakeLink link;
    link.port.respond = [&](const Frame& request) -> std::optional<Frame> {
        if (request.command == cmd::kReadSection)
            link.port.halfFrame = true;
        return std::nullopt;
    };
    link.exchange.SetResend(true);
    EXPECT_FALSE(link.exchange.Request(link.host, cmd::kReadSection, "\x01", 100).has_value());
    EXPECT_EQ(link.port.Sent().size(), std::size_t(kMaxSends));
    EXPECT_EQ(link.port.drops, kMaxSends);
    const int before = link.port.ReceiveCalls();
    EXPECT_FALSE(link.exchange.Request(link.host, cmd::kReadFileBlock, "\x01", 100).has_value());
    EXPECT_EQ(link.port.ReceiveCalls() - before, 100);
}

TEST_F(Resend, EveryAnswerDamagedEndsAfterTheLastSendWithoutWaitingTheLimit) {
    // Each send is answered, and each answer is dropped damaged: the
    // controller is there, nothing more is coming, so the exchange ends as
    // soon as the third answer is dropped instead of polling on to its limit.
    // The intact answer that follows on (a straggler) is left to the drain
    // of the next request of the code, which must not take it.
    int sends = 0;
    port.respond = [&](const Frame&) -> std::optional<Frame> {
        ++sends;
        return std::nullopt;
    };
    int dropsDone = 0;
    port.onReceive = [&] {
        if (dropsDone < sends) {
            ++dropsDone;
            ++port.drops;
        }
    };
    const ExchangeResult r = exchange.Request(host, cmd::kReadSection, "\x01\x00", 1000);
    EXPECT_EQ(r.End(), ExchangeEnd::TimedOut);
    EXPECT_EQ(sends, kMaxSends);
    EXPECT_EQ(port.ReceiveCalls(), kMaxSends);

    // A straggler of the first request arrives while the next one waits.
    port.respond = [&](const Frame& req) -> std::optional<Frame> { return req; };
    port.unasked.push_back(MakeFrame(cmd::kReadSection, QByteArray("\x01\x00\xee", 3)));
    const ExchangeResult next =
        exchange.Request(host, cmd::kReadSection, QByteArray("\x02\x00", 2), 1000);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->payload, QByteArray("\x02\x00", 2));
}

TEST_F(Resend, ALateAnswerToAnEarlierSendNeverPassesForTheNextReply) {
    // The first answer comes late, after the request went again: it is taken
    // (it answers the same request), and the answer to the second send, still
    // on its way, must not be taken by the next request of the same code.
    Controller(kResendSilencePolls + 3);
    const ExchangeResult first =
        exchange.Request(host, cmd::kReadSection, QByteArray("\x01\x00", 2), 200);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payload, QByteArray("\x01\x00\x01", 3)); // the first send's answer
    EXPECT_EQ(port.Sent().size(), 2u);
    const ExchangeResult next =
        exchange.Request(host, cmd::kReadSection, QByteArray("\x02\x00", 2), 200);
    ASSERT_TRUE(next);
    // Not "\x01\x00\x02", the late answer to section 1's second send.
    EXPECT_EQ(next->payload.left(2), QByteArray("\x02\x00", 2));
}

TEST_F(Resend, AnIntactReplyIsTakenAsItIsNeverAskedAgain) {
    // What the reply says (a wrong echo, a status) is for the operation to
    // judge: the exchange takes any intact frame of the request's code.
    port.Answer(cmd::kReadSection, 1, MakeFrame(cmd::kReadSection, "\x09\x09"));
    const ExchangeResult r = exchange.Request(host, cmd::kReadSection, "\x02\x03", 100);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->payload, QByteArray("\x09\x09"));
    EXPECT_EQ(port.Sent().size(), 1u);
    EXPECT_EQ(exchange.Resends(), 0);
}

// Poll limits count the silence since the controller's last frame: a
// request or a step asked again after a whole limit of silence does not wait
// it over, a frame starts the count again, and so does a new operation.
TEST_F(ExchangeTest, SilenceIsCountedOnceFromTheLastFrame) {
    struct Case {
        const char* what;
        std::uint8_t command; // of the second request
        int answeredAt;       // receive of the first request's reply (0: none)
        bool newOperation;    // StartSilence between the two
        int secondReceives;
    } cases[] = {
        {"silent: the next request waits no more", cmd::kReadSection, 0, false, 0},
        {"silent: nor does one of another code", cmd::kOpenFile, 0, false, 0},
        {"a reply starts the count again", cmd::kReadSection, 40, false, 100},
        {"a new operation waits its full limit", cmd::kReadSection, 0, true, 100},
    };
    for (const Case& c : cases) {
        test::FakeLink link;
        if (c.answeredAt > 0)
            link.port.Answer(cmd::kWriteSection, c.answeredAt, MakeFrame(cmd::kWriteSection));
        const ExchangeResult first =
            link.exchange.Request(link.host, cmd::kWriteSection, "\x01\x00", 100);
        EXPECT_EQ(first.has_value(), c.answeredAt > 0) << c.what;
        EXPECT_EQ(link.exchange.WentSilent(), c.answeredAt == 0) << c.what;
        link.port.script.clear();
        if (c.newOperation)
            link.exchange.StartSilence();
        const int before = link.port.ReceiveCalls();
        const ExchangeResult second = link.exchange.Request(link.host, c.command, "\x01", 100);
        EXPECT_EQ(second.End(), ExchangeEnd::TimedOut) << c.what;
        EXPECT_EQ(link.port.ReceiveCalls() - before, c.secondReceives) << c.what;
        EXPECT_TRUE(link.exchange.WentSilent()) << c.what;
    }
}

TEST_F(ExchangeTest, AStepIsNotRunAgainAfterAWholeLimitOfSilence) {
    int runs = 0;
    const ExchangeEnd end = RunStep(exchange, [&] {
        ++runs;
        return exchange.Request(host, cmd::kReadSection, "\x01\x00", 1000).End();
    });
    EXPECT_EQ(end, ExchangeEnd::TimedOut);
    EXPECT_EQ(runs, 1);
    // One limit in all, the three sends within it, and after the last a
    // question now and then, which nothing answers either.
    EXPECT_EQ(port.ReceiveCalls(), 1000);
    EXPECT_EQ(std::count_if(port.Sent().begin(), port.Sent().end(),
                            [](const Frame& f) { return f.command == cmd::kReadSection; }),
              kMaxSends);
}

TEST_F(ExchangeTest, AControllerThatAnswersAQuestionButNotTheSendsLetsTheStepGoAgain) {
    // Three sends of a page part got nothing, not even a damaged frame; the
    // controller answers the question after them: it is there, so the step
    // goes again at once instead of after the whole limit.
    port.Answer(cmd::kIdentify, 1, MakeFrame(cmd::kIdentify, "id"));
    port.lose[cmd::kFirmwareWrite] = kMaxSends;
    port.Answer(cmd::kFirmwareWrite, 1, MakeFrame(cmd::kFirmwareWrite, "ok"));
    int runs = 0;
    const ExchangeResult r = RunStep(exchange, [&] {
        ++runs;
        return exchange.Request(host, cmd::kFirmwareWrite, "\x00\x00\x01", 1000);
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(runs, 2);
    EXPECT_LT(port.ReceiveCalls(), 100);
}

// Inside a sequence that can start again, a wait for a request that goes
// once asks after each silence whether the controller is there; an answer
// while nothing at all came for the request means it never arrived, and it
// goes again.
TEST_F(ExchangeTest, AliveChecksTellALostRequestFromASilentController) {
    exchange.SetAliveChecks(true);
    port.Answer(cmd::kIdentify, 1, MakeFrame(cmd::kIdentify, "id"));
    port.Answer(cmd::kOpenFile, 1, MakeFrame(cmd::kOpenFile, "opened"));
    port.lose[cmd::kOpenFile] = 1;
    const ExchangeResult again = exchange.Request(host, cmd::kOpenFile, "\x0b", 1000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->payload, QByteArray("opened"));
    const std::vector<Frame> asked{MakeFrame(cmd::kOpenFile, "\x0b"), MakeFrame(cmd::kIdentify),
                                   MakeFrame(cmd::kOpenFile, "\x0b")};
    EXPECT_EQ(port.Sent(), asked);
    // A delimiter first each time: the lost request may lack its own.
    EXPECT_EQ(port.delimiters, 2);
    EXPECT_EQ(exchange.Resends(), 1);

    // Never taken in all its sends: the wait ends, well before its limit.
    port.lose[cmd::kOpenFile] = kMaxUntakenSends;
    const int before = port.ReceiveCalls();
    const ExchangeResult lost = exchange.Request(host, cmd::kOpenFile, "\x0b", 1000);
    EXPECT_EQ(lost.End(), ExchangeEnd::TimedOut);
    EXPECT_FALSE(exchange.WentSilent());
    EXPECT_EQ(port.ReceiveCalls() - before, kMaxUntakenSends * (kAliveCheckPolls + 1));

    // The question's first answer comes damaged: asked again at once, and
    // the whole answer still shows the request was never taken.
    port.lose[cmd::kOpenFile] = 1;
    int identifies = 0;
    port.respond = [&](const Frame& f) -> std::optional<Frame> {
        if (f.command == cmd::kIdentify && ++identifies == 1) {
            ++port.drops;
            return std::nullopt;
        }
        return f.command == cmd::kIdentify ? MakeFrame(cmd::kIdentify, "id")
                                           : MakeFrame(cmd::kOpenFile, "opened");
    };
    EXPECT_TRUE(exchange.Request(host, cmd::kOpenFile, "\x0b", 1000));
    EXPECT_EQ(identifies, 2);
    port.respond = {};

    // A controller that answers nothing gets the whole limit, asked once
    // after each silence.
    test::FakeLink silent;
    silent.exchange.SetAliveChecks(true);
    const ExchangeResult none = silent.exchange.Request(silent.host, cmd::kOpenFile, "\x0b", 100);
    EXPECT_EQ(none.End(), ExchangeEnd::TimedOut);
    EXPECT_TRUE(silent.exchange.WentSilent());
    EXPECT_EQ(silent.port.ReceiveCalls(), 100);
    EXPECT_EQ(silent.port.Sent().size(), std::size_t(1 + 100 / kAliveCheckPolls - 1));
}

} // namespace
} // namespace kavel
