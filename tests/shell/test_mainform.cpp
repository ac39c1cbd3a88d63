// The main window frame: connection page handlers, the status log rule, the
// navigation tree and the project handlers, driven through the controls by
// their objectNames.
#include "image/SettingsFields.h"
#include "link/LinkFakes.h"
#include "project/Project.h"
#include "shell/GuiHost.h"
#include "shell/MainForm.h"
#include "shell/StatusLog.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>

namespace kavel {
namespace {

using test::CountingPauser;

// A window whose "demo" port talks to a simulator of its own, with every
// message the window would show captured instead of a modal box.
class MainFormTest : public ::testing::Test {
protected:
    // The window's port factory counts every port it is asked for, hands out a demo port bound to
    // this fixture's own simulator for the demo name, and sends any other name to the serial port
    // maker. Every message lands in messages, and every question is answered no unless a test sets
    // its own answer.
    MainFormTest() {
        // Set before any connect so that a later identification reports this number, which
        // ConnectToDemoShowsSerialAndLabels expects to find in eSerialNum as decimal text.
        sim->State().serial = 4660;
        form = std::make_unique<TMainForm>(
            [this](const QString& name) -> std::unique_ptr<FramePort> {
                // Counted before the name is checked, so a failed open still counts; the refusal
                // tests use an unchanged zero to prove that no port was even requested.
                ++portsMade;
                // Only the exact demo name reaches the simulator; a path that does not exist and
                // an empty name both go to the serial maker, which is how those failure cases get
                // a real open error.
                if (name == QLatin1String(kDemoPortName))
                    return std::make_unique<DemoFramePort>(sim);
                return MakeSerialFramePort(name);
            },
            pauser);
        // The window shows nothing modal in these tests: each text is appended in order, so a test
        // can compare the exact list, an empty list meaning nothing was shown.
        form->Host().SetMessageFn([this](const QString& text) { messages << text; });
        // A fixed no, so any step that asks first and stops on no stays stopped unless a test
        // swaps in its own answer.
        form->Host().SetQuestionFn([](const QString&) { return false; });
    }

    // Looks a child up by objectName anywhere under the window; a missing one is recorded as a
    // failure naming it, and null is still returned to the caller.
    template <typename T> T* Find(const char* name) {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Text(const char* label) { return Find<QLabel>(label)->text(); }
    void Click(const char* button) { Find<QPushButton>(button)->click(); }
    // cbPort is editable, so setting the current text puts any name in the edit field, including
    // names that are not in the list and the empty name.
    void ChoosePort(const QString& name) { Find<QComboBox>("cbPort")->setCurrentText(name); }

    // Shared between the fixture and every demo port the factory makes, so failures injected here
    // and the counters read here are the ones the window's link sees.
    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    // Handed to the window by reference. It is declared before form, so it is destroyed after the
    // window.
    CountingPauser pauser;
    int portsMade = 0;
    QStringList messages;
    // Declared last so it is destroyed first, while the simulator, the pauser and the message list
    // that its callbacks reach still exist.
    std::unique_ptr<TMainForm> form;
};

// --- start-up ------------------------------------------------------------------

TEST_F(MainFormTest, StartsOnConnectionPageWithLinkDownAndTimersRunning) {
    EXPECT_EQ(form->objectName(), QStringLiteral("TMainForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kavel"));
    // The connection page is index 0 of the main page stack.
    EXPECT_EQ(Find<QStackedWidget>("pcMainPageControl")->currentIndex(), 0);
    EXPECT_EQ(Find<QStackedWidget>("pcMainPageControl")->currentWidget()->objectName(),
              QStringLiteral("tsDevCon"));
    // No tree node is current at start, even though the connection page is on show.
    EXPECT_EQ(Find<QTreeWidget>("TreeView1")->currentItem(), nullptr);
    EXPECT_EQ(Text("lPortStat"), QStringLiteral("Порт закрыт"));
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Не подключено"));
    EXPECT_EQ(Find<QListWidget>("HistoryListBox")->count(), 0);
    EXPECT_TRUE(messages.isEmpty());

    // Platform ports first, "demo" last; the first entry is selected.
    auto* port = Find<QComboBox>("cbPort");
    // Guards the itemText(count() - 1) below, which needs at least one entry.
    ASSERT_GT(port->count(), 0);
    EXPECT_EQ(port->itemText(port->count() - 1), QStringLiteral("demo"));
    EXPECT_EQ(port->currentIndex(), 0);
    EXPECT_TRUE(port->isEditable());

    struct TimerCase {
        const char* name;
        int interval;
    };
    // Intervals are in milliseconds: 200 for Timer1 and 1000 for KeeloqTimer. Both must already be
    // running after the default start.
    for (const TimerCase& t : {TimerCase{"Timer1", 200}, TimerCase{"KeeloqTimer", 1000}}) {
        auto* timer = Find<QTimer>(t.name);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), t.interval) << t.name;
        EXPECT_TRUE(timer->isActive()) << t.name;
    }

    // The default configuration is loaded and travels with the next save.
    ConfigImage defaults{};
    VoiceTableBlock voice{};
    DeviceSettings settings;
    // Fresh objects passed through NewProject give the reference project; the form's ePIN field
    // and voice table must match it.
    NewProject(defaults, voice, settings);
    EXPECT_EQ(GetField(form->State().settings, QStringLiteral("ePIN")),
              GetField(settings, QStringLiteral("ePIN")));
    EXPECT_EQ(form->State().voice, voice);
    // At start no fob-learn countdown is running, status polling is on, and no key is awaited.
    EXPECT_EQ(form->State().fobLearnCountdown, 0);
    EXPECT_TRUE(form->State().statusPollingEnabled);
    EXPECT_FALSE(form->State().keyWait);
}

// Centred by integer halves of the free space; a screen smaller than the
// window gets the window shrunk to fit, title bar room included.
TEST_F(MainFormTest, WindowIsCentredOnTheScreenAndFitsIt) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    EXPECT_LE(form->width(), area.width());
    // Strictly less, because the height has to leave room for the title bar.
    EXPECT_LT(form->height(), area.height());
    // Integer halves: with a free width of 1920 and a window 1001 wide, (1920 - 1001) / 2 = 459,
    // so the odd pixel goes to the right.
    EXPECT_EQ(form->x(), area.left() + (area.width() - form->width()) / 2);
    EXPECT_EQ(form->y(), area.top() + (area.height() - form->height()) / 2);
}

// A form started with Start::AfterFirstPaint builds only its first page at construction and
// finishes the rest once it has been painted. Its factory makes ordinary ports, because nothing
// here is meant to connect.
TEST(MainFormStartTest, WindowShownEarlyCompletesAfterItsFirstPaint) {
    CountingPauser pauser;
    int portsMade = 0;
    TMainForm form(
        [&portsMade](const QString& name) {
            ++portsMade;
            return MakeFramePort(name);
        },
        pauser, nullptr, TMainForm::Start::AfterFirstPaint);
    auto* pages = form.findChild<QStackedWidget*>(QStringLiteral("pcMainPageControl"));
    auto* port = form.findChild<QComboBox*>(QStringLiteral("cbPort"));
    auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    ASSERT_TRUE(pages && port && tree);
    // Before the first paint the start is incomplete, only one page exists, and the status timer
    // has not started.
    EXPECT_FALSE(form.StartComplete());
    EXPECT_EQ(pages->count(), 1);
    EXPECT_FALSE(form.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());

    // Nothing runs against pages that are not there yet; a node picked
    // meanwhile is shown once they are.
    port->setEditText(QStringLiteral("demo"));
    // Connect is ignored until the start completes: the factory is never called.
    form.findChild<QPushButton*>(QStringLiteral("bConnectDev"))->click();
    EXPECT_EQ(portsMade, 0);
    // Picking "Реле 2" now leaves the stack on page 0; the choice is remembered and applied later.
    tree->setCurrentItem(
        tree->findItems(QStringLiteral("Реле 2"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
    EXPECT_EQ(pages->currentIndex(), 0);

    // The spy is made before show() so that it catches the signal emitted after the first paint;
    // wait() runs the event loop for up to 5000 ms.
    QSignalSpy completed(&form, &TMainForm::StartCompleted);
    form.show();
    ASSERT_TRUE(completed.wait(5000));
    EXPECT_TRUE(form.StartComplete());
    // All 9 pages now exist, demo ends the port list, and the node picked earlier shows its page
    // TabSheet8.
    EXPECT_EQ(pages->count(), 9);
    EXPECT_EQ(port->itemText(port->count() - 1), QStringLiteral("demo"));
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet8"));
    EXPECT_NE(form.findChild<QDialog*>(QStringLiteral("TInfo")), nullptr);
    EXPECT_TRUE(form.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
}

// All four dialogs exist before anything opens them, and all stay hidden. Only the last three are
// checked for a fixed size, meaning their minimum and maximum sizes are equal.
TEST_F(MainFormTest, DialogsAreCreatedAtStartAndKeptFixedSize) {
    for (const char* name : {"TiButton", "TAudiolist", "TInfo", "TKeeloq"}) {
        auto* dialog = Find<QDialog>(name);
        ASSERT_NE(dialog, nullptr) << name;
        EXPECT_FALSE(dialog->isVisible()) << name;
    }
    for (const char* name : {"TAudiolist", "TInfo", "TKeeloq"}) {
        auto* dialog = Find<QDialog>(name);
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << name;
    }
}

// With no link, the three transfer items N7, N8 and N9 start off; the project, connection and
// about items start on.
TEST_F(MainFormTest, MenuItemsCarryTheirNamesAndDeviceTransfersWaitForLater) {
    struct MenuCase {
        const char* name;
        const char* text;
        bool enabled;
    };
    const MenuCase cases[] = {
        {"N2", "Создать проект", true},
        {"N3", "Открыть проект", true},
        {"N11", "Сохранить проект", true},
        {"N6", "Подключиться к устройству", true},
        {"N10", "Разорвать связь с устройством", true},
        {"N7", "Вычитать проект", false},
        {"N8", "Загрузить проект", false},
        {"N9", "Обновление ПО устройства", false},
        {"N5", "О программе...", true},
    };
    for (const MenuCase& c : cases) {
        auto* action = Find<QAction>(c.name);
        ASSERT_NE(action, nullptr) << c.name;
        // The texts in the table are UTF-8 literals, so they are converted before the comparison.
        EXPECT_EQ(action->text(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.name;
    }
}

TEST_F(MainFormTest, AboutItemShowsTheAboutBoxModally) {
    bool shownModal = false;
    // trigger() below blocks inside the dialog's own event loop, so this zero-delay timer fires
    // while the box is open. It records that the box is visible and modal, then accepts it so the
    // trigger returns.
    QTimer::singleShot(0, form.get(), [&] {
        auto* info = Find<QDialog>("TInfo");
        shownModal = info->isVisible() && info->isModal();
        info->accept();
    });
    Find<QAction>("N5")->trigger(); // returns once the box is closed
    EXPECT_TRUE(shownModal);
    EXPECT_FALSE(Find<QDialog>("TInfo")->isVisible());
}

// --- connection page -------------------------------------------------------------

TEST_F(MainFormTest, ConnectToDemoShowsSerialAndLabels) {
    ChoosePort(QStringLiteral("demo"));
    Click("bConnectDev");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(form->Link().IsConnected());
    EXPECT_EQ(Text("lPortStat"), QStringLiteral("Порт открыт"));
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Подключено"));
    // The simulator's serial number is shown in the field, which the user cannot edit.
    EXPECT_EQ(Find<QLineEdit>("eSerialNum")->text(), QStringLiteral("4660"));
    EXPECT_TRUE(Find<QLineEdit>("eSerialNum")->isReadOnly());

    // Closing the port shows no message and puts both labels back to their closed text.
    Click("bClosePort");
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(form->Link().IsConnected());
    EXPECT_EQ(Text("lPortStat"), QStringLiteral("Порт закрыт"));
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Не подключено"));
}

// A second connect, from the menu item and from the button, opens no new port and sends nothing,
// so portsMade stays at 1 and the simulator sees no traffic.
TEST_F(MainFormTest, ConnectWhileConnectedDoesNothing) {
    ChoosePort(QStringLiteral("demo"));
    Click("bConnectDev");
    ASSERT_TRUE(form->Link().IsConnected());
    // Counters are cleared so that only traffic after the first connect is counted.
    sim->ResetCounters();
    Find<QAction>("N6")->trigger();
    Click("bConnectDev");
    EXPECT_EQ(portsMade, 1);
    EXPECT_EQ(sim->ReceivedTotal(), 0);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Подключено"));
}

// Disconnecting twice with no link makes no port and shows nothing.
TEST_F(MainFormTest, DisconnectWhileDisconnectedDoesNothing) {
    Click("bClosePort");
    Find<QAction>("N10")->trigger();
    EXPECT_EQ(portsMade, 0);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Text("lPortStat"), QStringLiteral("Порт закрыт"));
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Не подключено"));
}

// N6 and N10 lead to the same label changes as bConnectDev and bClosePort.
TEST_F(MainFormTest, MenuItemsRunTheSameHandlersAsTheButtons) {
    ChoosePort(QStringLiteral("demo"));
    Find<QAction>("N6")->trigger();
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Подключено"));
    Find<QAction>("N10")->trigger();
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Не подключено"));
    EXPECT_EQ(Text("lPortStat"), QStringLiteral("Порт закрыт"));
}

TEST_F(MainFormTest, FailedConnectionsReportAndLeaveTheLinkDown) {
    struct FailCase {
        const char* what;
        QString port;
        std::function<void(Simulator&)> breakSim;
        const char* message;
        const char* portLabel;
        const char* serial; // eSerialNum afterwards, nullptr: not connected at all
    };
    // Each case names the port, what breaks in the simulator, the one expected message, and the
    // port label afterwards. A non-null serial means the link counts as connected.
    const FailCase cases[] = {
        {"no such port", QStringLiteral("/nonexistent/kavel-port"), nullptr,
         "Ошибка при открыти порта", "Порт закрыт", nullptr},
        {"empty port name", QString(), nullptr, "Ошибка при открыти порта", "Порт закрыт", nullptr},
        {"probe unanswered", QStringLiteral("demo"),
         [](Simulator& s) { s.Failures().wrongProbeEcho = true; }, "Устройство не найдено",
         "Порт закрыт", nullptr},
        // Connected all the same, with no number to show.
        {"identification unanswered", QStringLiteral("demo"),
         [](Simulator& s) { s.Failures().noReplyTo = {3}; }, "Устройство не опознано!",
         "Порт открыт", ""},
    };
    // Each case starts disconnected, with messages cleared and all simulator failures reset, so
    // nothing left over from the previous case leaks into it.
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        form->Link().Disconnect(form->Host());
        messages.clear();
        sim->Failures() = SimFailures{};
        if (c.breakSim)
            c.breakSim(*sim);
        ChoosePort(c.port);
        Click("bConnectDev");
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(Text("lPortStat"), QString::fromUtf8(c.portLabel));
        // Only the identification case stays connected: the port is open and the probe answered,
        // so it shows "Подключено" with an empty serial field.
        EXPECT_EQ(form->Link().IsConnected(), c.serial != nullptr);
        if (c.serial) {
            EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Подключено"));
            EXPECT_EQ(Find<QLineEdit>("eSerialNum")->text(), QString::fromUtf8(c.serial));
        } else {
            EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Не подключено"));
        }
    }
}

// While a guard from TryBeginOperation is alive, connect and disconnect are refused without a
// message. Leaving the block releases the guard, and the same click then works.
TEST_F(MainFormTest, DeviceActionsAreRefusedWhileAnotherOperationRuns) {
    ChoosePort(QStringLiteral("demo"));
    {
        // The guard converts to true only when it won the operation slot; it holds that slot until
        // it goes out of scope.
        auto op = form->Link().TryBeginOperation();
        ASSERT_TRUE(op);
        Click("bConnectDev");
        EXPECT_EQ(portsMade, 0);
        EXPECT_FALSE(form->Link().IsConnected());
    }
    Click("bConnectDev");
    ASSERT_TRUE(form->Link().IsConnected());
    {
        // A disconnect would pull the port from under the running operation.
        auto op = form->Link().TryBeginOperation();
        ASSERT_TRUE(op);
        Click("bClosePort");
        EXPECT_TRUE(form->Link().IsConnected());
        EXPECT_EQ(Text("lPortStat"), QStringLiteral("Порт открыт"));
    }
    EXPECT_TRUE(messages.isEmpty());
}

// Closing the window closes the port with no message and sends nothing to the device: the
// simulator count stays at 0 after the reset.
TEST_F(MainFormTest, ClosingTheWindowClosesThePortSilently) {
    ChoosePort(QStringLiteral("demo"));
    Click("bConnectDev");
    ASSERT_TRUE(form->Link().IsConnected());
    sim->ResetCounters();
    form->close();
    EXPECT_FALSE(form->Link().IsPortOpen());
    EXPECT_EQ(sim->ReceivedTotal(), 0); // nothing is sent at exit
    EXPECT_TRUE(messages.isEmpty());
}

// --- timers and host ------------------------------------------------------------------

TEST_F(MainFormTest, KeeloqTimerCountsTheLearnWindowDownToZero) {
    // Starting from 2, three ticks give 1 and then 0; the extra tick leaves the countdown at 0
    // rather than below it.
    form->State().fobLearnCountdown = 2;
    form->KeeloqTimerTimer();
    EXPECT_EQ(form->State().fobLearnCountdown, 1);
    form->KeeloqTimerTimer();
    form->KeeloqTimerTimer();
    EXPECT_EQ(form->State().fobLearnCountdown, 0);
}

// Each StatusPollPause stops Timer1 while it lives. Nested pauses keep it stopped until the
// outermost one is destroyed, and only then does polling restart.
TEST_F(MainFormTest, StatusPollPausesNestAndEveryWayOutRestartsIt) {
    auto* timer1 = Find<QTimer>("Timer1");
    {
        StatusPollPause outer(form->Host());
        EXPECT_FALSE(timer1->isActive());
        { StatusPollPause inner(form->Host()); }
        EXPECT_FALSE(timer1->isActive()); // the outer operation still waits
    }
    EXPECT_TRUE(timer1->isActive());
    form->Host().ResumeStatusPoll(); // an unmatched resume changes nothing
    EXPECT_TRUE(timer1->isActive());
    // After the unmatched resume, the host still reports that polling is not paused.
    EXPECT_FALSE(form->Host().StatusPollPaused());
}

// A log line from the host ends up as the newest row of HistoryListBox.
TEST_F(MainFormTest, HostLogLinesGoToTheStatusLog) {
    form->Host().AddLogLine(QStringLiteral("Загрузка блока 0"));
    auto* log = Find<QListWidget>("HistoryListBox");
    ASSERT_EQ(log->count(), 1);
    EXPECT_EQ(log->item(0)->text(), QStringLiteral("Загрузка блока 0"));
}

// --- status log -------------------------------------------------------------------------

TEST(StatusLogTest, ScrollWidthGrowsWithWiderLinesAndNeverShrinks) {
    StatusLog log;
    // The list is resized and shown so that its viewport has a real width for the scroll range
    // used below.
    log.resize(200, 120);
    log.show();
    const QFontMetrics fm(log.font());
    const QString wide = QString(120, QLatin1Char('W'));
    const QString narrow = QStringLiteral("Файл закрыт");

    log.AddLogLine(narrow);
    EXPECT_EQ(log.HorizontalExtent(), fm.horizontalAdvance(narrow) + 16);
    log.AddLogLine(wide);
    const int wideExtent = fm.horizontalAdvance(wide) + 16;
    EXPECT_EQ(log.HorizontalExtent(), wideExtent);
    // The scroll maximum is the extent minus the viewport width; for example, an extent of 900
    // with a 196-pixel viewport gives 704.
    EXPECT_EQ(log.horizontalScrollBar()->maximum(), wideExtent - log.viewport()->width());

    log.AddLogLine(narrow);
    // A narrower line added later leaves both the extent and the scroll range at the wide line's
    // values.
    EXPECT_EQ(log.HorizontalExtent(), wideExtent);
    EXPECT_EQ(log.horizontalScrollBar()->maximum(), wideExtent - log.viewport()->width());
    // The list view recomputes its ranges on resize; the extent survives it.
    log.resize(260, 120);
    // Processing events lets the list view redo its layout for the new size; the range is then
    // based on the new viewport width and the kept extent.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.horizontalScrollBar()->maximum(), wideExtent - log.viewport()->width());
}

TEST(StatusLogTest, NewLineIsAppendedMadeCurrentAndLeftUnselected) {
    StatusLog log;
    log.resize(300, 60);
    log.show();
    // Thirty lines in a 60-pixel-high list overflow it, so the scroll checks below mean something.
    for (int i = 0; i < 30; ++i)
        log.AddLogLine(QStringLiteral("Загрузка блока %1").arg(i));
    ASSERT_EQ(log.count(), 30);
    EXPECT_EQ(log.item(29)->text(), QStringLiteral("Загрузка блока 29"));
    EXPECT_EQ(log.currentRow(), 29);
    // The newest line is the current row, but the list has no selection.
    EXPECT_TRUE(log.selectedItems().isEmpty());
    // Scrolled to the newest line.
    EXPECT_TRUE(log.viewport()->rect().intersects(log.visualItemRect(log.item(29))));
    EXPECT_FALSE(log.viewport()->rect().intersects(log.visualItemRect(log.item(0))));
}

// --- navigation -------------------------------------------------------------------------

struct NodeCase {
    // The node's text as shown in TreeView1.
    QString text;
    bool child;
    // The index in pcMainPageControl that the node must show.
    int mainPage;
    const char* sub; // sub-page control, nullptr for none
    // The currentIndex expected on the sub control; it is ignored when sub is null.
    int subPage;
};

// The 36 nodes in display order, parents before their children, with 8 at the top level. Index 7
// of the main stack has no node.
std::vector<NodeCase> ExpectedNodes() {
    std::vector<NodeCase> v;
    v.push_back({QStringLiteral("Подключение к устройству"), false, 0, nullptr, 0});
    v.push_back({QStringLiteral("Параметры GSM соединения"), false, 1, "pcGSMPageControl", 0});
    for (int n = 1; n <= 10; ++n)
        v.push_back({QStringLiteral("Соединение %1").arg(n), true, 1, "pcGSMPageControl", n});
    v.push_back({QStringLiteral("Часы и тестовые сообщения"), false, 2, nullptr, 0});
    v.push_back({QStringLiteral("Питание, индикация"), false, 3, nullptr, 0});
    v.push_back({QStringLiteral("Режимы работы"), false, 4, "PageControl3", 0});
    v.push_back({QStringLiteral("Параметры Touch ключа"), true, 4, "PageControl3", 1});
    v.push_back({QStringLiteral("Параметры KEELOQ"), true, 4, "PageControl3", 2});
    v.push_back({QStringLiteral("Входы"), false, 5, "tPageControlInp", 0});
    for (int n = 1; n <= 10; ++n)
        v.push_back({QStringLiteral("Вход %1").arg(n), true, 5, "tPageControlInp", n - 1});
    v.push_back({QStringLiteral("Выходы"), false, 6, "tsOutp4", 0});
    for (int n = 1; n <= 4; ++n)
        v.push_back({QStringLiteral("Выход %1").arg(n), true, 6, "tsOutp4", n - 1});
    // The relays follow the four outputs on the same sub control, at 4 and 5.
    v.push_back({QStringLiteral("Реле 1"), true, 6, "tsOutp4", 4});
    v.push_back({QStringLiteral("Реле 2"), true, 6, "tsOutp4", 5});
    v.push_back({QStringLiteral("Голосовые сообщения"), false, 8, nullptr, 0});
    return v;
}

// The iterator visits every item depth-first, each parent before its children, which is the order
// ExpectedNodes uses.
std::vector<QTreeWidgetItem*> ItemsInDisplayOrder(QTreeWidget* tree) {
    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        items.push_back(*it);
    return items;
}

TEST_F(MainFormTest, TreeHoldsTheNodesInOrderReadOnlyAndExpanded) {
    auto* tree = Find<QTreeWidget>("TreeView1");
    const auto expected = ExpectedNodes();
    const auto items = ItemsInDisplayOrder(tree);
    ASSERT_EQ(items.size(), 36u);
    ASSERT_EQ(expected.size(), 36u);
    EXPECT_EQ(tree->topLevelItemCount(), 8);
    // Neither the view nor any item may be edited, and every node that has children starts
    // expanded.
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->text(0), expected[i].text);
        EXPECT_EQ(items[i]->parent() != nullptr, expected[i].child);
        EXPECT_FALSE(items[i]->flags() & Qt::ItemIsEditable);
        if (items[i]->childCount() > 0) {
            EXPECT_TRUE(items[i]->isExpanded());
        }
    }
}

TEST_F(MainFormTest, EveryNodeShowsItsMainPageThenItsSubPage) {
    auto* tree = Find<QTreeWidget>("TreeView1");
    auto* pages = Find<QStackedWidget>("pcMainPageControl");
    ASSERT_EQ(pages->count(), 9);
    const auto expected = ExpectedNodes();
    const auto items = ItemsInDisplayOrder(tree);
    ASSERT_EQ(items.size(), expected.size());

    // Walk the tree backwards too, so a sub-page left over from the previous
    // node cannot make a wrong row look right.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < items.size(); ++i)
        order.push_back(i);
    // The loop counts down with i-- > 0: with 36 items the body sees 35 first and 0 last.
    for (std::size_t i = items.size(); i-- > 0;)
        order.push_back(i);
    for (std::size_t i : order) {
        SCOPED_TRACE(expected[i].text.toStdString());
        tree->setCurrentItem(items[i]);
        EXPECT_EQ(pages->currentIndex(), expected[i].mainPage);
        EXPECT_NE(pages->currentIndex(), 7); // the service page is never shown
        if (expected[i].sub) {
            // The sub control is looked up on the current page, and its index is read through the
            // property, so the test does not depend on the control's class.
            auto* sub = pages->currentWidget()->findChild<QWidget*>(expected[i].sub);
            ASSERT_NE(sub, nullptr);
            EXPECT_EQ(sub->property("currentIndex").toInt(), expected[i].subPage);
        }
    }
}

TEST_F(MainFormTest, GroupNodeAndItsFirstChildShowTheSamePage) {
    auto* tree = Find<QTreeWidget>("TreeView1");
    auto* pages = Find<QStackedWidget>("pcMainPageControl");
    // Selects the one node with this text and returns the page on show, together with the
    // currentIndex of the first known sub control on it, or -1 when the page has none.
    auto shown = [&](const QString& text) {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1);
        tree->setCurrentItem(found.value(0));
        QWidget* page = pages->currentWidget();
        for (const char* name : {"pcGSMPageControl", "PageControl3", "tPageControlInp", "tsOutp4"})
            if (auto* sub = page->findChild<QWidget*>(name))
                return std::pair(page, sub->property("currentIndex").toInt());
        return std::pair(page, -1);
    };
    // Go elsewhere in between, so the second selection has to set the page itself.
    const auto inputs = shown(QStringLiteral("Входы"));
    shown(QStringLiteral("Вход 7"));
    // Both "Вход 1" and "Входы" give page 5 with sub-page 0.
    EXPECT_EQ(shown(QStringLiteral("Вход 1")), inputs);
    const auto outputs = shown(QStringLiteral("Выходы"));
    shown(QStringLiteral("Реле 1"));
    EXPECT_EQ(shown(QStringLiteral("Выход 1")), outputs);
    const auto relay2 = shown(QStringLiteral("Реле 2"));
    // "Реле 2" gives TabSheet8 at sub-page 5, the same page the early selection in the
    // AfterFirstPaint test ends on.
    EXPECT_EQ(relay2.first->objectName(), QStringLiteral("TabSheet8"));
    EXPECT_EQ(relay2.second, 5);
    shown(QStringLiteral("Подключение к устройству"));
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsDevCon"));
}

// The stack holds its pages in this order; index 7, TabSheet1, is the service page and stays
// disabled.
TEST_F(MainFormTest, PagesFollowTheTableAndTheServicePageIsDisabled) {
    auto* pages = Find<QStackedWidget>("pcMainPageControl");
    const char* names[] = {"tsDevCon",  "TabSheet2", "tsClock",   "tsPower",    "TabSheet6",
                           "TabSheet7", "TabSheet8", "TabSheet1", "tsVoiceMess"};
    ASSERT_EQ(pages->count(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(pages->widget(i)->objectName(), QString::fromLatin1(names[i])) << i;
    EXPECT_FALSE(pages->widget(7)->isEnabled());
}

// --- project handlers ----------------------------------------------------------------

class ProjectHandlersTest : public MainFormTest {
protected:
    // Both file choosers are replaced: each records the folder it was started in and returns
    // openPath or savePath. Those are empty unless a test sets them, and an empty path leaves
    // everything as it was, as CancelledDialogsChangeAndLogNothing checks.
    ProjectHandlersTest() {
        form->SetOpenFileChooser([this](const QString& dir) {
            startDirs << dir;
            return openPath;
        });
        form->SetSaveFileChooser([this](const QString& dir) {
            startDirs << dir;
            return savePath;
        });
    }
    // Reads the model's field, not the widget's text.
    QVariant Pin() { return GetField(form->State().settings, QStringLiteral("ePIN")); }
    void SetPin(const QString& pin) {
        // Writes the model and then refreshes the binder, so the ePIN editor shows the new value
        // too.
        ASSERT_TRUE(SetField(form->State().settings, QStringLiteral("ePIN"), pin));
        form->Binder().Refresh();
    }
    int LogCount() { return Find<QListWidget>("HistoryListBox")->count(); }

    // A fresh folder that is removed when the test ends.
    QTemporaryDir dir;
    QString openPath;
    QString savePath;
    QStringList startDirs;
};

TEST_F(ProjectHandlersTest, SaveThenOpenBringsTheSettingsBack) {
    ASSERT_TRUE(dir.isValid());
    savePath = dir.filePath(QStringLiteral("object.kvd"));
    SetPin(QStringLiteral("1234"));
    Click("bSaveProj");
    ASSERT_TRUE(QFile::exists(savePath));
    // A saved project has a fixed size of 2096 bytes. Saving shows no message and adds no log
    // line.
    EXPECT_EQ(QFileInfo(savePath).size(), 2096);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(LogCount(), 0); // saving logs nothing

    // The PIN is changed after the save, so the open must bring back 1234 in both the model and
    // the editor.
    SetPin(QStringLiteral("7777"));
    openPath = savePath;
    Find<QAction>("N3")->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(Pin(), QVariant(QStringLiteral("1234")));
    auto* pin = form->findChild<QLineEdit*>(QStringLiteral("ePIN"));
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->text(), QStringLiteral("1234"));
    auto* log = Find<QListWidget>("HistoryListBox");
    // Opening logs at least an opening line, starting "Открыт файл ", and a closing line, "Файл
    // закрыт".
    ASSERT_GE(log->count(), 3);
    EXPECT_TRUE(log->item(0)->text().startsWith(QStringLiteral("Открыт файл ")));
    EXPECT_EQ(log->item(log->count() - 1)->text(), QStringLiteral("Файл закрыт"));

    // Both dialogs start in the same folder, the program's own here.
    ASSERT_EQ(startDirs.size(), 2);
    EXPECT_EQ(startDirs[0], TMainForm::ProjectStartDir());
    EXPECT_EQ(startDirs[1], TMainForm::ProjectStartDir());
    EXPECT_EQ(TMainForm::ProjectStartDir(), QCoreApplication::applicationDirPath());
}

TEST_F(ProjectHandlersTest, RefusedFileIsReportedAndChangesNothing) {
    ASSERT_TRUE(dir.isValid());
    savePath = dir.filePath(QStringLiteral("object.kvd"));
    Click("bSaveProj");
    QFile file(savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(100);
    file.write("\x13", 1); // one changed image byte: the checksum no longer fits
    file.close();

    // The model is changed first, so loading a rejected file by mistake would show in both the PIN
    // and the image.
    SetPin(QStringLiteral("7777"));
    const ConfigImage imageBefore = form->State().image;
    openPath = savePath;
    Click("bOpenProj");
    // The rejected file gives exactly this one message; the PIN and the image are left as they
    // were.
    EXPECT_EQ(messages, QStringList{kNotProjectFileMessage});
    EXPECT_EQ(Pin(), QVariant(QStringLiteral("7777")));
    EXPECT_EQ(form->State().image, imageBefore);
}

// Both dialogs are shown, since two start folders are recorded, but both return empty paths, so
// nothing changes, is logged or is shown.
TEST_F(ProjectHandlersTest, CancelledDialogsChangeAndLogNothing) {
    SetPin(QStringLiteral("7777"));
    const ConfigImage imageBefore = form->State().image;
    Click("bOpenProj");
    Click("bSaveProj");
    EXPECT_EQ(startDirs.size(), 2);
    EXPECT_EQ(Pin(), QVariant(QStringLiteral("7777")));
    EXPECT_EQ(form->State().image, imageBefore);
    EXPECT_EQ(LogCount(), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ProjectHandlersTest, NewProjectRestoresDefaultsWithoutAskingOrLogging) {
    const QVariant defaultPin = Pin();
    SetPin(QStringLiteral("7777"));
    // The voice table is zeroed so that restoring its default names can be seen.
    form->State().voice.fill(0);
    Find<QAction>("N2")->trigger();
    EXPECT_EQ(Pin(), defaultPin);
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("ePIN"))->text(), defaultPin.toString());
    EXPECT_EQ(EntryToName(form->State().voice, 1), DefaultVoiceFileName(1));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(LogCount(), 0);
}

// While a device operation holds the slot, defaults, open and save are ignored: no dialog opens,
// no file is written, and the PIN stays as it was.
TEST_F(ProjectHandlersTest, ProjectWaitsWhileADeviceOperationRuns) {
    ASSERT_TRUE(dir.isValid());
    // Both paths are the same file, so a save or an open that went ahead would either leave the
    // file behind or load it.
    savePath = openPath = dir.filePath(QStringLiteral("object.kvd"));
    SetPin(QStringLiteral("7777"));
    {
        auto op = form->Link().TryBeginOperation();
        ASSERT_TRUE(op);
        for (const char* button : {"bDefParams", "bOpenProj", "bSaveProj"})
            Click(button);
    }
    EXPECT_TRUE(startDirs.isEmpty()); // no dialog was shown
    EXPECT_FALSE(QFile::exists(savePath));
    EXPECT_EQ(Pin(), QVariant(QStringLiteral("7777")));
    EXPECT_TRUE(messages.isEmpty());
}

TEST(ImageKeySettingTest, KeyComesFromTheSettingOrTheDefault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QSettings objects created after this call keep user-scope native settings in the temporary
    // folder, away from the real ones.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    struct KeyCase {
        QVariant stored; // invalid: not set
        int expected;    // -1: the default key
    };
    // A key written as a hex string, an integer or the string "0" is used as is. A value too large
    // for a byte, a non-number or an unset value falls back to kDefaultImageKey.
    const KeyCase cases[] = {
        {QVariant(), -1},
        {QVariant(QStringLiteral("0x21")), 0x21},
        {QVariant(200), 200},
        {QVariant(QStringLiteral("0")), 0},
        {QVariant(QStringLiteral("300")), -1},
        {QVariant(QStringLiteral("key")), -1},
    };
    for (const KeyCase& c : cases) {
        {
            QSettings settings(QStringLiteral("Kavel"), QStringLiteral("Kavel"));
            if (c.stored.isValid())
                settings.setValue(QString::fromLatin1(TMainForm::kImageKeySetting), c.stored);
            else
                settings.remove(QString::fromLatin1(TMainForm::kImageKeySetting));
        }
        EXPECT_EQ(TMainForm::ConfiguredImageKey(),
                  c.expected < 0 ? kDefaultImageKey : std::uint8_t(c.expected))
            << c.stored.toString().toStdString();
    }
    // Clears what the cases stored in the redirected settings.
    QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel")).clear();
}

} // namespace
} // namespace kavel
