// The connection page's handlers, the window's timers and its host.

#include "MainWindowHarness.h"

#include "shell/GuiHost.h"
#include "shell/StatusLog.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace kavel {
namespace {

TEST_F(MainWindowTest, ConnectToDemoShowsSerialAndLabels) {
    ChoosePort(QStringLiteral("demo"));
    Click("bConnectDev");
    // Joining the messages into the failure text shows any unexpected message box in the test log.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(form->Session().IsConnected());
    // Both status labels and the serial field come from the demo simulator's answers to the
    // connect; the serial field stays read-only, so the number cannot be edited by hand.
    EXPECT_EQ(Text("lPortStat"), QStringLiteral("Порт открыт"));
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Подключено"));
    EXPECT_EQ(Find<QLineEdit>("eSerialNum")->text(), QStringLiteral("4660"));
    EXPECT_TRUE(Find<QLineEdit>("eSerialNum")->isReadOnly());

    Click("bClosePort");
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(form->Session().IsConnected());
    EXPECT_EQ(Text("lPortStat"), QStringLiteral("Порт закрыт"));
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Не подключено"));
}

// Connecting again to the port already open must build no second port (portsMade stays 1) and send
// the simulator nothing. The menu action and the button each add the same message, so the list
// holds two identical lines.
TEST_F(MainWindowTest, ConnectWhileConnectedSaysWhyOrSwitchesPorts) {
    ChoosePort(QStringLiteral("demo"));
    Click("bConnectDev");
    ASSERT_TRUE(form->Session().IsConnected());
    EXPECT_EQ(Text("lLink"), QStringLiteral("Порт demo · № 4660 · подключено"));
    // Zeroing the counters here makes the ReceivedTotal check below count only frames sent by the
    // two repeated connect attempts.
    sim->ResetCounters();
    Trigger("N6");
    Click("bConnectDev");
    EXPECT_EQ(portsMade, 1);
    EXPECT_EQ(sim->ReceivedTotal(), 0);
    EXPECT_EQ(messages, QStringList(2, QStringLiteral("Уже подключено к порту demo")));
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Подключено"));

    // Another port: the link is closed first, and the log says so.
    messages.clear();
    // The path does not exist, so switching closes the demo link, makes a second port (portsMade
    // 2) whose opening fails, and leaves the session disconnected with one message prefixed by
    // that path.
    ChoosePort(QStringLiteral("/nonexistent/kavel-port"));
    Click("bConnectDev");
    WaitIdle();
    EXPECT_EQ(portsMade, 2);
    EXPECT_TRUE(LogLines().contains(QStringLiteral(
        "Отключение от порта demo для подключения к порту /nonexistent/kavel-port")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("/nonexistent/kavel-port: ")))
        << messages[0].toStdString();
    EXPECT_FALSE(form->Session().IsConnected());
    // The serial field must be emptied on the switch, or the demo device's 4660 would still show
    // for a link that is down.
    EXPECT_TRUE(Find<QLineEdit>("eSerialNum")->text().isEmpty()) << "no stale number";
    EXPECT_EQ(Text("lLink"), QStringLiteral("не подключено"));
}

// With nothing connected, the button and the menu action must both make no port, show no message
// and leave both labels at their closed texts.
TEST_F(MainWindowTest, DisconnectWhileDisconnectedDoesNothing) {
    Click("bClosePort");
    Trigger("N10");
    EXPECT_EQ(portsMade, 0);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Text("lPortStat"), QStringLiteral("Порт закрыт"));
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Не подключено"));
}

TEST_F(MainWindowTest, MenuItemsRunTheSameHandlersAsTheButtons) {
    ChoosePort(QStringLiteral("demo"));
    Trigger("N6");
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Подключено"));
    Trigger("N10");
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Не подключено"));
    EXPECT_EQ(Text("lPortStat"), QStringLiteral("Порт закрыт"));
}

// Each case starts from a closed link and default simulator failures, breaks one step of the
// connect, then checks the single message, the port label and whether the session stayed
// connected.
TEST_F(MainWindowTest, FailedConnectionsReportAndLeaveTheLinkDown) {
    struct FailCase {
        const char* what;
        QString port;
        std::function<void(Simulator&)> breakSim;
        const char* message;
        const char* portLabel;
        const char* serial; // eSerialNum afterwards, nullptr: not connected at all
    };
    const FailCase cases[] = {
        // The window's own text, and the cause after it.
        {"no such port", QStringLiteral("/nonexistent/kavel-port"), nullptr,
         "Ошибка при открыти порта: порта /nonexistent/kavel-port нет в системе: адаптер "
         "отключён или имя порта неверно",
         "Порт закрыт", nullptr},
        {"empty port name", QString(), nullptr, "Ошибка при открыти порта: не задано имя порта",
         "Порт закрыт", nullptr},
        {"probe unanswered", QStringLiteral("demo"),
         [](Simulator& s) { s.Failures().wrongProbeEcho = true; }, "Устройство не найдено",
         "Порт закрыт", nullptr},
        // Connected all the same, with no number to show.
        {"identification unanswered", QStringLiteral("demo"),
         [](Simulator& s) { s.Failures().noReplyTo = {3}; }, "Устройство не опознано!",
         "Порт открыт", ""},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case leaves the link open, so each case closes it first; clearing messages
        // makes the size check count only this case's message.
        form->Session().Disconnect();
        WaitIdle();
        messages.clear();
        // Assigning a default SimFailures undoes the previous case's breakSim before this case
        // applies its own.
        sim->Failures() = SimFailures{};
        if (c.breakSim)
            c.breakSim(*sim);
        ChoosePort(c.port);
        Click("bConnectDev");
        // The message names the port it concerns.
        const QString message =
            c.port.isEmpty() ? QString::fromUtf8(c.message)
                             : QStringLiteral("%1: %2").arg(c.port, QString::fromUtf8(c.message));
        // The expected text is prefixed with the port name whenever the port is not empty. For
        // example, "no such port" expects "/nonexistent/kavel-port: Ошибка при открыти порта: …",
        // while the empty name expects the bare text; startsWith lets text follow.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(message)) << messages[0].toStdString();
        EXPECT_EQ(Text("lPortStat"), QString::fromUtf8(c.portLabel));
        // A null serial means the connect failed outright, but an empty serial (identification
        // unanswered) still means connected, so IsConnected must equal serial != nullptr.
        EXPECT_EQ(form->Session().IsConnected(), c.serial != nullptr);
        if (c.serial) {
            EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Подключено"));
            EXPECT_EQ(Find<QLineEdit>("eSerialNum")->text(), QString::fromUtf8(c.serial));
        } else {
            EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Не подключено"));
        }
    }
}

TEST_F(MainWindowTest, ConnectAndDisconnectAreRefusedWhileAnotherOperationRunsAndSayWhy) {
    ChoosePort(QStringLiteral("demo"));
    Click("bConnectDev");
    ASSERT_TRUE(form->Session().IsConnected());
    StartHeldOperation();
    // The buttons are off; the handlers behind them refuse all the same.
    EXPECT_FALSE(Find<QPushButton>("bClosePort")->isEnabled());
    // The handlers are called directly to get round the disabled buttons; across both refused
    // calls the test expects exactly one kMsgOperationRunning message.
    form->onDisconnect();
    form->Session().Connect(QStringLiteral("demo"));
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(kMsgOperationRunning)});
    EndHeldOperation();
    // After the held operation ends the link is still up and portsMade is still 1, so the refused
    // Connect opened no port.
    EXPECT_TRUE(form->Session().IsConnected());
    EXPECT_EQ(Text("lPortStat"), QStringLiteral("Порт открыт"));
    EXPECT_EQ(portsMade, 1);
}

TEST_F(MainWindowTest, ClosingTheWindowClosesThePortSilently) {
    ChoosePort(QStringLiteral("demo"));
    Click("bConnectDev");
    ASSERT_TRUE(form->Session().IsConnected());
    // Counters are zeroed so that ReceivedTotal staying 0 proves closing the window sends no frame
    // while it closes the port.
    sim->ResetCounters();
    form->close();
    WaitIdle();
    EXPECT_FALSE(form->Session().Link().portOpen);
    EXPECT_EQ(sim->ReceivedTotal(), 0); // nothing is sent at exit
    EXPECT_TRUE(messages.isEmpty());
}

// --- timers and host ------------------------------------------------------------------

// The poll's state is the session's: the window's pauses reach it, in order,
// and come back as its value.
TEST_F(MainWindowTest, StatusPollPausesNestAndEveryWayOutRestartsIt) {
    // Waiting for idle before reading lets any queued pause or resume reach the session's poll
    // state first.
    const auto polling = [this] {
        WaitIdle();
        return form->Session().PollState().StatusPollingEnabled();
    };
    {
        StatusPollPause outer(form->Host());
        EXPECT_FALSE(polling());
        { StatusPollPause inner(form->Host()); }
        // Pauses nest as a count: the inner guard's end leaves the outer one in force, and polling
        // returns only when the outer guard leaves scope.
        EXPECT_FALSE(polling()); // the outer operation still waits
    }
    EXPECT_TRUE(polling());
    form->Host().ResumeStatusPoll(); // an unmatched resume changes nothing
    EXPECT_TRUE(polling());
    // A pause after the unmatched resume still stops polling, so that resume left no extra credit
    // that would cancel the next pause.
    StatusPollPause again(form->Host());
    EXPECT_FALSE(polling());
}

TEST_F(MainWindowTest, HostLogLinesGoToTheStatusLog) {
    form->Host().AddLogLine(QStringLiteral("Загрузка блока 0"));
    auto* log = Find<QListWidget>("HistoryListBox");
    // A count of 1 relies on the fresh fixture having logged nothing before this line.
    ASSERT_EQ(log->count(), 1);
    EXPECT_EQ(log->item(0)->text(), QStringLiteral("Загрузка блока 0"));
}

} // namespace
} // namespace kavel
