// The simulated controller's live side: the status reply's bytes, its clock
// as the clock commands set it and time moves it, fob learning and erasing,
// the frames it sends unasked, and how those reach a configurator that only
// polls. Time is a fake clock throughout.
#include "SimTestUtil.h"

#include "link/CommandCodes.h"
#include "sim/DemoFramePort.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kavel {
namespace {

using namespace std::chrono_literals;
using test::Ask;
using test::Bytes;
using test::FakeSimClock;

constexpr int kStatusSize = 35;

// A blank controller on a fake clock, with helpers to read its status.
class Live : public ::testing::Test {
protected:
    FakeSimClock clock;
    Simulator sim;

    void SetUp() override { sim.SetClock(clock); }

    QByteArray Status() {
        const std::vector<Frame> out = Ask(sim, cmd::kStatus, {});
        if (out.size() != 1 || out[0].command != cmd::kStatus)
            return {};
        return out[0].payload;
    }
    static int At(const QByteArray& p, int i) { return static_cast<std::uint8_t>(p[i]); }
    // A two-byte reading, low byte first, as the configurator reads it.
    static int Reading(const QByteArray& p, int at) { return At(p, at + 1) * 255 + At(p, at); }
    static int Level(const QByteArray& p, int input) { return Reading(p, 2 * (input - 1)); }
    // Seconds, minutes, hours, day, month, year.
    static std::vector<int> ClockBytes(const QByteArray& p) {
        std::vector<int> out;
        for (int i = 24; i < 30; ++i)
            out.push_back(At(p, i));
        return out;
    }
    std::vector<Frame> Taken() {
        std::vector<Frame> out;
        while (std::optional<Frame> f = sim.TakeOutgoing())
            out.push_back(*f);
        return out;
    }
};

// Every field in its place: distinct values everywhere, so a swapped pair or
// a shifted offset shows.
TEST_F(Live, StatusReplyLaysOutEveryField) {
    SimLive& live = sim.State().live;
    for (int k = 0; k < kSimInputs; ++k)
        live.levels[static_cast<std::size_t>(k)] = 300 * (k + 1) + k;
    live.batteryRaw = 2846;
    live.mainsRaw = 3040;
    live.gsmSignal = 21;
    live.gsmState = 34;
    live.callState = 3;
    live.smsState = 4;
    live.dialState = 5;
    sim.SetDeviceClock(SimDateTime{5, 7, 9, 28, 2, 24});

    const QByteArray p = Status();
    ASSERT_EQ(p.size(), kStatusSize);
    for (int input = 1; input <= kSimInputs; ++input)
        EXPECT_EQ(Level(p, input), 300 * input + input - 1) << "input " << input;
    EXPECT_EQ(Reading(p, 20), 2846);
    EXPECT_EQ(At(p, 21), 11) << "battery high byte after its low byte";
    EXPECT_EQ(Reading(p, 22), 3040);
    EXPECT_EQ(ClockBytes(p), (std::vector<int>{5, 7, 9, 28, 2, 24}));
    EXPECT_EQ(p.right(5), Bytes({21, 34, 3, 4, 5}));
}

// Two bytes carry high x 255 + low, not x 256: every level comes back as
// set, the top one as 255, 255, and what lies beyond is cut to the range.
TEST_F(Live, LevelsAndVoltagesUseTheBase255Rule) {
    struct Case {
        int set;
        int reads;
    };
    const Case cases[] = {
        {0, 0},       {1, 1},         {254, 254},     {255, 255},     {256, 256}, {4080, 4080},
        {4095, 4095}, {65279, 65279}, {65280, 65280}, {70000, 65280}, {-5, 0},
    };
    for (const Case& c : cases) {
        sim.State().live.levels.fill(0);
        sim.State().live.levels[3] = c.set;
        sim.State().live.batteryRaw = c.set;
        sim.State().live.mainsRaw = c.set;
        const QByteArray p = Status();
        ASSERT_EQ(p.size(), kStatusSize);
        EXPECT_EQ(Level(p, 4), c.reads) << c.set;
        if (c.reads < kSimMaxReading) {
            EXPECT_LE(At(p, 6), 254) << c.set << ": a low byte of 255 only at the very top";
        }
        EXPECT_EQ(Level(p, 3), 0) << c.set;
        EXPECT_EQ(Level(p, 5), 0) << c.set;
        EXPECT_EQ(Reading(p, 20), c.reads) << c.set;
        EXPECT_EQ(Reading(p, 22), c.reads) << c.set;
    }
    sim.State().live.levels[3] = 65280;
    EXPECT_EQ(Status().mid(6, 2), Bytes({0xFF, 0xFF}));
}

TEST_F(Live, LevelsDriftWithinTheirBoundAndRepeatForASeed) {
    auto collect = [](std::uint64_t seed, int replies) {
        FakeSimClock c;
        Simulator s;
        s.SetClock(c);
        s.State().live.levels = {2000, 0, 65280, 100, 4095, 2, 3000, 1, 500, 65270};
        s.State().live.drift = 12;
        s.State().live.driftSeed = seed;
        std::vector<QByteArray> out;
        for (int i = 0; i < replies; ++i)
            out.push_back(Ask(s, cmd::kStatus, {}).at(0).payload);
        return out;
    };
    const std::array<int, kSimInputs> set = {2000, 0, 65280, 100, 4095, 2, 3000, 1, 500, 65270};
    const std::vector<QByteArray> a = collect(7, 60);
    for (int input = 1; input <= kSimInputs; ++input) {
        std::set<int> seen;
        for (const QByteArray& p : a) {
            const int level = Level(p, input);
            const int want = set[static_cast<std::size_t>(input - 1)];
            EXPECT_GE(level, std::max(0, want - 12)) << "input " << input;
            EXPECT_LE(level, std::min(kSimMaxReading, want + 12)) << "input " << input;
            seen.insert(level);
        }
        EXPECT_GT(seen.size(), 3u) << "input " << input << " moves";
    }
    EXPECT_EQ(collect(7, 60), a) << "the same seed, the same levels";
    EXPECT_NE(collect(8, 60), a);
    // Nothing but the levels drifts.
    for (const QByteArray& p : a)
        EXPECT_EQ(p.mid(20), a[0].mid(20));
}

// Clock bytes after setting time (30) and date (31) and letting the fake
// clock run: the commands take their bytes as sent, and counting carries
// through minutes, hours, month ends, leap years and the century.
TEST_F(Live, ClockIsSetByItsCommandsAndRunsOnTheClock) {
    struct Case {
        const char* name;
        QByteArray time; // hours, minutes
        QByteArray date; // day, month, year
        SimClock::Duration later;
        std::vector<int> reads; // seconds, minutes, hours, day, month, year
    };
    const Case cases[] = {
        {"as set", Bytes({7, 30}), Bytes({31, 12, 9}), 0s, {0, 30, 7, 31, 12, 9}},
        {"under a second", Bytes({7, 30}), Bytes({31, 12, 9}), 999ms, {0, 30, 7, 31, 12, 9}},
        {"59 s", Bytes({7, 30}), Bytes({31, 12, 9}), 59s, {59, 30, 7, 31, 12, 9}},
        {"a minute", Bytes({7, 30}), Bytes({31, 12, 9}), 60s, {0, 31, 7, 31, 12, 9}},
        {"an hour and a bit", Bytes({7, 59}), Bytes({1, 1, 10}), 3725s, {5, 1, 9, 1, 1, 10}},
        {"new year", Bytes({23, 59}), Bytes({31, 12, 9}), 60s, {0, 0, 0, 1, 1, 10}},
        {"new century", Bytes({23, 59}), Bytes({31, 12, 99}), 60s, {0, 0, 0, 1, 1, 0}},
        {"April has 30 days", Bytes({23, 59}), Bytes({30, 4, 10}), 60s, {0, 0, 0, 1, 5, 10}},
        {"February 23", Bytes({23, 59}), Bytes({28, 2, 23}), 60s, {0, 0, 0, 1, 3, 23}},
        {"February 24", Bytes({23, 59}), Bytes({28, 2, 24}), 60s, {0, 0, 0, 29, 2, 24}},
        {"February 00", Bytes({23, 59}), Bytes({28, 2, 0}), 60s, {0, 0, 0, 29, 2, 0}},
        {"400 days", Bytes({0, 0}), Bytes({1, 1, 0}), 400 * 24h, {0, 0, 0, 4, 2, 1}},
        // Taken as typed; a field beyond its range wraps at its next step.
        {"99:99 as sent", Bytes({99, 99}), Bytes({45, 13, 200}), 59s, {59, 99, 99, 45, 13, 200}},
        {"99:99 wraps", Bytes({99, 99}), Bytes({5, 6, 7}), 60s, {0, 0, 0, 6, 6, 7}},
        {"day 45 wraps", Bytes({23, 59}), Bytes({45, 6, 7}), 60s, {0, 0, 0, 1, 7, 7}},
        {"month 13 wraps", Bytes({23, 59}), Bytes({31, 13, 7}), 60s, {0, 0, 0, 1, 1, 8}},
        {"day 0 steps to 1", Bytes({23, 59}), Bytes({0, 6, 7}), 60s, {0, 0, 0, 1, 6, 7}},
    };
    for (const Case& c : cases) {
        sim.SetDeviceClock(SimDateTime{33, 44, 11, 2, 3, 4});
        EXPECT_TRUE(Ask(sim, cmd::kSetTime, c.time).empty()) << c.name << ": one-way";
        EXPECT_TRUE(Ask(sim, cmd::kSetDate, c.date).empty()) << c.name << ": one-way";
        clock.now += c.later;
        EXPECT_EQ(ClockBytes(Status()), c.reads) << c.name;
    }
}

// Setting the time restarts its seconds; setting the date leaves the time
// running; neither needs the other.
TEST_F(Live, TimeAndDateAreSetApart) {
    sim.SetDeviceClock(SimDateTime{0, 0, 10, 5, 6, 7});
    clock.now += 25s;
    Ask(sim, cmd::kSetTime, Bytes({12, 34}));
    EXPECT_EQ(ClockBytes(Status()), (std::vector<int>{0, 34, 12, 5, 6, 7}));
    clock.now += 3725s;
    Ask(sim, cmd::kSetDate, Bytes({1, 2, 3}));
    EXPECT_EQ(ClockBytes(Status()), (std::vector<int>{5, 36, 13, 1, 2, 3}));
    clock.now += 1s;
    EXPECT_EQ(ClockBytes(Status()), (std::vector<int>{6, 36, 13, 1, 2, 3}));
}

TEST_F(Live, MalformedRequestsAreIgnoredAndCounted) {
    struct Case {
        std::uint8_t command;
        QByteArray payload;
    };
    const Case cases[] = {
        {cmd::kSetTime, Bytes({7})},         {cmd::kSetTime, Bytes({7, 30, 0})},
        {cmd::kSetDate, Bytes({31, 12})},    {cmd::kSetDate, Bytes({31, 12, 9, 0})},
        {cmd::kStatus, Bytes({0})},          {cmd::kKeeloqLearn, Bytes({1})},
        {cmd::kKeeloqDeleteAll, Bytes({1})},
    };
    sim.SetDeviceClock(SimDateTime{1, 2, 3, 4, 5, 6});
    sim.State().live.fobs = {true, false, false, false, false, false, false};
    sim.State().live.fobPressAfter = 0ms;
    for (const Case& c : cases) {
        const std::string name =
            std::to_string(c.command) + " " + c.payload.toHex(' ').toStdString();
        const int before = sim.IgnoredCount(c.command);
        EXPECT_TRUE(Ask(sim, c.command, c.payload).empty()) << name;
        EXPECT_EQ(sim.IgnoredCount(c.command), before + 1) << name;
    }
    EXPECT_EQ(sim.DeviceClock(), (SimDateTime{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(sim.State().live.fobs,
              (std::array<bool, kSimFobSlots>{true, false, false, false, false, false, false}));
}

// 111 is answered at once; the fob is pressed a few seconds later, and the
// controller reports the slot it took in a frame of its own.
TEST_F(Live, LearnedFobIsReportedWhenItsTimeComes) {
    EXPECT_EQ(Ask(sim, cmd::kKeeloqLearn, {}),
              (std::vector<Frame>{Frame{0, cmd::kKeeloqLearn, {}}}));
    ASSERT_EQ(sim.NextDue(), clock.now + 3s);
    clock.now += 2999ms;
    EXPECT_TRUE(Taken().empty());
    clock.now += 1ms;
    EXPECT_EQ(Taken(), (std::vector<Frame>{Frame{0, cmd::kKeeloqLearned, Bytes({1})}}));
    EXPECT_EQ(sim.State().live.fobs[0], true);
    EXPECT_FALSE(sim.NextDue());
    clock.now += 1h;
    EXPECT_TRUE(Taken().empty()) << "one press, one report";
}

TEST_F(Live, FobGoesToTheLowestFreeSlot) {
    struct Case {
        std::array<bool, kSimFobSlots> before;
        std::vector<Frame> reports;
        std::array<bool, kSimFobSlots> after;
    };
    const bool o = true, _ = false;
    const Case cases[] = {
        {{_, _, _, _, _, _, _}, {Frame{0, cmd::kKeeloqLearned, Bytes({1})}}, {o, _, _, _, _, _, _}},
        {{o, o, _, o, _, _, _}, {Frame{0, cmd::kKeeloqLearned, Bytes({3})}}, {o, o, o, o, _, _, _}},
        {{o, o, o, o, o, o, _}, {Frame{0, cmd::kKeeloqLearned, Bytes({7})}}, {o, o, o, o, o, o, o}},
        // No room: the controller reports nothing and the learning runs out.
        {{o, o, o, o, o, o, o}, {}, {o, o, o, o, o, o, o}},
    };
    sim.State().live.fobPressAfter = 0ms;
    for (const Case& c : cases) {
        sim.State().live.fobs = c.before;
        std::vector<Frame> expected{Frame{0, cmd::kKeeloqLearn, {}}};
        expected.insert(expected.end(), c.reports.begin(), c.reports.end());
        EXPECT_EQ(Ask(sim, cmd::kKeeloqLearn, {}), expected) << "immediate: right behind the reply";
        EXPECT_EQ(sim.State().live.fobs, c.after);
    }
}

TEST_F(Live, AFobNeverPressedIsNotReportedUnlessATestPressesIt) {
    sim.State().live.fobPressAfter.reset();
    EXPECT_FALSE(sim.PressFob()) << "no learning waits";
    Ask(sim, cmd::kKeeloqLearn, {});
    clock.now += 24h;
    EXPECT_TRUE(Taken().empty());
    EXPECT_TRUE(sim.FobLearning());
    EXPECT_TRUE(sim.PressFob());
    EXPECT_EQ(Taken(), (std::vector<Frame>{Frame{0, cmd::kKeeloqLearned, Bytes({1})}}));
    EXPECT_FALSE(sim.PressFob()) << "a second press learns nothing";
}

TEST_F(Live, ASecondLearnRequestStartsTheWaitAgain) {
    Ask(sim, cmd::kKeeloqLearn, {});
    clock.now += 2s;
    Ask(sim, cmd::kKeeloqLearn, {});
    clock.now += 2s;
    EXPECT_TRUE(Taken().empty());
    clock.now += 1s;
    EXPECT_EQ(Taken(), (std::vector<Frame>{Frame{0, cmd::kKeeloqLearned, Bytes({1})}}));
    EXPECT_EQ(sim.State().live.fobs[1], false) << "one fob learned, not two";
}

TEST_F(Live, EraseEmptiesTheFobMemoryAndEndsALearning) {
    sim.State().live.fobs = {true, false, true, true, false, false, true};
    Ask(sim, cmd::kKeeloqLearn, {});
    EXPECT_EQ(Ask(sim, cmd::kKeeloqDeleteAll, {}),
              (std::vector<Frame>{Frame{0, cmd::kKeeloqDeleteAll, {}}}));
    EXPECT_EQ(sim.State().live.fobs, (std::array<bool, kSimFobSlots>{}));
    clock.now += 1h;
    EXPECT_TRUE(Taken().empty()) << "the erase ended the learning";
    EXPECT_FALSE(sim.FobLearning());
}

TEST_F(Live, KeysAndDtmfGoOutAsAsked) {
    const KeyCodeBytes key{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    sim.HoldKey(key);
    sim.SendDtmf(7);
    sim.SendDtmf(0xFF);
    EXPECT_EQ(Taken(), (std::vector<Frame>{
                           Frame{0, cmd::kTouchKeyRead,
                                 Bytes({1, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF})},
                           Frame{0, cmd::kDtmfData, Bytes({7})},
                           Frame{0, cmd::kDtmfData, Bytes({0xFF})},
                       }));
}

// The failure modes of the live commands, each as the wire shows it, and
// what the controller did all the same.
TEST_F(Live, FailureModes) {
    struct Case {
        const char* name;
        std::uint8_t command;
        std::function<void(SimFailures&)> fault;
        std::function<bool(const std::vector<Frame>&)> wire;
        std::array<bool, kSimFobSlots> fobsAfter; // from slots 1 and 2 used
    };
    const bool o = true, _ = false;
    auto only = [](std::uint8_t code, int size) {
        return [=](const std::vector<Frame>& f) {
            return f.size() == 1 && f[0].command == code && f[0].payload.size() == size;
        };
    };
    auto nothing = [](const std::vector<Frame>& f) { return f.empty(); };
    const Case cases[] = {
        {"80 no reply",
         cmd::kStatus,
         [](SimFailures& f) { f.noReplyTo.insert(cmd::kStatus); },
         nothing,
         {o, o, _, _, _, _, _}},
        {"80 wrong code",
         cmd::kStatus,
         [](SimFailures& f) { f.wrongEcho[cmd::kStatus] = EchoField::Code; },
         only(cmd::kStatus ^ 0x80, kStatusSize),
         {o, o, _, _, _, _, _}},
        {"80 short",
         cmd::kStatus,
         [](SimFailures& f) { f.shortReplyTo.insert(cmd::kStatus); },
         only(cmd::kStatus, kStatusSize - 1),
         {o, o, _, _, _, _, _}},
        // Unanswered, the request was not taken: no learning, no erase.
        {"111 no reply",
         cmd::kKeeloqLearn,
         [](SimFailures& f) { f.noReplyTo.insert(cmd::kKeeloqLearn); },
         nothing,
         {o, o, _, _, _, _, _}},
        {"110 no reply",
         cmd::kKeeloqDeleteAll,
         [](SimFailures& f) { f.noReplyTo.insert(cmd::kKeeloqDeleteAll); },
         nothing,
         {o, o, _, _, _, _, _}},
        // A wrong code reaches no one, but the controller did its part.
        {"111 wrong code",
         cmd::kKeeloqLearn,
         [](SimFailures& f) { f.wrongEcho[cmd::kKeeloqLearn] = EchoField::Code; },
         [](const std::vector<Frame>& f) {
             return f.size() == 2 && f[0] == Frame{0, cmd::kKeeloqLearn ^ 0x80, {}} &&
                    f[1] == Frame{0, cmd::kKeeloqLearned, Bytes({3})};
         },
         {o, o, o, _, _, _, _}},
        {"110 wrong code",
         cmd::kKeeloqDeleteAll,
         [](SimFailures& f) { f.wrongEcho[cmd::kKeeloqDeleteAll] = EchoField::Code; },
         only(cmd::kKeeloqDeleteAll ^ 0x80, 0),
         {_, _, _, _, _, _, _}},
        // Stopped answering, it takes no command at all.
        {"111 after the stop",
         cmd::kKeeloqLearn,
         [](SimFailures& f) { f.stopAfterFrames = 0; },
         nothing,
         {o, o, _, _, _, _, _}},
    };
    for (const Case& c : cases) {
        FakeSimClock fake;
        Simulator s;
        s.SetClock(fake);
        s.State().live.fobs = {o, o, _, _, _, _, _};
        s.State().live.fobPressAfter = 0ms;
        c.fault(s.Failures());
        const std::vector<Frame> wire = Ask(s, c.command, {});
        EXPECT_TRUE(c.wire(wire)) << c.name << ": " << wire.size() << " frames";
        EXPECT_EQ(s.State().live.fobs, c.fobsAfter) << c.name;
    }
}

// The unasked frames reach a configurator that only receives: the learned
// fob is on the line when its time comes, with no request in between.
TEST_F(Live, ADemoPortDeliversTimedFramesWithoutARequest) {
    for (const bool paced : {false, true}) {
        auto s = std::make_shared<Simulator>();
        FakeSimClock fake;
        s->SetClock(fake);
        s->Pacing().on = paced;
        DemoFramePort port(s, fake);
        ASSERT_TRUE(port.Open("demo", 9600));
        port.Send(Frame{0, cmd::kKeeloqLearn, {}});
        ASSERT_EQ(port.Receive(100), (Frame{0, cmd::kKeeloqLearn, {}})) << paced;
        const SimClock::TimePoint learned = *s->NextDue();
        // The status poll: a 10 ms receive every 200 ms.
        std::optional<Frame> got;
        int polls = 0;
        while (!got && polls < 100) {
            got = port.Receive(10);
            ++polls;
            if (!got)
                fake.now += 190ms;
        }
        ASSERT_TRUE(got) << paced;
        EXPECT_EQ(*got, (Frame{0, cmd::kKeeloqLearned, Bytes({1})})) << paced;
        EXPECT_GE(fake.now, learned) << paced;
        EXPECT_LT(fake.now, learned + 200ms) << paced << ": within a poll of falling due";
        EXPECT_EQ(s->ReceivedTotal(), 1) << paced;
    }
}

// A receive whose bound covers the moment returns the frame then, not at
// its bound's end and not a poll later.
TEST_F(Live, AReceiveWakesForATimedFrame) {
    for (const bool paced : {false, true}) {
        auto s = std::make_shared<Simulator>();
        FakeSimClock fake;
        s->SetClock(fake);
        s->Pacing().on = paced;
        s->State().live.fobPressAfter = 3s;
        DemoFramePort port(s, fake);
        ASSERT_TRUE(port.Open("demo", 9600));
        port.Send(Frame{0, cmd::kKeeloqLearn, {}});
        ASSERT_TRUE(port.Receive(100)) << paced;
        const SimClock::TimePoint due = *s->NextDue();
        const std::optional<Frame> got = port.Receive(10000);
        ASSERT_TRUE(got) << paced;
        EXPECT_EQ(got->command, cmd::kKeeloqLearned) << paced;
        const Frame report{0, cmd::kKeeloqLearned, Bytes({1})};
        const auto wire = paced ? std::chrono::duration_cast<SimClock::Duration>(
                                      kByteTime * EncodeFrame(report).size())
                                : SimClock::Duration{};
        EXPECT_EQ(fake.now, due + wire) << paced;
    }
}

// The demo's stand-in for a user at the reader: a second of silence on the
// line brings one new key; a configurator that keeps polling sees none.
TEST_F(Live, AQuietLineBringsOneDemoKeyPerQuietSpell) {
    sim.State().live.keyWhenQuietFor = 1s;
    EXPECT_TRUE(Taken().empty());
    clock.now += 1h;
    EXPECT_TRUE(Taken().empty()) << "no key before the configurator ever spoke";

    // Polling every 200 ms for 5 s: status replies only.
    for (int i = 0; i < 25; ++i) {
        for (const Frame& f : Ask(sim, cmd::kStatus, {}))
            EXPECT_EQ(f.command, cmd::kStatus);
        clock.now += 200ms;
    }
    // The polling stops (a key is awaited).
    clock.now += 799ms;
    EXPECT_TRUE(Taken().empty());
    clock.now += 1ms;
    const std::vector<Frame> first = Taken();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].command, cmd::kTouchKeyRead);
    EXPECT_EQ(first[0].payload.size(), kKeyCodeBytes);
    EXPECT_EQ(first[0].payload[0], 1) << "a touch key's family byte";
    clock.now += 1h;
    EXPECT_TRUE(Taken().empty()) << "one key until the next request";

    Ask(sim, cmd::kStatus, {});
    clock.now += 1s;
    const std::vector<Frame> second = Taken();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].command, cmd::kTouchKeyRead);
    EXPECT_NE(second[0].payload, first[0].payload) << "a new key, not one already stored";
}

} // namespace
} // namespace kavel
