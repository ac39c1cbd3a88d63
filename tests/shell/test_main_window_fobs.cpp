// Learning and erasing fobs from the window against the demo controller.
#include "shell/MainWindowHarness.h"

#include "keys/FobOperations.h"
#include "keys/KeyTable.h"
#include "link/CommandCodes.h"
#include "shell/Dialogs.h"

#include <QLabel>
#include <QLineEdit>

namespace kavel {
namespace {

class MainWindowFobs : public MainWindowTest {
protected:
    QString OperationText() { return Find<QLabel>("lOperation")->text(); }
    // The next operation shows no seconds of a learning window that ended.
    void ExpectNoCountdownLeft() {
        StartHeldOperation();
        EXPECT_FALSE(OperationText().contains(QStringLiteral("осталось")))
            << OperationText().toStdString();
        EndHeldOperation();
    }
    void SetUp() override {
        sim->State().live.fobPressAfter = std::chrono::milliseconds(0);
        ChoosePort(QString::fromLatin1(kDemoPortName));
        Click("bConnectDev");
        ASSERT_TRUE(form->Session().IsConnected());
        messages.clear();
    }
    // "Добавить новый ключ", then the name typed and "Продолжить", as the
    // installer does.
    void LearnAs(const QString& name) {
        Find<QPushButton>("Button14")->click();
        FobDialog* d = form->FobLearnDialog();
        ASSERT_TRUE(d->isVisible());
        d->eName->setText(name);
        d->bCont_add->click();
    }
};

TEST_F(MainWindowFobs, ALearnedFobLandsInTheRowTheControllerReports) {
    sim->State().live.fobs[0] = true;        // slot 1 taken: the controller uses slot 2
    sim->State().live.fobPressAfter.reset(); // pressed by hand below
    pauser.HoldNext();
    LearnAs(QStringLiteral("Гараж"));
    WaitHeld();
    EXPECT_EQ(messages, QStringList{kMsgFobLearnPrompt});
    // The learning window counts down in sight, to zero and no further,
    // and can be cancelled.
    EXPECT_TRUE(OperationText().endsWith(QStringLiteral("осталось 35 с")))
        << OperationText().toStdString();
    form->onFobTick();
    EXPECT_TRUE(OperationText().endsWith(QStringLiteral("осталось 34 с")))
        << OperationText().toStdString();
    for (int tick = 0; tick < 34; ++tick)
        form->onFobTick();
    EXPECT_FALSE(OperationText().contains(QStringLiteral("осталось")))
        << OperationText().toStdString();
    EXPECT_TRUE(Find<QPushButton>("bCancelOperation")->isVisibleTo(form.get()));
    EXPECT_FALSE(Find<QPushButton>("Button14")->isEnabled());
    sim->PressFob();
    pauser.Release();
    WaitIdle();
    // While the window is open no status is asked for.
    EXPECT_EQ(sim->ReceivedCount(cmd::kStatus), 0);
    ExpectNoCountdownLeft();
    EXPECT_EQ(form->State().settings.fobs[1].name, QStringLiteral("Гараж"));
    EXPECT_TRUE(form->State().settings.fobs[1].cbKEELOQEnable);
    EXPECT_EQ(messages, QStringList{kMsgFobLearnPrompt});
}

// The learning window runs out: said so, and nothing is stored.
TEST_F(MainWindowFobs, AFobNotPressedInTimeIsReported) {
    sim->State().live.fobPressAfter.reset();
    LearnAs(QStringLiteral("Гараж"));
    WaitIdle();
    EXPECT_EQ(messages, (QStringList{kMsgFobLearnPrompt, kMsgFobNotPressed}));
    ExpectNoCountdownLeft();
    EXPECT_TRUE(form->State().settings.fobs[0].name.isEmpty());
}

TEST_F(MainWindowFobs, ACancelledOrStaleConfirmationLearnsNothing) {
    FobDialog* d = form->FobLearnDialog();
    const int learnsBefore = sim->ReceivedCount(cmd::kKeeloqLearn);
    // "Отмена", and closed without a choice after an earlier "Продолжить":
    // neither learns.
    Click("Button14");
    d->bCancel->click();
    LearnAs(QStringLiteral("x"));
    WaitIdle();
    const int learnsAfterOne = sim->ReceivedCount(cmd::kKeeloqLearn);
    EXPECT_GT(learnsAfterOne, learnsBefore);
    messages.clear();
    Click("Button14");
    ASSERT_TRUE(d->isVisible());
    d->reject();
    WaitIdle();
    EXPECT_EQ(sim->ReceivedCount(cmd::kKeeloqLearn), learnsAfterOne);
    EXPECT_TRUE(messages.isEmpty());
    // An empty name keeps the dialog open with its message.
    Click("Button14");
    d->eName->clear();
    d->bCont_add->click();
    EXPECT_EQ(messages, QStringList{kFieldsIncorrectMessage});
    EXPECT_TRUE(d->isVisible());
    d->reject();
    // The link gone while the name is asked: "Продолжить" learns nothing.
    Click("Button14");
    form->onDisconnect();
    WaitIdle();
    messages.clear();
    d->eName->setText(QStringLiteral("y"));
    d->bCont_add->click();
    EXPECT_EQ(sim->ReceivedCount(cmd::kKeeloqLearn), learnsAfterOne);
    EXPECT_EQ(messages.size(), 1); // not connected, and where to connect
}

TEST_F(MainWindowFobs, EraseKeepsEveryOtherUnsavedEdit) {
    form->State().settings.fobs[4] = FobSettings{QStringLiteral("car"), true};
    sim->State().live.fobs[4] = true;
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("4321")));
    form->Host().SetQuestionFn([](const QString&) { return true; });
    Click("Button15");
    EXPECT_EQ(messages, QStringList{kMsgFobEraseDone});
    EXPECT_TRUE(form->State().settings.fobs[4].name.isEmpty());
    EXPECT_FALSE(sim->State().live.fobs[4]);
    EXPECT_EQ(Find<QLineEdit>("ePIN")->text(), QStringLiteral("4321"));
}

} // namespace
} // namespace kavel
