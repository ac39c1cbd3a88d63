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
    void Confirm(const QString& name) {
        form->FobLearnDialog()->modalRunner = [name](FobDialog& d) {
            d.eName->setText(name);
            d.bCont_add->click();
        };
    }
};

TEST_F(MainWindowFobs, ALearnedFobLandsInTheRowTheControllerReports) {
    sim->State().live.fobs[0] = true;        // slot 1 taken: the controller uses slot 2
    sim->State().live.fobPressAfter.reset(); // pressed by hand below
    Confirm(QStringLiteral("Гараж"));
    pauser.HoldNext();
    Find<QPushButton>("Button14")->click();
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
    Confirm(QStringLiteral("Гараж"));
    Click("Button14");
    EXPECT_EQ(messages, (QStringList{kMsgFobLearnPrompt, kMsgFobNotPressed}));
    ExpectNoCountdownLeft();
    EXPECT_TRUE(form->State().settings.fobs[0].name.isEmpty());
}

TEST_F(MainWindowFobs, ACancelledOrStaleConfirmationLearnsNothing) {
    form->FobLearnDialog()->modalRunner = [](FobDialog& d) { d.bCancel->click(); };
    Click("Button14");
    // Confirmed once, then closed without a choice: the old 1 must not count.
    Confirm(QStringLiteral("x"));
    Click("Button14");
    form->FobLearnDialog()->modalRunner = [](FobDialog&) {};
    messages.clear();
    const int learnsBefore = sim->ReceivedCount(cmd::kKeeloqLearn);
    Click("Button14");
    EXPECT_EQ(sim->ReceivedCount(cmd::kKeeloqLearn), learnsBefore);
    EXPECT_TRUE(messages.isEmpty());
    // An empty name keeps the dialog open with its message.
    form->FobLearnDialog()->modalRunner = [](FobDialog& d) {
        d.eName->clear();
        d.bCont_add->click();
    };
    Click("Button14");
    EXPECT_EQ(messages, QStringList{kFieldsIncorrectMessage});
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
