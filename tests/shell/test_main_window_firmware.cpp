// A firmware update from the window against the demo controller: the file is
// described and confirmed first, the progress dialog shows while the window
// takes no input, and only a verified, started update is called a success.
#include "shell/MainWindowHarness.h"

#include "firmware/FirmwareUpdate.h"
#include "link/CommandCodes.h"
#include "shell/FirmwareDialog.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

namespace kavel {
namespace {

class MainWindowFirmware : public MainWindowTest {
protected:
    void SetUp() override {
        QByteArray image(1500, '\0');
        for (qsizetype i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>(i * 7 + 3);
        FirmwareFile f;
        f.text = QByteArrayLiteral("test build 2");
        f.image = image;
        path = dir.filePath(QStringLiteral("controller.update"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(FirmwareFileBytes(f));
        out.close();
        form->SetFirmwareFileChooser([this](const QString&) { return path; });
        form->Host().SetQuestionFn([this](const QString& q) {
            questions << q;
            return answer;
        });
        ChoosePort(QString::fromLatin1(kDemoPortName));
        Click("bConnectDev");
        ASSERT_TRUE(form->Session().IsConnected());
        messages.clear();
    }

    QTemporaryDir dir;
    QString path;
    QStringList questions;
    bool answer = true;
};

TEST_F(MainWindowFirmware, AConfirmedUpdateRunsInTheProgressDialogAndIsVerifiedAndStarted) {
    // Seen from inside the update: the first pass of events it lets through.
    bool dialogShown = false, modal = false, othersOff = false;
    QTimer::singleShot(0, form.get(), [&] {
        auto* d = form->FirmwareProgress();
        dialogShown = d->isVisible();
        modal = d->isModal();
        othersOff = !Find<QPushButton>("bReadProj")->isEnabled() &&
                    !Find<QPushButton>("bFrmUpdate")->isEnabled();
    });
    Click("bFrmUpdate");
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("test build 2")))
        << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("1500"))) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].endsWith(QString::fromUtf8(kQuestionUpdate)));
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(othersOff);
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(kMsgUpdateDone).arg(4)});
    EXPECT_EQ(sim->State().firmware.result, SimUpdateResult::Accepted);
    EXPECT_FALSE(form->FirmwareProgress()->isVisible());
    auto* bar = form->FirmwareProgress()->pbPages;
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(bar->maximum(), 4); // 1500 + 512 bytes in 512-byte pages
    EXPECT_TRUE(Find<QPushButton>("bFrmUpdate")->isEnabled());
}

TEST_F(MainWindowFirmware, NothingIsSentWithoutConsentOrFromABrokenFile) {
    answer = false;
    Click("bFrmUpdate");
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(sim->State().firmware.starts, 0);
    EXPECT_TRUE(sim->State().firmware.pages.empty());

    // One byte changed: the checksum no longer holds; no question, a message.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes[100] = static_cast<char>(bytes[100] ^ 1);
    f.seek(0);
    f.write(bytes);
    f.close();
    answer = true;
    Click("bFrmUpdate");
    EXPECT_EQ(questions.size(), 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(path)) << messages[0].toStdString();
    EXPECT_TRUE(sim->State().firmware.pages.empty());
}

// Counts the times a widget is shown.
struct ShowCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Show;
        return false;
    }
};

// The cable came out while the question was open: the update does not
// start, no dialog opens at its first step, and the installer is told.
TEST_F(MainWindowFirmware, NoUpdateStartsWhenTheLinkWentDuringTheQuestion) {
    form->Host().SetQuestionFn([this](const QString& q) {
        questions << q;
        sim->Failures().pullCableAfterFrames = 0;
        Tick();
        return true;
    });
    const int writes = sim->ReceivedCount(cmd::kFirmwareWrite);
    ShowCounter shown;
    form->FirmwareProgress()->installEventFilter(&shown);
    Click("bFrmUpdate");
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(form->Session().IsConnected());
    EXPECT_EQ(shown.count, 0) << "the dialog never opened";
    EXPECT_EQ(messages.filter(QString::fromUtf8(kMsgNotConnected)).size(), 1)
        << messages.join('|').toStdString();
    EXPECT_EQ(sim->ReceivedCount(cmd::kFirmwareWrite), writes);
}

TEST_F(MainWindowFirmware, APageThatReadsBackWrongStopsBeforeTheMarker) {
    sim->Failures().corruptPages = {3};
    Click("bFrmUpdate");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QString::fromUtf8(kMsgPageMismatch).arg(3));
    EXPECT_EQ(sim->State().firmware.starts, 0);
    EXPECT_NE(sim->State().firmware.Page(0)[0], 0x55); // no marker
    EXPECT_FALSE(form->FirmwareProgress()->isVisible());
}

} // namespace
} // namespace kavel
