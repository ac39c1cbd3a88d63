// The line faults of the simulator: bit errors and lost bytes both ways,
// bursts of garbage before replies, a controller that restarts mid-transfer,
// and one seeded generator behind all the randomness. The configurator's side
// is a plain frame decoder: a damaged frame is one it drops. Time is a fake
// clock throughout.
#include "SimTestUtil.h"

#include "link/CommandCodes.h"
#include "sim/SimLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kavel {
namespace {

using namespace std::chrono_literals;
using test::Ask;
using test::Bytes;
using test::FakeSimClock;

const Frame kStatusRequest{0, cmd::kStatus, {}};
const Frame kProbe{0, cmd::kProbe, Bytes({0x55})};

// What went over a faulty line in n status exchanges, one request at a time.
struct Tally {
    int requestsSent = 0;
    int requestsDecoded = 0; // by the controller
    int repliesSent = 0;
    int repliesDecoded = 0; // by the configurator
    QByteArray output;      // every byte the configurator received
};

Tally StatusExchanges(const std::function<void(SimFailures&)>& faults, int n) {
    auto sim = std::make_shared<Simulator>();
    faults(sim->Failures());
    SimLine line(sim);
    FrameDecoder configurator;
    Tally t;
    const QByteArray request = EncodeFrame(kStatusRequest);
    for (int i = 0; i < n; ++i) {
        line.Feed(request);
        ++t.requestsSent;
        const QByteArray out = line.TakeOutput();
        t.output += out;
        configurator.Feed(out);
    }
    while (std::optional<Frame> f = configurator.TakeFrame())
        if (f->command == cmd::kStatus)
            ++t.repliesDecoded;
    t.requestsDecoded = sim->ReceivedCount(cmd::kStatus);
    // Each status request that got through is answered once.
    t.repliesSent = static_cast<int>(sim->StatusReplies());
    return t;
}

// Bits and bytes of one frame as it goes on the wire.
int WireBytes(const Frame& f) {
    return static_cast<int>(EncodeFrame(f).size());
}

double Share(int part, int whole) {
    return whole == 0 ? 0 : static_cast<double>(part) / whole;
}

// The share of frames a receiver drops follows the chance that at least one
// of their bits (bytes) is hit. A hit delimiter also takes the next frame
// with it, so the measured share may sit a little above: the band is loose.
TEST(SimLineFaults, DamagedShareFollowsTheRateInEachDirection) {
    Simulator clean;
    const std::vector<Frame> replies = Ask(clean, cmd::kStatus, {});
    ASSERT_EQ(replies.size(), 1u);
    const int requestBytes = WireBytes(kStatusRequest);
    const int replyBytes = WireBytes(replies[0]);

    struct Case {
        const char* name;
        double SimFailures::*rate;
        double p;
        int unitsPerByte; // bits or bytes, the unit the rate applies to
    };
    const Case cases[] = {
        {"no bit errors", &SimFailures::bitErrorRate, 0, 8},
        {"bit errors 1e-3", &SimFailures::bitErrorRate, 1e-3, 8},
        {"bit errors 1e-2", &SimFailures::bitErrorRate, 1e-2, 8},
        {"no lost bytes", &SimFailures::dropByteRate, 0, 1},
        {"lost bytes 1e-3", &SimFailures::dropByteRate, 1e-3, 1},
        {"lost bytes 1e-2", &SimFailures::dropByteRate, 1e-2, 1},
    };
    constexpr int kExchanges = 2000;
    for (const Case& c : cases) {
        const Tally t = StatusExchanges([&](SimFailures& f) { f.*(c.rate) = c.p; }, kExchanges);
        const auto expected = [&](int bytes) {
            return 1 - std::pow(1 - c.p, bytes * c.unitsPerByte);
        };
        const double requestsLost = 1 - Share(t.requestsDecoded, t.requestsSent);
        const double repliesLost = 1 - Share(t.repliesDecoded, t.repliesSent);
        ASSERT_GT(t.repliesSent, kExchanges / 4) << c.name;
        if (c.p == 0) {
            EXPECT_EQ(t.requestsDecoded, t.requestsSent) << c.name;
            EXPECT_EQ(t.repliesDecoded, t.repliesSent) << c.name;
            continue;
        }
        EXPECT_GT(requestsLost, 0) << c.name << ": requests";
        EXPECT_GT(repliesLost, 0) << c.name << ": replies";
        EXPECT_NEAR(requestsLost, expected(requestBytes), 0.02 + expected(requestBytes) / 4)
            << c.name << ": requests";
        EXPECT_NEAR(repliesLost, expected(replyBytes), 0.02 + expected(replyBytes) / 4)
            << c.name << ": replies";
    }
}

// A seed fixes the damage: the same seed gives the same bytes both ways, a
// different one other bytes; rates of zero leave the line as it was.
// A request whose delimiter was damaged swallows the next one at the
// controller, unless a lone delimiter ends it first (as a re-send does).
TEST(SimLineFaults, ALoneDelimiterEndsARequestWhoseOwnWasDamaged) {
    const QByteArray request = EncodeFrame(Frame{0, cmd::kIdentify, {}});
    QByteArray damaged = request;
    damaged[damaged.size() - 1] = '\x80';
    for (const bool delimiterFirst : {false, true}) {
        auto sim = std::make_shared<Simulator>();
        SimLine line(sim);
        line.Feed(damaged);
        if (delimiterFirst)
            line.Feed(QByteArray(1, kDelimiter));
        line.Feed(request);
        EXPECT_EQ(sim->ReceivedTotal(), delimiterFirst ? 1 : 0) << delimiterFirst;
    }
}

TEST(SimLineFaults, TheSeedFixesTheDamage) {
    const auto faulty = [](std::uint64_t seed) {
        return [seed](SimFailures& f) {
            f.bitErrorRate = 1e-3;
            f.dropByteRate = 1e-3;
            f.garbageBurstEvery = 7;
            f.lineSeed = seed;
        };
    };
    constexpr int kExchanges = 300;
    const Tally a = StatusExchanges(faulty(1), kExchanges);
    const Tally again = StatusExchanges(faulty(1), kExchanges);
    const Tally other = StatusExchanges(faulty(2), kExchanges);
    EXPECT_EQ(a.output, again.output);
    EXPECT_EQ(a.requestsDecoded, again.requestsDecoded);
    EXPECT_NE(a.output, other.output);
    EXPECT_LT(a.requestsDecoded, kExchanges);

    const Tally plain = StatusExchanges([](SimFailures&) {}, kExchanges);
    const Tally zeroRates = StatusExchanges(
        [](SimFailures& f) {
            f.bitErrorRate = 0;
            f.dropByteRate = 0;
            f.lineSeed = 99;
        },
        kExchanges);
    EXPECT_EQ(zeroRates.output, plain.output);
    EXPECT_EQ(plain.repliesDecoded, kExchanges);
}

// A burst goes before every Nth frame sent: the frame right after it is lost
// (the garbage runs into it), every other frame arrives whole.
TEST(SimLineFaults, BurstsTakeTheFrameAfterThemAndNoOther) {
    struct Case {
        int every;
        int bytes;
    };
    const Case cases[] = {{4, 32}, {3, 1}, {5, 300}};
    constexpr int kExchanges = 200;
    for (const Case& c : cases) {
        const std::string name =
            "every " + std::to_string(c.every) + ", " + std::to_string(c.bytes) + " bytes";
        auto sim = std::make_shared<Simulator>();
        sim->Failures().garbageBurstEvery = c.every;
        sim->Failures().garbageBurstBytes = c.bytes;
        SimLine line(sim);
        FrameDecoder configurator;
        int afterBurst = 0;
        int afterBurstArrived = 0;
        for (int i = 1; i <= kExchanges; ++i) {
            line.Feed(EncodeFrame(kProbe));
            configurator.Feed(line.TakeOutput());
            std::vector<Frame> got;
            while (std::optional<Frame> f = configurator.TakeFrame())
                got.push_back(*f);
            if (i % c.every != 0) {
                EXPECT_EQ(got, std::vector<Frame>{kProbe}) << name << ", reply " << i;
                continue;
            }
            ++afterBurst;
            afterBurstArrived += got == std::vector<Frame>{kProbe} ? 1 : 0;
        }
        EXPECT_GT(configurator.DropCount(), 0) << name;
        EXPECT_LE(afterBurstArrived, afterBurst / 10) << name;
        // Bursts off: the line is clean again at once.
        sim->Failures().garbageBurstEvery = 0;
        line.Feed(EncodeFrame(kProbe));
        configurator.Feed(line.TakeOutput());
        EXPECT_EQ(configurator.TakeFrame(), kProbe) << name;
    }
}

// A controller on a fake clock that restarts after a number of frames.
class Restart : public ::testing::Test {
protected:
    FakeSimClock clock;
    Simulator sim;

    void SetUp() override {
        sim.SetClock(clock);
        sim.Failures().restartSilence = 2s;
    }
    bool Answers(const Frame& request) {
        sim.Receive(request);
        bool any = false;
        while (sim.TakeOutgoing())
            any = true;
        return any;
    }
    std::uint8_t Status(std::uint8_t command, const QByteArray& payload) {
        const std::vector<Frame> out = Ask(sim, command, payload);
        return out.size() == 1 && !out[0].payload.isEmpty() ? std::uint8_t(out[0].payload[0])
                                                            : 0xFF;
    }
};

// Frames answered before the silence, the silence to the millisecond, and the
// setting that fires only once.
TEST(SimRestart, AnswersNFramesThenNothingUntilTheSilenceIsOver) {
    for (int n : {0, 1, 3}) {
        FakeSimClock clock;
        Simulator sim;
        sim.SetClock(clock);
        sim.Failures().restartSilence = 2s;
        sim.Failures().restartAfterFrames = n;
        int answered = 0;
        for (int i = 0; i < n + 2; ++i) {
            sim.Receive(kProbe);
            answered += sim.TakeOutgoing() ? 1 : 0;
        }
        EXPECT_EQ(answered, n) << n;
        EXPECT_EQ(sim.Restarts(), 1) << n;
        EXPECT_EQ(sim.Failures().restartAfterFrames, -1) << n;
        clock.now += 2s - 1ms;
        sim.Receive(kProbe);
        EXPECT_FALSE(sim.TakeOutgoing()) << n << ": still silent";
        clock.now += 1ms;
        for (int i = 0; i < n + 3; ++i) {
            sim.Receive(kProbe);
            EXPECT_TRUE(sim.TakeOutgoing()) << n << ": probe " << i << " after the silence";
        }
        EXPECT_EQ(sim.Restarts(), 1) << n;
        EXPECT_EQ(sim.ReceivedTotal(), 2 * n + 6) << n << ": silent frames still count";
    }
}

// The held-back reply goes out after its delay on the controller's clock;
// replies to the frames before and after it are not held up.
TEST(SimLateReply, OnlyTheNamedFramesReplyWaitsItsDelay) {
    FakeSimClock clock;
    Simulator sim;
    sim.SetClock(clock);
    sim.Failures().lateReplyTo = 2;
    sim.Failures().lateReplyBy = 1500ms;
    const Frame first{0, cmd::kProbe, QByteArray(1, '\x01')};
    const Frame second{0, cmd::kProbe, QByteArray(1, '\x02')};
    const Frame third{0, cmd::kProbe, QByteArray(1, '\x03')};
    sim.Receive(first);
    EXPECT_EQ(sim.TakeOutgoing(), first) << "the first is answered at once";
    sim.Receive(second);
    EXPECT_FALSE(sim.TakeOutgoing());
    sim.Receive(third);
    EXPECT_EQ(sim.TakeOutgoing(), third) << "the third is not held up";
    clock.now += 1499ms;
    EXPECT_FALSE(sim.TakeOutgoing());
    clock.now += 1ms;
    EXPECT_EQ(sim.TakeOutgoing(), second);
    EXPECT_FALSE(sim.TakeOutgoing());
}

// Mid-transfer: the file open for writing is forgotten, the blocks written
// to it stay, and writing on after the silence is refused for want of an open
// file rather than appended.
TEST_F(Restart, ForgetsTheOpenFileAndKeepsWhatWasWritten) {
    const QByteArray name = "A.WAV";
    const QByteArray open = Bytes({kSimOpenWrite, int(name.size())}) + name;
    const auto block = [](const QByteArray& data) {
        return QByteArray(1, char(data.size())) + data + QByteArray(1, '\0');
    };
    sim.Failures().restartAfterFrames = 2;
    ASSERT_EQ(Status(cmd::kOpenFile, open), simfs::kOk);
    ASSERT_EQ(Status(cmd::kWriteFileBlock, block("abc")), simfs::kOk);
    EXPECT_FALSE(sim.State().disk.OpenName());
    EXPECT_FALSE(Answers(Frame{0, cmd::kWriteFileBlock, block("def")}));
    clock.now += 2s;
    EXPECT_EQ(Status(cmd::kWriteFileBlock, block("def")), simfs::kNoFileOpen);
    const SimFile* file = sim.State().disk.Find(name);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->data, "abc");
}

// A fob being learned is lost with the restart, and nothing goes out on the
// controller's own while it is silent.
TEST_F(Restart, NothingGoesOutUnaskedWhileSilent) {
    sim.State().live.fobPressAfter = 1s;
    sim.Failures().restartAfterFrames = 1;
    ASSERT_TRUE(Answers(Frame{0, cmd::kKeeloqLearn, {}}));
    EXPECT_FALSE(sim.FobLearning());
    sim.HoldKey(DemoKeyCode(0));
    clock.now += 1s;
    EXPECT_FALSE(sim.TakeOutgoing());
    clock.now += 1s;
    sim.HoldKey(DemoKeyCode(0));
    EXPECT_TRUE(sim.TakeOutgoing());
}

} // namespace
} // namespace kavel
