// Reading and writing the project on the demo controller from the window:
// what the form shows afterwards, the busy state while it runs, and a close
// in the middle of it.
#include "shell/test_mainform_harness.h"

#include "link/CommandCodes.h"
#include "project/Transfer.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

namespace kavel {
namespace {

class MainFormTransfer : public MainFormTest {
protected:
    // Connects through the demo port and clears the connect messages, so only the transfer's own
    // messages are checked.
    void Connect() {
        ChoosePort(QString::fromLatin1(kDemoPortName));
        Click("bConnectDev");
        ASSERT_TRUE(form->Link().IsConnected());
        messages.clear();
    }
    QString Pin() { return Find<QLineEdit>("ePIN")->text(); }
};

TEST_F(MainFormTransfer, WriteThenReadBackAChangedSetting) {
    Connect();
    // Binder().Edit reports whether the control took the value. The PIN is now in the settings
    // that the write sends.
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("4321")));
    Click("bLoadProj");
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("1111")));
    // The form was changed to 1111 before reading back, so only a value from the controller can
    // bring back 4321.
    Find<QAction>("N7")->trigger();
    EXPECT_EQ(messages, (QStringList{kMsgOperationDone, kMsgOperationDone}));
    EXPECT_EQ(Pin(), QStringLiteral("4321"));
    // The PIN must land both on the control and in the state's settings.
    EXPECT_EQ(form->State().settings.gsm.ePIN, QStringLiteral("4321"));
}

TEST_F(MainFormTransfer, FailedReadLeavesTheFormAsItWas) {
    Connect();
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("777")));
    // A copy taken before the read, to show that a failed read leaves the image untouched.
    const ConfigImage image = form->State().image;
    sim->Failures().noReplyTo.insert(cmd::kReadVoicePart);
    Click("bReadProj");
    EXPECT_EQ(messages, QStringList{kMsgReadBlockFailed});
    EXPECT_EQ(Pin(), QStringLiteral("777"));
    EXPECT_EQ(form->State().image, image);
    // The busy flag must be cleared on failure as well.
    EXPECT_FALSE(form->Link().OperationInProgress());
}

TEST_F(MainFormTransfer, TransfersNeedAConnectionAndAConvertibleForm) {
    // While unconnected, each button gives one not-connected message.
    Click("bReadProj");
    Click("bLoadProj");
    EXPECT_EQ(messages, (QStringList{QString::fromUtf8(kMsgNotConnected),
                                     QString::fromUtf8(kMsgNotConnected)}));
    Connect();
    // Test point 0 gets an impossible time. The error names its control, whose suffix counts from
    // 1.
    form->State().settings.testPoints[0].meCtrlTime = QStringLiteral("25:00");
    Click("bLoadProj");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("meCtrlTime1")));
    // Conversion fails before any section is written.
    EXPECT_EQ(sim->ReceivedCount(cmd::kWriteSection), 0);
}

TEST_F(MainFormTransfer, WhileATransferRunsTheWindowShowsItIsBusy) {
    Connect();
    bool buttonOff = false, menuOff = false, progressShown = false;
    // A zero-delay timer fires only when the event loop runs. Here that happens inside the
    // transfer that Click starts, so the lambda sees the window mid-operation.
    QTimer::singleShot(0, form.get(), [&] {
        buttonOff = !Find<QPushButton>("bReadProj")->isEnabled();
        menuOff = !Find<QAction>("N8")->isEnabled();
        progressShown = Find<QProgressBar>("pbOperation")->isVisibleTo(form.get());
    });
    sim->Failures().noReplyTo.insert(cmd::kReadVoicePart); // keeps it polling a while
    Click("bReadProj");
    EXPECT_TRUE(buttonOff);
    EXPECT_TRUE(menuOff);
    EXPECT_TRUE(progressShown);
    // Once Click returns, the transfer has ended and the busy state is undone.
    EXPECT_TRUE(Find<QPushButton>("bReadProj")->isEnabled());
    // isVisibleTo is used because the form itself is never shown in this test.
    EXPECT_FALSE(Find<QProgressBar>("pbOperation")->isVisibleTo(form.get()));
}

TEST_F(MainFormTransfer, ClosingTheWindowCancelsTheTransferThenCloses) {
    // The form is shown so that isVisible can reflect the close request.
    form->show();
    Connect();
    sim->Failures().noReplyTo.insert(cmd::kReadSection);
    bool stillOpenWhileBusy = false;
    QTimer::singleShot(0, form.get(), [&] {
        // A close during the transfer must not hide the window at once; the transfer is cancelled
        // first.
        form->close();
        stillOpenWhileBusy = form->isVisible();
    });
    Click("bReadProj");
    EXPECT_TRUE(stillOpenWhileBusy);
    // Ended at the next poll, silently: the user asked for it.
    EXPECT_LT(pauser.pauses, 10);
    EXPECT_TRUE(messages.isEmpty());
    // The close completes only once pending events are processed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
}

} // namespace
} // namespace kavel
