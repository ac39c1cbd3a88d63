// The input trends: the ring of samples behind them, the plot following its
// thresholds and ageing its samples, and the window recording each status
// reply into them.
#include "shell/MainWindowHarness.h"
#include "shell/PagesHarness.h"

#include "shell/pages/InputTrend.h"
#include "shell/pages/IoPages.h"
#include "shell/pages/TrendBuffer.h"

#include <QImage>
#include <QProgressBar>
#include <QSlider>
#include <QStackedWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace kavel {
namespace {

// A clock the test moves by hand.
struct ManualClock {
    std::shared_ptr<std::int64_t> now = std::make_shared<std::int64_t>(1'000'000);
    TrendClock Fn() const {
        return [now = now] { return *now; };
    }
    void Advance(std::int64_t ms) { *now += ms; }
    std::int64_t Now() const { return *now; }
};

struct Shown {
    int value;
    bool joined;
    bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& s, std::ostream* os) {
    *os << '{' << s.value << (s.joined ? ", joined}" : ", apart}");
}

class TrendBufferTest : public ::testing::Test {
protected:
    std::vector<Shown> Recent() const {
        std::vector<Shown> out;
        buffer.ForEachRecent(clock.Now(), [&](const TrendSample& s, bool joined) {
            out.push_back({s.value, joined});
        });
        return out;
    }
    // Adds the values one poll apart.
    void AddEvery(std::int64_t stepMs, int first, int count) {
        for (int i = 0; i < count; ++i) {
            clock.Advance(stepMs);
            buffer.Add(first + i);
        }
    }

    ManualClock clock;
    TrendBuffer buffer{clock.Fn()};
};

TEST_F(TrendBufferTest, ASampleShowsForExactlyAMinute) {
    buffer.Add(7);
    clock.Advance(TrendBuffer::kSpanMs);
    EXPECT_TRUE(buffer.HasRecent(clock.Now()));
    EXPECT_EQ(Recent(), (std::vector<Shown>{{7, false}}));
    clock.Advance(1);
    EXPECT_FALSE(buffer.HasRecent(clock.Now()));
    EXPECT_TRUE(Recent().empty());
    // Aged out is only not shown: the ring still holds it until overwritten.
    EXPECT_EQ(buffer.Size(), 1);
}

TEST_F(TrendBufferTest, AFullRingDropsTheOldestAndKeepsTheOrder) {
    AddEvery(200, 0, TrendBuffer::kCapacity + 55);
    EXPECT_EQ(buffer.Size(), TrendBuffer::kCapacity);
    const std::vector<Shown> shown = Recent();
    ASSERT_EQ(shown.size(), std::size_t(TrendBuffer::kCapacity));
    for (int i = 0; i < TrendBuffer::kCapacity; ++i) {
        EXPECT_EQ(shown[std::size_t(i)].value, 55 + i) << i;
        EXPECT_EQ(shown[std::size_t(i)].joined, i > 0) << i;
    }
    EXPECT_EQ(buffer.LatestAt(), clock.Now());
}

TEST_F(TrendBufferTest, AfterAWrapOnlyTheLastMinuteShows) {
    // A full ring, half a minute of silence, then five more polls: the first
    // half minute of the ring is older than a minute by now.
    AddEvery(200, 0, TrendBuffer::kCapacity);
    clock.Advance(30'000);
    AddEvery(200, 1000, 5);
    const std::vector<Shown> shown = Recent();
    ASSERT_FALSE(shown.empty());
    // The ring's polls ran from 0.2 s to 60 s and it is 91 s now: those from
    // 31 s on, one every 200 ms, are still within the minute.
    const int oldShown = (60'000 - 31'000) / 200 + 1;
    ASSERT_EQ(shown.size(), std::size_t(oldShown + 5));
    EXPECT_EQ(shown.front(), (Shown{TrendBuffer::kCapacity - oldShown, false}));
    EXPECT_EQ(shown[std::size_t(oldShown - 1)].value, TrendBuffer::kCapacity - 1);
    // The silence breaks the line; the new polls join each other again.
    EXPECT_EQ(shown[std::size_t(oldShown)], (Shown{1000, false}));
    EXPECT_EQ(shown.back(), (Shown{1004, true}));
}

TEST_F(TrendBufferTest, SamplesFurtherApartThanTheGapAreNotJoined) {
    const struct {
        std::int64_t stepMs;
        bool joined;
    } cases[] = {
        {200, true},                       // the ordinary poll
        {400, true},                       // one reply missed
        {TrendBuffer::kGapMs, true},       // the longest still joined
        {TrendBuffer::kGapMs + 1, false},  // a pause of the poll
        {TrendBuffer::kSpanMs / 2, false}, // a reconnect half a minute on
    };
    for (const auto& c : cases) {
        buffer.Clear();
        buffer.Add(1);
        clock.Advance(c.stepMs);
        buffer.Add(2);
        EXPECT_EQ(Recent(), (std::vector<Shown>{{1, false}, {2, c.joined}})) << c.stepMs;
    }
}

TEST_F(TrendBufferTest, ClearForgetsEverySample) {
    AddEvery(200, 0, 20);
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_FALSE(buffer.HasRecent(clock.Now()));
    AddEvery(200, 50, 2);
    EXPECT_EQ(Recent(), (std::vector<Shown>{{50, false}, {51, true}}));
}

// Pixels of a colour in rows y-1..y+1 of an image, as drawn lines land on them.
int CountNear(const QImage& image, int y, const QColor& colour) {
    int n = 0;
    for (int row = std::max(0, y - 1); row <= std::min(image.height() - 1, y + 1); ++row)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, row) == colour)
                ++n;
    return n;
}

int CountAll(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++n;
    return n;
}

class InputTrendPage : public ::testing::Test {
protected:
    InputTrendPage() {
        trend = h.Find<InputTrend>(QStringLiteral("trendInp4"));
        trend->SetClock(clock.Fn());
        // The trend at the size its page gives it.
        for (QWidget* w = trend; w->parentWidget(); w = w->parentWidget())
            if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
                stack->setCurrentWidget(w);
        h.window.resize(1000, 800);
        h.window.show();
        QCoreApplication::processEvents();
    }
    QSlider* Bar(const char* name) {
        return h.Find<QSlider>(QString::fromLatin1(name) + QStringLiteral("4"));
    }
    QImage Picture() { return trend->grab().toImage(); }

    test::PagesHarness h;
    ManualClock clock;
    InputTrend* trend = nullptr;
};

TEST_F(InputTrendPage, TheThresholdLinesFollowTheBars) {
    Bar("tbHighBorderInp")->setValue(3000);
    Bar("tbLowBorderInp")->setValue(1000);
    EXPECT_EQ(trend->HighThreshold(), 3000);
    EXPECT_EQ(trend->LowThreshold(), 1000);
    QImage before = Picture();
    EXPECT_GT(CountNear(before, trend->LevelY(3000), InputTrend::HighColor()), 100);
    EXPECT_GT(CountNear(before, trend->LevelY(1000), InputTrend::LowColor()), 100);

    // The lower bar pushed above the upper one takes it along: both lines move.
    Bar("tbLowBorderInp")->setValue(3500);
    EXPECT_EQ(trend->HighThreshold(), 3500);
    EXPECT_EQ(trend->LowThreshold(), 3500);
    const QImage after = Picture();
    EXPECT_EQ(CountNear(after, trend->LevelY(1000), InputTrend::LowColor()), 0);
    EXPECT_EQ(CountNear(after, trend->LevelY(3000), InputTrend::HighColor()), 0);
    EXPECT_GT(CountNear(after, trend->LevelY(3500), InputTrend::HighColor()) +
                  CountNear(after, trend->LevelY(3500), InputTrend::LowColor()),
              100);
}

TEST_F(InputTrendPage, AProjectsThresholdsShowOnTheTrend) {
    h.state.settings.inputs[3].tbHighBorderInp = 2500;
    h.state.settings.inputs[3].tbLowBorderInp = 700;
    h.binder.Refresh();
    EXPECT_EQ(trend->HighThreshold(), 2500);
    EXPECT_EQ(trend->LowThreshold(), 700);
    // Another input's trend keeps its own.
    EXPECT_EQ(h.Find<InputTrend>(QStringLiteral("trendInp5"))->HighThreshold(), 0);
}

TEST_F(InputTrendPage, TheLevelLineShowsUntilItsSamplesAgeOut) {
    EXPECT_EQ(CountAll(Picture(), InputTrend::LevelColor()), 0);
    for (int i = 0; i < 50; ++i) {
        clock.Advance(200);
        trend->AddSample(2000);
    }
    // A steady level: a line across the newest ten seconds at its height.
    EXPECT_GT(CountNear(Picture(), trend->LevelY(2000), InputTrend::LevelColor()), 50);
    // Out of range values are drawn at the plot's edge, not outside it.
    trend->AddSample(9000);
    EXPECT_EQ(trend->Samples().LatestAt(), clock.Now());
    clock.Advance(TrendBuffer::kSpanMs + 1);
    EXPECT_EQ(CountAll(Picture(), InputTrend::LevelColor()), 0);
}

class MainWindowTrend : public MainWindowTest {
protected:
    MainWindowTrend() { form->Live().SetTrendClock(clock.Fn()); }
    // One poll a tick, as the 200 ms timer would run them.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.Advance(kStatusTickMs);
            Tick();
        }
    }
    std::vector<int> Values(int input) {
        std::vector<int> out;
        form->Pages()->Input(input)->Trend()->Samples().ForEachRecent(
            clock.Now(), [&](const TrendSample& s, bool) { out.push_back(s.value); });
        return out;
    }

    ManualClock clock;
};

TEST_F(MainWindowTrend, EachReplyLandsInTheTrendOfEveryInputShownOrNot) {
    sim->State().live.levels[2] = 1234;
    sim->State().live.levels[7] = 65280;
    Connect();
    Ticks(6);
    // The first tick only asks; each later one takes a reply.
    const std::vector<int> third = Values(3);
    ASSERT_EQ(third.size(), 5u);
    EXPECT_EQ(third, std::vector<int>(5, 1234));
    EXPECT_EQ(Values(8), std::vector<int>(5, kLevelGaugeMax));
    EXPECT_EQ(form->Pages()->Input(3)->Trend()->Samples().LatestAt(), clock.Now());
    EXPECT_EQ(Find<QProgressBar>("pbCurrStateInp3")->value(), 1234);

    // The reply taken next was made when it was asked for: the new level
    // shows one tick later.
    sim->State().live.levels[2] = 3000;
    Ticks(1);
    EXPECT_EQ(Values(3).back(), 1234);
    Ticks(1);
    EXPECT_EQ(Values(3).back(), 3000);
    EXPECT_EQ(Values(3).size(), 7u);
}

TEST_F(MainWindowTrend, ADisconnectEmptiesTheTrendsAndAReconnectStartsOver) {
    Connect();
    Ticks(4);
    ASSERT_FALSE(Values(1).empty());
    Click("bClosePort");
    ASSERT_FALSE(form->Session().IsConnected());
    EXPECT_EQ(form->Pages()->Input(1)->Trend()->Samples().Size(), 0);
    EXPECT_EQ(form->Pages()->Input(10)->Trend()->Samples().Size(), 0);
    Ticks(3); // no poll while disconnected
    EXPECT_EQ(form->Pages()->Input(1)->Trend()->Samples().Size(), 0);

    Connect();
    EXPECT_EQ(form->Pages()->Input(1)->Trend()->Samples().Size(), 0);
    Ticks(3);
    EXPECT_EQ(Values(1).size(), 2u);
}

TEST_F(MainWindowTrend, ASilentControllersSamplesAgeOutOfTheMinute) {
    Connect();
    Ticks(4);
    ASSERT_EQ(Values(5).size(), 3u);
    // Still connected, but no reply comes any more.
    StatusPollPause pause(form->Host());
    Ticks(2); // the first takes the reply to the last request
    ASSERT_EQ(Values(5).size(), 4u);
    // A minute after that reply it is the only one left; then it goes too.
    clock.Advance(TrendBuffer::kSpanMs - kStatusTickMs);
    EXPECT_EQ(Values(5).size(), 1u);
    clock.Advance(1);
    EXPECT_TRUE(Values(5).empty());
    EXPECT_FALSE(form->Pages()->Input(5)->Trend()->Samples().HasRecent(clock.Now()));
}

} // namespace
} // namespace kavel
