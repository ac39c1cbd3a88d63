// Reading and writing the project on the demo controller from the window:
// what the form shows afterwards, the busy state while it runs, and a close
// in the middle of it.
#include "shell/MainWindowHarness.h"

#include "link/CommandCodes.h"
#include "project/Transfer.h"
#include "session/Operations.h"
#include "shell/pages/ConfigPages.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

namespace kavel {
namespace {

class MainWindowTransfer : public MainWindowTest {
protected:
    QString Pin() { return Find<QLineEdit>("ePIN")->text(); }
};

TEST_F(MainWindowTransfer, WriteThenReadBackAChangedSetting) {
    Connect();
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("4321")));
    Click("bLoadProj");
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("1111")));
    Trigger("N7");
    EXPECT_EQ(messages, (QStringList{kMsgOperationDone, kMsgOperationDone}));
    EXPECT_EQ(Pin(), QStringLiteral("4321"));
    EXPECT_EQ(form->State().settings.gsm.ePIN, QStringLiteral("4321"));
}

TEST_F(MainWindowTransfer, FailedReadLeavesTheFormAsItWas) {
    Connect();
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("777")));
    const ConfigImage image = form->State().image;
    sim->Failures().noReplyTo.insert(cmd::kReadVoicePart);
    Click("bReadProj");
    EXPECT_EQ(messages,
              QStringList{kMsgReadBlockFailed + QLatin1Char('\n') + kMsgProjectUnchanged});
    EXPECT_EQ(Pin(), QStringLiteral("777"));
    EXPECT_EQ(form->State().image, image);
    EXPECT_FALSE(form->Session().OperationInProgress());
}

TEST_F(MainWindowTransfer, TransfersNeedAConnectionAndAConvertibleForm) {
    // Every button and menu item of every device operation says where the
    // link is made, and starts nothing.
    const QString notConnected =
        QString::fromUtf8(kMsgNotConnected) + QLatin1Char('\n') + kNotConnectedWhere;
    for (const DeviceActions::Operation& operation : form->Actions().Operations()) {
        for (const QString& trigger : operation.triggers) {
            SCOPED_TRACE(trigger.toStdString());
            messages.clear();
            if (auto* button = form->findChild<QPushButton*>(trigger))
                button->click();
            else
                Find<QAction>(trigger.toUtf8().constData())->trigger();
            EXPECT_EQ(messages, QStringList{notConnected});
            EXPECT_FALSE(form->Session().OperationInProgress());
        }
    }
    messages.clear();
    Connect();
    form->State().settings.testPoints[0].meCtrlTime = QStringLiteral("25:00");
    Click("bLoadProj");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("meCtrlTime1")));
    EXPECT_EQ(sim->ReceivedCount(cmd::kWriteSection), 0);
}

// While each long operation runs, every control that starts a device
// operation is off, the running operation and "Отмена" show, and the cancel
// ends it at its next poll, without an error: the user asked for it. A read
// says that the project on the pages stayed as it was.
TEST_F(MainWindowTransfer, WhileAnOperationRunsNoOtherCanStartAndCancelEndsIt) {
    const struct {
        const char* what;
        std::uint8_t unanswered;
        std::function<void()> start;
        QStringList said; // when cancelled
    } cases[] = {
        {"read",
         cmd::kReadSection,
         [this] { Find<QPushButton>("bReadProj")->click(); },
         {kMsgReadCancelled}},
        {"write", cmd::kWriteSection, [this] { Find<QPushButton>("bLoadProj")->click(); }, {}},
        {"format",
         cmd::kCreateFileSystem,
         [this] {
             form->Host().SetQuestionFn([](const QString&) { return true; });
             Find<QPushButton>("Button12")->click();
         },
         {}},
        {"erase fobs",
         cmd::kKeeloqDeleteAll,
         [this] {
             form->Host().SetQuestionFn([](const QString&) { return true; });
             Find<QPushButton>("Button15")->click();
         },
         {}},
    };
    const char* deviceControls[] = {
        "bConnectDev", "bClosePort", "bReadProj",   "bLoadProj",   "bFrmUpdate", "bDefParams",
        "bOpenProj",   "bSaveProj",  "bSetDevTime", "bSetDevDate", "bSyncTime",  "bReadClock",
        "Button11",    "Button12",   "Button13",    "Button14",    "Button15",   "Button18"};
    Connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        sim->Failures().noReplyTo = {c.unanswered};
        pauser.HoldNext();
        c.start();
        WaitHeld();
        for (const char* name : deviceControls)
            EXPECT_FALSE(Find<QPushButton>(name)->isEnabled()) << name;
        for (const char* name : {"N2", "N3", "N11", "N6", "N7", "N8", "N9", "N10", "NCompareDev"})
            EXPECT_FALSE(Find<QAction>(name)->isEnabled()) << name;
        EXPECT_TRUE(Find<QProgressBar>("pbOperation")->isVisibleTo(form.get()));
        EXPECT_TRUE(Find<QPushButton>("bCancelOperation")->isVisibleTo(form.get()));
        EXPECT_FALSE(Find<QLabel>("lOperation")->text().isEmpty());
        const int pausesAtCancel = pauser.pauses;
        Find<QPushButton>("bCancelOperation")->click();
        pauser.Release();
        WaitIdle();
        EXPECT_LE(pauser.pauses - pausesAtCancel, 1);
        EXPECT_EQ(messages, c.said) << messages.join('|').toStdString();
        for (const char* name : deviceControls)
            EXPECT_TRUE(Find<QPushButton>(name)->isEnabled()) << name;
        EXPECT_FALSE(Find<QProgressBar>("pbOperation")->isVisibleTo(form.get()));
        EXPECT_FALSE(Find<QPushButton>("bCancelOperation")->isVisibleTo(form.get()));
    }
}

// A read applies the controller's whole project when it ends: meanwhile no
// page can be edited (the one on show is off, the tree that leads to the
// others too), so no edit, a key added or a field typed, is lost.
TEST_F(MainWindowTransfer, NothingTheReadWouldOverwriteCanBeEditedWhileItRuns) {
    Connect();
    const struct {
        const char* node;   // the page on show
        const char* editor; // an editor on it
    } cases[] = {
        {"tsGSMCommon", "ePIN"},
        {"tsTouch", "Button18"},
        {"tsVoiceMess", "sgVoiceConf"},
        {"tsDevCon", "bDefParams"},
    };
    auto* tree = Find<QTreeWidget>("TreeView1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        ShowPage(c.node);
        sim->Failures().noReplyTo = {cmd::kReadVoicePart};
        pauser.HoldNext();
        Find<QPushButton>("bReadProj")->click();
        WaitHeld();
        EXPECT_FALSE(Find<QWidget>(c.editor)->isEnabled());
        EXPECT_FALSE(tree->isEnabled());
        pauser.Release();
        WaitIdle();
        EXPECT_TRUE(Find<QWidget>(c.editor)->isEnabled());
        EXPECT_TRUE(tree->isEnabled());
    }
}

TEST_F(MainWindowTransfer, ClosingTheWindowCancelsTheTransferThenCloses) {
    form->show();
    Connect();
    sim->Failures().noReplyTo.insert(cmd::kReadSection);
    pauser.HoldNext();
    Find<QPushButton>("bReadProj")->click();
    WaitHeld();
    // Asked first, "Нет" keeps the transfer and the window.
    QStringList asked;
    bool closeAnyway = false;
    form->Host().SetQuestionFn([&](const QString& q) {
        asked << q;
        return closeAnyway;
    });
    form->close();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Вычитать проект из устройства")))
        << asked[0].toStdString();
    EXPECT_TRUE(form->Session().OperationInProgress());
    closeAnyway = true;
    form->close();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(form->isVisible());
    const int pausesAtClose = pauser.pauses;
    pauser.Release();
    WaitIdle();
    EXPECT_LE(pauser.pauses - pausesAtClose, 1);
    EXPECT_TRUE(messages.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
}

// The unsaved-edits question follows "Прервать её и закрыть окно?", and the
// operation runs on while it is open: one that ends meanwhile leaves nothing
// to wait for, so the window closes then and there, and nothing is left
// cancelled for the next operation.
TEST_F(MainWindowTransfer, AnOperationEndingDuringTheUnsavedQuestionLetsTheWindowClose) {
    form->show();
    Connect();
    Type("eInp1Name", QStringLiteral("Дверь"));
    pauser.HoldNext();
    ASSERT_TRUE(form->Actions().Start(
        QStringLiteral("Установить время"),
        [](Exchange& exchange, Host&) {
            exchange.GetPauser().Pause(kPollPauseMs);
            return true;
        },
        [](Outcome) {}));
    WaitHeld();
    form->Host().SetQuestionFn([](const QString&) { return true; });
    form->SetUnsavedAnswer([this](const QString&) {
        pauser.Release();
        WaitIdle();
        return MainWindow::Unsaved::Discard;
    });
    form->close();
    EXPECT_FALSE(form->isVisible());
    // The disconnect that the close asked for ends on the session's thread.
    WaitIdle();
    EXPECT_FALSE(form->Session().IsConnected()) << "the port is left free";
}

// "Прервать её и закрыть окно?" is about the running operation: when that
// ends first, the question closes itself and the window stays; the
// operation's success is shown after it, never over it.
TEST_F(MainWindowTransfer, TheCloseQuestionClosesItselfWhenTheOperationEnds) {
    form->show();
    Connect();
    pauser.HoldNext();
    ASSERT_TRUE(form->Actions().Start(
        QStringLiteral("Вычитать проект из устройства"),
        [](Exchange& exchange, Host&) {
            exchange.GetPauser().Pause(kPollPauseMs);
            return true;
        },
        [this](Outcome end) {
            if (end == Outcome::Done)
                form->Host().ShowMessage(kMsgOperationDone);
        }));
    WaitHeld();
    // The window's own question box, not the test's answer.
    form->Host().SetQuestionFn({});
    bool overAQuestion = false;
    form->Host().SetMessageFn([&](const QString& text) {
        messages << text;
        overAQuestion = QApplication::activeModalWidget() != nullptr;
    });
    QString asked;
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget())
            asked = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        pauser.Release();
    });
    // A broken close would leave the question open for good.
    QTimer::singleShot(20000, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    form->close();
    WaitIdle();
    EXPECT_TRUE(asked.contains(QStringLiteral("Прервать её и закрыть окно?")))
        << asked.toStdString();
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    EXPECT_FALSE(overAQuestion);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(form->isVisible()) << "nothing was left to stop: the window stays";
}

} // namespace
} // namespace kavel
