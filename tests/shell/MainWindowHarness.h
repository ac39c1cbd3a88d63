#pragma once
// The main window with a "demo" port of its own, for the suites that drive the
// window through its controls by their objectNames.

#include "link/LinkFakes.h"
#include "shell/GuiHost.h"
#include "shell/LiveView.h"
#include "shell/MainWindow.h"
#include "shell/Navigation.h"
#include "shell/WindowMemory.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <functional>
#include <memory>

namespace kavel {

// A window whose "demo" port talks to a simulator of its own, with every
// message the window would show captured instead of a modal box.
// How long a test waits at most for what the window or its threads do: a
// bound for a loaded machine, never a time the program keeps to.
inline constexpr int kSettleMs = 30000;

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        // Settings of the test's own: the recent projects and the check box
        // the window remembers never reach the user's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel")).clear();
        // The archive of the test's own: the user's is never written.
        QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel"))
            .setValue(QString::fromLatin1(memory::kArchiveLocationKey), ArchivePath());
        sim->State().serial = 4660;
        form = std::make_unique<MainWindow>(
            [this](const QString& name) -> std::unique_ptr<FramePort> {
                ++portsMade;
                if (name == QLatin1String(kDemoPortName))
                    return std::make_unique<DemoFramePort>(sim);
                return MakeSerialFramePort(name);
            },
            pauser);
        // The journal of a firmware update in progress: never the user's.
        form->SetFirmwareJournalPath(
            journalDir.filePath(QStringLiteral("kavel/firmware-update.json")));
        form->Host().SetMessageFn([this](const QString& text) { messages << text; });
        form->Host().SetQuestionFn([](const QString&) { return false; });
        // Unsaved edits are dropped unless a test answers otherwise; each
        // question is kept.
        form->SetUnsavedAnswer([this](const QString& question) {
            unsavedQuestions << question;
            return unsavedAnswer;
        });
        // Ticks of the status poll come when a test asks for them (Tick()),
        // never in the middle of its checks.
        auto* poll = Find<QTimer>("Timer1");
        pollTimerStarted = poll->isActive();
        poll->stop();
    }

    // Runs the window's events until everything started on the session's
    // thread has ended and been shown. The controller answers at once and
    // the pauses return at once, so this is quick; the bound only keeps a
    // broken test from hanging.
    void WaitIdle() {
        // Idle, and still idle once what the end set off has run (a window
        // closed under an operation disconnects when it has ended).
        const QDeadlineTimer deadline(kSettleMs);
        do {
            while (!form->Session().Idle() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::processEvents();
        } while (!form->Session().Idle() && !deadline.hasExpired());
        ASSERT_TRUE(form->Session().Idle())
            << "the session did not settle: " << form->Session().Running().toStdString();
    }
    // An operation held at its first pause until EndHeldOperation.
    void StartHeldOperation() {
        pauser.HoldNext();
        ASSERT_TRUE(form->Actions().Start(QStringLiteral("held"),
                                          [](Exchange& exchange, Host&) {
                                              exchange.GetPauser().Pause(kPollPauseMs);
                                              return false;
                                          },
                                          {}));
        WaitHeld();
    }
    // Cancels the held operation, as "Отмена" does, and lets it end.
    void EndHeldOperation() {
        form->onCancelOperation();
        pauser.Release();
        WaitIdle();
    }
    // Picks the tree's node of a page ("tsGSMCommon"), as a click would.
    void ShowPage(const char* page) {
        auto* tree = Find<QTreeWidget>("TreeView1");
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const auto node = static_cast<std::size_t>((*it)->data(0, Qt::UserRole).toInt());
            if (NavigationNodes()[node].page == QLatin1String(page)) {
                tree->setCurrentItem(*it);
                return;
            }
        }
        ADD_FAILURE() << "no node shows " << page;
    }
    // Runs the window's events until the session's thread waits at the
    // pause that pauser.HoldNext() armed.
    void WaitHeld() {
        const QDeadlineTimer deadline(kSettleMs);
        while (!pauser.Reached() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        ASSERT_TRUE(pauser.Reached()) << "the operation did not reach its pause";
    }
    // One tick of the status poll, and what it brought shown.
    void Tick() {
        form->Live().Tick();
        WaitIdle();
    }

    template <typename T> T* Find(const char* name) {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Text(const char* label) { return Find<QLabel>(label)->text(); }
    QStringList LogLines() {
        QStringList lines;
        auto* log = Find<QListWidget>("HistoryListBox");
        for (int i = 0; i < log->count(); ++i)
            lines << log->item(i)->text();
        return lines;
    }
    // Clicks and waits for the operation it started to end.
    void Click(const char* button) {
        Find<QPushButton>(button)->click();
        WaitIdle();
    }
    void Trigger(const char* action) {
        Find<QAction>(action)->trigger();
        WaitIdle();
    }
    void ChoosePort(const QString& name) { Find<QComboBox>("cbPort")->setCurrentText(name); }
    // Connects to the demo controller, as an installer would, and forgets
    // what connecting said.
    void Connect() {
        ChoosePort(QString::fromLatin1(kDemoPortName));
        Click("bConnectDev");
        ASSERT_TRUE(form->Session().IsConnected());
        messages.clear();
    }
    // Types over an edit's text key by key, as the installer would (QTest's
    // own typing knows no Cyrillic).
    static void TypeInto(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void Type(const char* field, const QString& text) { TypeInto(Find<QLineEdit>(field), text); }

    QString ArchivePath() const { return settingsDir.filePath(QStringLiteral("archive.sqlite")); }

    QTemporaryDir settingsDir;
    QStringList unsavedQuestions;
    MainWindow::Unsaved unsavedAnswer = MainWindow::Unsaved::Discard;
    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    QTemporaryDir journalDir;
    test::HoldingPauser pauser;
    bool pollTimerStarted = false;
    int portsMade = 0;
    QStringList messages;
    std::unique_ptr<MainWindow> form;
};

} // namespace kavel
