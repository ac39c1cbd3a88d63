// The status poll in the window against the demo controller: what each tick
// shows, and setting the controller's clock from the clock page.
#include "shell/test_mainform_harness.h"

#include "link/CommandCodes.h"

#include <QLineEdit>
#include <QProgressBar>

namespace kavel {
namespace {

class MainFormLive : public MainFormTest {
protected:
    // Choosing the demo port makes the harness's port factory return a port on the shared
    // simulator. Messages are cleared so each test sees only the ones its own steps cause.
    void Connect() {
        ChoosePort(QString::fromLatin1(kDemoPortName));
        Click("bConnectDev");
        ASSERT_TRUE(form->Link().IsConnected());
        messages.clear();
    }
    // The request goes out on one tick and its reply is taken on the next.
    void Ticks(int n = 2) {
        for (int i = 0; i < n; ++i)
            form->Timer1Timer();
    }
    QString Edit(const char* name) { return Find<QLineEdit>(name)->text(); }
};

TEST_F(MainFormLive, EachReplyShowsOnItsGaugesAndLabels) {
    // The gauges top out at 4095. So 4080 is expected to show as 99 %, which is 99.6 cut down
    // rather than rounded, and 65280 is expected to clip to 4095 and show as 100 %.
    sim->State().live.levels[0] = 4080;
    sim->State().live.levels[9] = 65280;
    sim->State().live.batteryRaw = 255;
    sim->State().live.gsmSignal = 10;
    sim->State().live.gsmState = 34;
    // The fields run seconds, minutes, hours, day, month, year. So 5, 7, 9 is expected to read
    // back as a time starting 09:07, and the last three fill the date field.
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
    // The state code is shown as a sentence; here that is the SIM card error text.
    EXPECT_EQ(Text("LCurrState"), QStringLiteral("Ошибка SIM карты"));
    EXPECT_TRUE(Edit("meDevTime").startsWith(QStringLiteral("09:07")))
        << Edit("meDevTime").toStdString();
    EXPECT_EQ(Edit("meDevDate"), QStringLiteral("31.12.09"));
}

TEST_F(MainFormLive, NoRequestWhileDisconnectedOrWhileTheKeyDialogWaits) {
    // Ticks before any connection must not send a status request.
    Ticks();
    EXPECT_EQ(sim->ReceivedCount(cmd::kStatus), 0);
    Connect();
    form->State().statusPollingEnabled = false;
    Ticks(3);
    EXPECT_EQ(sim->ReceivedCount(cmd::kStatus), 0);
    form->State().statusPollingEnabled = true;
    // Once polling is back on, a single tick sends the request, so the count is exactly one.
    Ticks(1);
    EXPECT_EQ(sim->ReceivedCount(cmd::kStatus), 1);
}

TEST_F(MainFormLive, TheClockPageSetsTheControllersClock) {
    Connect();
    Find<QLineEdit>("mePCTime")->setText(QStringLiteral("07:30"));
    // Time and date go out as separate commands, each from its own button.
    Click("bSetDevTime");
    Find<QLineEdit>("mePCDate")->setText(QStringLiteral("01.02.25"));
    Click("bSetDevDate");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    // Two ticks let the next status reply bring the new clock back into the device fields.
    Ticks();
    EXPECT_TRUE(Edit("meDevTime").startsWith(QStringLiteral("07:30")))
        << Edit("meDevTime").toStdString();
    EXPECT_EQ(Edit("meDevDate"), QStringLiteral("01.02.25"));

    // An impossible time is refused and nothing is sent.
    Find<QLineEdit>("mePCTime")->setText(QStringLiteral("25:00"));
    Click("bSetDevTime");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("25:00")));
    // The count stays at one, from the valid time sent earlier.
    EXPECT_EQ(sim->ReceivedCount(cmd::kSetTime), 1);

    // One click sets both from the computer's clock.
    Click("bSyncTime");
    // Sync sends one time command and one date command, which brings each count to two.
    EXPECT_EQ(sim->ReceivedCount(cmd::kSetTime), 2);
    EXPECT_EQ(sim->ReceivedCount(cmd::kSetDate), 2);
}

} // namespace
} // namespace kavel
