// A firmware update cut off in the window and offered again: after the next
// connect (asked on the session's thread, "no" by default and leaving the
// journal), and when the same file is picked for an update. Only a resumed
// update that went on to its start command is called done.
#include "shell/MainWindowHarness.h"

#include "firmware/FirmwareUpdate.h"
#include "link/CommandCodes.h"
#include "shell/FirmwareDialog.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace kavel {
namespace {

class MainWindowFirmwareResume : public MainWindowTest {
protected:
    static constexpr int kPages = 25;

    void SetUp() override {
        FirmwareFile f;
        for (int i = 0; i < 12000; ++i)
            f.image.append(static_cast<char>(i * 3 + 1));
        body = FirmwareBody(f.image);
        ASSERT_EQ(FirmwareBodyPages(body.size()), kPages);
        path = dir.filePath(QStringLiteral("big.update"));
        WriteFile(path, FirmwareFileBytes(f));
        form->SetFirmwareFileChooser([this](const QString&) { return path; });
        form->Host().SetQuestionFn([this](const QString& q) {
            questions << q;
            return answer(q);
        });
        // The cable is pulled at a frame counted from the update's start: no
        // backup read before it (the archive's own tests cover that).
        Find<QCheckBox>("cbBackupFirst")->setChecked(false);
        ChoosePort(QString::fromLatin1(kDemoPortName));
        Click("bConnectDev");
        ASSERT_TRUE(form->Session().IsConnected());
        ASSERT_TRUE(questions.isEmpty()) << "no journal, no question";
    }

    static void WriteFile(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    FirmwareJournal Journal() const { return FirmwareJournal(form->FirmwareJournalPath()); }
    int Writes() const { return sim->ReceivedCount(cmd::kFirmwareWrite); }

    // An update from the window whose cable comes out in page 20.
    void CutUpdate() {
        answer = [](const QString&) { return true; };
        sim->Failures().pullCableAfterFrames = 3 + 19 * 6 + 2;
        Click("bFrmUpdate");
        // Where it stopped, that the old firmware stays, how to go on.
        ASSERT_EQ(messages, QStringList{QString::fromUtf8(kMsgUpdateStopped)
                                            .arg(QString::fromUtf8(kMsgPortLost),
                                                 QStringLiteral("на странице 20 из 25"),
                                                 QString::fromUtf8(kResumeAfterReconnect))});
        ASSERT_FALSE(form->Session().IsConnected());
        ASSERT_FALSE(form->FirmwareProgress()->isVisible());
        const auto entry = Journal().Load().entry;
        ASSERT_TRUE(entry);
        ASSERT_EQ(entry->verified, 19);
        cut = *entry;
        messages.clear();
        questions.clear();
    }
    void Reconnect() {
        if (form->Session().IsConnected())
            Click("bClosePort");
        Click("bConnectDev");
        ASSERT_TRUE(form->Session().IsConnected());
    }
    // The offer after connecting is told apart from the update's questions.
    static bool IsOffer(const QString& q) {
        return q.startsWith(QStringLiteral("Обновление ПО из файла"));
    }

    QTemporaryDir dir;
    QString path;
    QByteArray body;
    QStringList questions;
    std::function<bool(const QString&)> answer = [](const QString&) { return false; };
    FirmwareJournalEntry cut;
};

TEST_F(MainWindowFirmwareResume, AfterConnectingYesGoesOnFromPage20InTheProgressDialog) {
    CutUpdate();
    answer = [](const QString&) { return true; };
    bool dialogShown = false;
    QObject::connect(form->FirmwareProgress()->pbPages, &QProgressBar::valueChanged, form.get(),
                     [&] { dialogShown |= form->FirmwareProgress()->isVisible(); });
    const int writes = Writes();
    Reconnect();
    ASSERT_EQ(questions, QStringList{ResumeQuestion(cut)});
    EXPECT_TRUE(questions[0].contains(path)) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("19 из 25"))) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("со страницы 20")))
        << questions[0].toStdString();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(kMsgUpdateDone).arg(kPages)});
    EXPECT_EQ(sim->State().firmware.result, SimUpdateResult::Accepted);
    EXPECT_EQ(sim->State().firmware.installed, body);
    // Page 0 cleared, pages 20-25 and the marker: nothing of pages 1-19.
    EXPECT_EQ(Writes() - writes, 3 * (1 + 6 + 1));
    EXPECT_TRUE(dialogShown);
    EXPECT_FALSE(form->FirmwareProgress()->isVisible());
    EXPECT_EQ(form->FirmwareProgress()->pbPages->value(), kPages);
    EXPECT_FALSE(QFile::exists(Journal().Path()));
    // Nothing is left to offer.
    Reconnect();
    EXPECT_EQ(questions.size(), 1);
}

TEST_F(MainWindowFirmwareResume, NoLeavesTheJournalSendsNothingAndAsksAgainNextTime) {
    CutUpdate();
    answer = [](const QString&) { return false; };
    const int writes = Writes();
    Reconnect();
    ASSERT_EQ(questions, QStringList{ResumeQuestion(cut)});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    EXPECT_EQ(Writes(), writes);
    EXPECT_EQ(Journal().Load().entry, cut);
    EXPECT_TRUE(form->Session().IsConnected());
    EXPECT_TRUE(Find<QPushButton>("bFrmUpdate")->isEnabled());
    Reconnect();
    EXPECT_EQ(questions.size(), 2);
}

// A journal that does not fit what is connected now asks nothing and sends
// nothing; the window goes on as connected.
TEST_F(MainWindowFirmwareResume, NoOfferForAnotherControllerAChangedFileOrADamagedJournal) {
    CutUpdate();
    answer = [](const QString&) { return true; };
    const struct {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo;
    } cases[] = {
        {"another controller", [this] { sim->State().serial += 1; },
         [this] { sim->State().serial -= 1; }},
        {"the file changed since",
         [this] {
             FirmwareFile other;
             other.image = QByteArray(900, 'x');
             WriteFile(path, FirmwareFileBytes(other));
         },
         {}},
        {"the file gone", [this] { QFile::remove(path); }, {}},
        {"a damaged journal", [this] { WriteFile(Journal().Path(), "{\"format\": 1,"); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(Journal().Save(cut));
        c.change();
        const int writes = Writes();
        Reconnect();
        EXPECT_TRUE(questions.isEmpty()) << questions.join(' ').toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
        EXPECT_EQ(Writes(), writes);
        if (c.undo)
            c.undo();
    }
}

// Picking the file whose update was cut off offers to go on with it: yes
// goes on from page 20, no writes every page again.
TEST_F(MainWindowFirmwareResume, PickingTheSameFileOffersToGoOn) {
    const struct {
        bool goOn;
        int pagesWritten; // page 0 cleared and the marker included
    } cases[] = {{true, 1 + 6 + 1}, {false, 1 + kPages + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goOn ? "yes" : "no");
        CutUpdate();
        answer = [](const QString& q) { return !IsOffer(q); };
        Reconnect(); // the offer after connecting: declined
        ASSERT_EQ(questions.size(), 1);
        questions.clear();
        answer = [&](const QString& q) {
            return q == ResumeSameFileQuestion(cut) ? c.goOn : !IsOffer(q);
        };
        const int writes = Writes();
        Click("bFrmUpdate");
        ASSERT_EQ(questions.size(), 2);
        EXPECT_TRUE(questions[0].endsWith(QString::fromUtf8(kQuestionUpdate)));
        EXPECT_EQ(questions[1], ResumeSameFileQuestion(cut));
        EXPECT_TRUE(questions[1].contains(QStringLiteral("со страницы 20")))
            << questions[1].toStdString();
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(kMsgUpdateDone).arg(kPages)});
        EXPECT_EQ(Writes() - writes, 3 * c.pagesWritten);
        EXPECT_EQ(sim->State().firmware.installed, body);
        EXPECT_FALSE(QFile::exists(Journal().Path()));
        messages.clear();
        questions.clear();
    }
}

TEST_F(MainWindowFirmwareResume, ACancelledResumeKeepsTheJournalAndIsNotCalledDone) {
    CutUpdate();
    answer = [](const QString&) { return true; };
    // Held on the session's thread once page 22 is in the journal, while
    // "Отмена" is pressed in the dialog.
    pauser.HoldNext([this] {
        const auto entry = Journal().Load().entry;
        return entry && entry->verified >= 22;
    });
    Find<QPushButton>("bConnectDev")->click();
    WaitHeld();
    ASSERT_TRUE(form->FirmwareProgress()->isVisible());
    form->FirmwareProgress()->bCancelUpdate->click();
    pauser.Release();
    WaitIdle();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    EXPECT_NE(sim->State().firmware.result, SimUpdateResult::Accepted);
    EXPECT_FALSE(form->FirmwareProgress()->isVisible());
    const auto entry = Journal().Load().entry;
    ASSERT_TRUE(entry);
    EXPECT_GE(entry->verified, 22);
    EXPECT_LT(entry->verified, kPages);
}

// A resumed update's dialog starts at the page it goes on from: the time
// left is the estimate for the pages left, not a pace from pages it never
// wrote.
TEST(FirmwareProgressDialog, AResumeStartsAtItsPageWithTheEstimateForThePagesLeft) {
    FirmwareDialog dialog;
    dialog.Start(std::chrono::seconds(100));
    dialog.ShowPages(19, 25);
    // Counted as the status bar counts: pages written and read back.
    EXPECT_EQ(dialog.lPage->text(), QStringLiteral("Записано и проверено страниц: 19 из 25"));
    EXPECT_EQ(dialog.pbPages->value(), 19);
    EXPECT_EQ(dialog.lTimeLeft->text(), QStringLiteral("Осталось около 24 с"));
    // Started over from page 1: the estimate for every page again.
    dialog.ShowPages(0, 25);
    EXPECT_EQ(dialog.lTimeLeft->text(), QStringLiteral("Осталось около 1 мин 40 с"));
}

// Enter in a question box is "no": every question guards something done to
// the controller. The session's questions (Ask) open the box and return at
// once, with no event loop nested under the caller; the answer comes
// through the callback.
TEST(GuiHostQuestion, TheDefaultAnswerIsNo) {
    QWidget window;
    test::CountingPauser pauser;
    SessionThread session([](const QString&) { return std::unique_ptr<FramePort>(); }, pauser);
    GuiHost host(&window, nullptr, session);
    const QString question = QStringLiteral("Продолжить обновление со страницы 20?");
    bool noIsDefault = false;
    const auto pressEnter = [&] {
        auto* box = window.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        QTest::keyClick(box, Qt::Key_Return);
    };
    QTimer::singleShot(0, &window, pressEnter);
    EXPECT_FALSE(host.AskYesNo(question));
    EXPECT_TRUE(noIsDefault);

    noIsDefault = false;
    std::optional<bool> answer;
    host.Ask(question, [&](bool yes) { answer = yes; });
    EXPECT_FALSE(answer.has_value()) << "asked, not yet answered";
    pressEnter();
    QCoreApplication::processEvents();
    EXPECT_EQ(answer, std::optional<bool>(false));
    EXPECT_TRUE(noIsDefault);
}

} // namespace
} // namespace kavel
