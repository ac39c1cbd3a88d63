// The status poll in the window against the demo controller: what each tick
// shows, and setting the controller's clock from the clock page.
#include "shell/MainWindowHarness.h"

#include "link/CommandCodes.h"
#include "shell/pages/ConfigPages.h"
#include "shell/pages/TouchKeyDialog.h"
#include "sim/SimTestUtil.h"

#include <QLineEdit>
#include <QProgressBar>

namespace kavel {
namespace {

class MainWindowLive : public MainWindowTest {
protected:
    // The request goes out on one tick and its reply is taken on the next.
    void Ticks(int n = 2) {
        for (int i = 0; i < n; ++i)
            Tick();
    }
    QString Edit(const char* name) { return Find<QLineEdit>(name)->text(); }
};

TEST_F(MainWindowLive, EachReplyShowsOnItsGaugesAndLabels) {
    sim->State().live.levels[0] = 4080;
    sim->State().live.levels[9] = 65280;
    sim->State().live.batteryRaw = 255;
    sim->State().live.gsmSignal = 10;
    sim->State().live.gsmState = 34;
    sim->SetDeviceClock(SimDateTime{5, 7, 9, 31, 12, 9});
    Connect();
    Ticks();
    EXPECT_EQ(Find<QProgressBar>("pbCurrStateInp1")->value(), 4080);
    EXPECT_EQ(Text("Label65"), QStringLiteral("99 %"));
    EXPECT_EQ(Find<QProgressBar>("pbCurrStateInp10")->value(), 4095);
    EXPECT_EQ(Text("Label314"), QStringLiteral("100 %"));
    EXPECT_TRUE(Text("Label10").endsWith(QStringLiteral("V")));
    EXPECT_TRUE(Text("Label10").startsWith(QStringLiteral("1"))) << Text("Label10").toStdString();
    EXPECT_EQ(Find<QProgressBar>("pbCurrSignal")->value(), 20);
    EXPECT_EQ(Text("Label14"), QStringLiteral("39 %"));
    EXPECT_EQ(Text("LCurrState"), QStringLiteral("Ошибка SIM карты"));
    EXPECT_TRUE(Edit("meDevTime").startsWith(QStringLiteral("09:07")))
        << Edit("meDevTime").toStdString();
    EXPECT_EQ(Edit("meDevDate"), QStringLiteral("31.12.09"));
}

TEST_F(MainWindowLive, NoRequestWhileDisconnectedOrWhileTheKeyDialogWaits) {
    Ticks();
    EXPECT_EQ(sim->ReceivedCount(cmd::kStatus), 0);
    Connect();
    {
        StatusPollPause pause(form->Host());
        Ticks(3);
        EXPECT_EQ(sim->ReceivedCount(cmd::kStatus), 0);
    }
    Ticks(1);
    EXPECT_EQ(sim->ReceivedCount(cmd::kStatus), 1);
}

TEST_F(MainWindowLive, TheClockPageSetsTheControllersClock) {
    Connect();
    Find<QLineEdit>("mePCTime")->setText(QStringLiteral("07:30"));
    Click("bSetDevTime");
    Find<QLineEdit>("mePCDate")->setText(QStringLiteral("01.02.25"));
    Click("bSetDevDate");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    Ticks();
    EXPECT_TRUE(Edit("meDevTime").startsWith(QStringLiteral("07:30")))
        << Edit("meDevTime").toStdString();
    EXPECT_EQ(Edit("meDevDate"), QStringLiteral("01.02.25"));

    // An impossible time is refused and nothing is sent.
    Find<QLineEdit>("mePCTime")->setText(QStringLiteral("25:00"));
    Click("bSetDevTime");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("25:00")));
    EXPECT_EQ(sim->ReceivedCount(cmd::kSetTime), 1);

    // One click sets both from the computer's clock.
    Click("bSyncTime");
    EXPECT_EQ(sim->ReceivedCount(cmd::kSetTime), 2);
    EXPECT_EQ(sim->ReceivedCount(cmd::kSetDate), 2);
}

// "Обновить" reads the clock alone, also while something pauses the status poll.
TEST_F(MainWindowLive, RefreshReadsTheControllersClockAlone) {
    sim->SetDeviceClock(SimDateTime{5, 7, 9, 31, 12, 9});
    Connect();
    StatusPollPause pause(form->Host());
    Click("bReadClock");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    EXPECT_EQ(sim->ReceivedCount(cmd::kStatus), 1);
    EXPECT_TRUE(Edit("meDevTime").startsWith(QStringLiteral("09:07")))
        << Edit("meDevTime").toStdString();
    EXPECT_EQ(Edit("meDevDate"), QStringLiteral("31.12.09"));

    // A controller that does not answer leaves the clock as it was shown.
    sim->SetDeviceClock(SimDateTime{0, 30, 10, 1, 1, 10});
    sim->Failures().noReplyTo = {cmd::kStatus};
    Click("bReadClock");
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(Edit("meDevDate"), QStringLiteral("31.12.09"));
}

TEST_F(MainWindowLive, TheAddKeyDialogTakesTheKeyTheDemoHoldsToItsReader) {
    // The demo holds a key once the window has sent nothing for a second:
    // the dialog's pause of the status requests is what lets it come.
    test::FakeSimClock clock;
    sim->SetClock(clock);
    sim->State().live.keyWhenQuietFor = std::chrono::seconds(1);
    Connect();
    for (int i = 0; i < 10; ++i) { // polling: never a second of quiet
        clock.now += std::chrono::milliseconds(200);
        Ticks(1);
    }
    EXPECT_EQ(sim->ReceivedCount(cmd::kTouchKeyRead), 0);
    Click("Button18");
    TouchKeyDialog& d = *form->Pages()->KeyDialog();
    ASSERT_TRUE(d.isVisible());
    const int statusBefore = sim->ReceivedCount(cmd::kStatus);
    for (int i = 0; i < 7; ++i) {
        clock.now += std::chrono::milliseconds(200);
        Ticks(1);
    }
    const QString shown = d.KeyText();
    EXPECT_EQ(sim->ReceivedCount(cmd::kStatus), statusBefore); // paused while it waits
    d.eName->setText(QStringLiteral("Дворник"));
    d.bCont_add->click();
    WaitIdle();
    // The demo's first key, last byte first as the reader gives it.
    const KeyCodeBytes held = DemoKeyCode(0);
    QStringList pairs;
    for (int i = 7; i >= 0; --i)
        pairs << QStringLiteral("%1").arg(held[i], 2, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(shown, pairs.join(QLatin1Char(' ')));
    EXPECT_EQ(form->State().settings.touchKeys[0].code, shown);
    EXPECT_EQ(form->State().settings.touchKeys[0].name, QStringLiteral("Дворник"));
    // Polling comes back with the dialog closed; a key held now is not asked for.
    Ticks(1);
    EXPECT_EQ(sim->ReceivedCount(cmd::kStatus), statusBefore + 1);
    sim->HoldKey(DemoKeyCode(5));
    Ticks(1);
    EXPECT_EQ(form->State().settings.touchKeys[1].code, QString());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
}

} // namespace
} // namespace kavel
