// A cable pulled from the demo controller, during a transfer and while the
// window only watches: the message at once, the labels say disconnected,
// nothing half-read reaches the pages, and connecting again works.
#include "shell/MainWindowHarness.h"

#include "image/SettingsFields.h"
#include "link/CommandCodes.h"
#include "link/Exchange.h"
#include "project/Transfer.h"
#include "session/Operations.h"

#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>

namespace kavel {
namespace {

class MainWindowCable : public MainWindowTest {
protected:
    void ExpectDisconnectedLabels() {
        EXPECT_FALSE(form->Session().IsConnected());
        EXPECT_EQ(Text("lPortStat"), QString::fromUtf8(kPortClosedText));
        EXPECT_EQ(Text("lIsDevFind"), QString::fromUtf8(kDeviceAbsentText));
    }
};

TEST_F(MainWindowCable, PulledDuringAReadEndsItAtOnceAndAReconnectWorks) {
    Connect();
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("777")));
    const ConfigImage image = form->State().image;
    sim->Failures().pullCableAfterFrames = 10;
    const int pausesBefore = pauser.pauses;
    Click("bReadProj");
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(kMsgPortLost) + QLatin1Char('\n') +
                                    kMsgProjectUnchanged});
    // No poll limit waited out: the read stopped at the frame that failed.
    EXPECT_LT(pauser.pauses - pausesBefore, 20);
    ExpectDisconnectedLabels();
    EXPECT_EQ(GetField(form->State().settings, QStringLiteral("ePIN")).toString(),
              QStringLiteral("777"));
    EXPECT_EQ(form->State().image, image);
    EXPECT_TRUE(Find<QPushButton>("bConnectDev")->isEnabled());

    // No status request goes out on a dropped link.
    const int total = sim->ReceivedTotal();
    Tick();
    EXPECT_EQ(sim->ReceivedTotal(), total);

    messages.clear();
    Connect();
    Click("bReadProj");
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
}

TEST_F(MainWindowCable, PulledWhileOnlyWatchingShowsAtTheNextTick) {
    sim->State().live.levels[2] = 40000;
    Connect();
    EXPECT_EQ(Text("lLink"), QStringLiteral("Порт demo · № 4660 · подключено"));
    Tick(); // asks
    Tick(); // takes the reply
    auto* gauge = Find<QProgressBar>("pbCurrStateInp3");
    ASSERT_GT(gauge->value(), gauge->minimum());
    sim->Failures().pullCableAfterFrames = 0;
    Tick();
    ExpectDisconnectedLabels();
    // The link's loss in sight on every page, and no value left that nothing feeds.
    EXPECT_EQ(Text("lLink"), QStringLiteral("Порт demo · № 4660 · связь потеряна"));
    EXPECT_EQ(gauge->value(), gauge->minimum());
    EXPECT_TRUE(Find<QLineEdit>("eSerialNum")->text().isEmpty());
    auto* log = Find<QListWidget>("HistoryListBox");
    ASSERT_GT(log->count(), 0);
    EXPECT_EQ(log->item(log->count() - 1)->text(), QString::fromUtf8(kMsgPortLost));
    EXPECT_TRUE(messages.isEmpty()); // a log line, not a box in the installer's face
    Connect();
    EXPECT_EQ(Text("lIsDevFind"), QString::fromUtf8(kDevicePresentText));
    EXPECT_EQ(Text("lLink"), QStringLiteral("Порт demo · № 4660 · подключено"));
    // Closed on purpose, it is no loss.
    Click("bClosePort");
    EXPECT_EQ(Text("lLink"), QStringLiteral("не подключено"));
}

} // namespace
} // namespace kavel
