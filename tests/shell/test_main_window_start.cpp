// The main window at start-up: its first page, place on the screen, dialogs and menu.

#include "MainWindowHarness.h"

#include "image/SettingsFields.h"
#include "link/LinkFakes.h"
#include "project/Project.h"
#include "shell/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QMap>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace kavel {
namespace {

TEST_F(MainWindowTest, StartsOnConnectionPageWithLinkDownAndTimersRunning) {
    EXPECT_EQ(form->objectName(), QStringLiteral("TMainForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Новый проект[*] — Kavel"));
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_EQ(Find<QStackedWidget>("pcMainPageControl")->currentIndex(), 0);
    EXPECT_EQ(Find<QStackedWidget>("pcMainPageControl")->currentWidget()->objectName(),
              QStringLiteral("tsDevCon"));
    EXPECT_EQ(Find<QTreeWidget>("TreeView1")->currentItem(), nullptr);
    EXPECT_EQ(Text("lPortStat"), QStringLiteral("Порт закрыт"));
    EXPECT_EQ(Text("lIsDevFind"), QStringLiteral("Не подключено"));
    EXPECT_EQ(Find<QListWidget>("HistoryListBox")->count(), 0);
    EXPECT_TRUE(messages.isEmpty());

    // Platform ports first, "demo" last, each entry's port name behind its
    // text; the first entry is selected.
    auto* port = Find<QComboBox>("cbPort");
    ASSERT_GT(port->count(), 0);
    EXPECT_EQ(port->itemData(port->count() - 1).toString(), QStringLiteral("demo"));
    EXPECT_TRUE(port->itemText(port->count() - 1).startsWith(QStringLiteral("demo — ")));
    EXPECT_EQ(port->currentIndex(), 0);
    EXPECT_TRUE(port->isEditable());

    struct TimerCase {
        const char* name;
        int interval;
    };
    for (const TimerCase& t : {TimerCase{"Timer1", 200}, TimerCase{"KeeloqTimer", 1000}}) {
        auto* timer = Find<QTimer>(t.name);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), t.interval) << t.name;
        // (The fixture stops the poll's timer once the window stands.)
        EXPECT_TRUE(t.name == std::string("Timer1") ? pollTimerStarted : timer->isActive())
            << t.name;
    }

    // The default configuration is loaded and travels with the next save.
    ConfigImage defaults{};
    VoiceTableBlock voice{};
    DeviceSettings settings;
    NewProject(defaults, voice, settings);
    EXPECT_EQ(GetField(form->State().settings, QStringLiteral("ePIN")),
              GetField(settings, QStringLiteral("ePIN")));
    EXPECT_EQ(form->State().voice, voice);
    EXPECT_EQ(form->Session().PollState().fobLearnCountdown, 0);
    EXPECT_TRUE(form->Session().PollState().StatusPollingEnabled());
    EXPECT_FALSE(form->Session().PollState().keyWait);
}

// Centred by integer halves of the free space; a screen smaller than the
// window gets the window shrunk to fit, title bar room included.
TEST_F(MainWindowTest, WindowIsCentredOnTheScreenAndFitsIt) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    EXPECT_LE(form->width(), area.width());
    EXPECT_LT(form->height(), area.height());
    EXPECT_EQ(form->x(), area.left() + (area.width() - form->width()) / 2);
    EXPECT_EQ(form->y(), area.top() + (area.height() - form->height()) / 2);
}

TEST(MainWindowStartTest, WindowShownEarlyCompletesAfterItsFirstPaint) {
    test::CountingPauser pauser;
    int portsMade = 0;
    MainWindow form(
        [&portsMade](const QString& name) {
            ++portsMade;
            return MakeFramePort(name);
        },
        pauser, nullptr, MainWindow::Start::AfterFirstPaint);
    auto* pages = form.findChild<QStackedWidget*>(QStringLiteral("pcMainPageControl"));
    auto* port = form.findChild<QComboBox*>(QStringLiteral("cbPort"));
    auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    ASSERT_TRUE(pages && port && tree);
    EXPECT_FALSE(form.StartComplete());
    EXPECT_EQ(pages->count(), 1);
    EXPECT_FALSE(form.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());

    // Nothing runs against pages that are not there yet; a node picked
    // meanwhile is shown once they are.
    port->setEditText(QStringLiteral("demo"));
    form.findChild<QPushButton*>(QStringLiteral("bConnectDev"))->click();
    EXPECT_EQ(portsMade, 0);
    tree->setCurrentItem(
        tree->findItems(QStringLiteral("Реле 2"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
    EXPECT_EQ(pages->currentIndex(), 0);

    QSignalSpy completed(&form, &MainWindow::StartCompleted);
    form.show();
    ASSERT_TRUE(completed.wait(5000));
    EXPECT_TRUE(form.StartComplete());
    EXPECT_EQ(pages->count(), 9);
    EXPECT_EQ(port->itemData(port->count() - 1).toString(), QStringLiteral("demo"));
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet8"));
    EXPECT_NE(form.findChild<QDialog*>(QStringLiteral("TInfo")), nullptr);
    EXPECT_TRUE(form.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
}

TEST_F(MainWindowTest, DialogsAreCreatedAtStartAndKeptFixedSize) {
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

// Tests and accessibility tools find a control by its name within its
// window: a second object of the same name would hide the first from them.
// Each dialog is a window of its own, with names of its own.
TEST_F(MainWindowTest, NoTwoObjectsInAWindowShareAName) {
    QList<QObject*> windows{form.get()};
    for (QDialog* dialog : form->findChildren<QDialog*>())
        windows << dialog;
    ASSERT_GE(windows.size(), 5);
    for (QObject* window : windows) {
        SCOPED_TRACE(window->objectName().toStdString());
        QMap<QString, QStringList> owners;
        std::function<void(QObject*)> collect = [&](QObject* parent) {
            for (QObject* object : parent->children()) {
                if (qobject_cast<QDialog*>(object))
                    continue;
                const QString name = object->objectName();
                // Qt names the inner parts of its own widgets.
                if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
                    owners[name] << QString::fromLatin1(object->metaObject()->className());
                collect(object);
            }
        };
        collect(window);
        for (auto it = owners.cbegin(); it != owners.cend(); ++it)
            EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << ": "
                                            << it.value().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(MainWindowTest, MenuItemsCarryTheirNamesLettersAndKeys) {
    struct MenuCase {
        const char* name;
        const char* text; // as shown, the Alt letter's mark taken out
        QKeySequence key;
    };
    const MenuCase cases[] = {
        {"N2", "Создать проект", QKeySequence::New},
        {"N3", "Открыть проект", QKeySequence::Open},
        {"N11", "Сохранить проект", QKeySequence::Save},
        {"NSaveAs", "Сохранить как…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"NExit", "Выход", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"N6", "Подключиться к устройству", {}},
        {"N10", "Разорвать связь с устройством", {}},
        {"N7", "Вычитать проект", {}},
        {"N8", "Загрузить проект", {}},
        {"N9", "Обновление ПО устройства", {}},
        {"NHelp", "Справка", QKeySequence::HelpContents},
        {"N5", "О программе...", {}},
    };
    for (const MenuCase& c : cases) {
        auto* action = Find<QAction>(c.name);
        ASSERT_NE(action, nullptr) << c.name;
        EXPECT_EQ(action->text().remove(QLatin1Char('&')), QString::fromUtf8(c.text)) << c.name;
        EXPECT_TRUE(action->text().contains(QLatin1Char('&'))) << c.name << ": no Alt letter";
        EXPECT_EQ(action->shortcut(), c.key) << c.name;
        EXPECT_TRUE(action->isEnabled()) << c.name;
    }
    // Each menu opens with Alt and its letter, no two letters alike.
    QSet<QString> letters;
    for (QAction* menu : form->menuBar()->actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(menu->text());
        EXPECT_FALSE(mnemonic.isEmpty()) << menu->text().toStdString();
        EXPECT_FALSE(letters.contains(mnemonic.toString())) << menu->text().toStdString();
        letters.insert(mnemonic.toString());
    }
}

TEST_F(MainWindowTest, ExitClosesTheWindowAndHelpSaysWhereThingsAre) {
    form->show();
    Trigger("NHelp");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Ctrl+S")));
    Trigger("NExit");
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, AboutItemShowsTheAboutBoxModally) {
    bool shownModal = false;
    QTimer::singleShot(0, form.get(), [&] {
        auto* info = Find<QDialog>("TInfo");
        shownModal = info->isVisible() && info->isModal();
        info->accept();
    });
    Trigger("N5"); // returns once the box is closed
    EXPECT_TRUE(shownModal);
    EXPECT_FALSE(Find<QDialog>("TInfo")->isVisible());
}

} // namespace
} // namespace kavel
