// The voice page against the demo controller: the disk figures, the format,
// and the audio list dialog's upload, download, delete and choice of a file.

#include "MainWindowHarness.h"

#include "files/AudioTransfer.h"
#include "files/DeviceFiles.h"
#include "keys/FobOperations.h"
#include "link/CommandCodes.h"
#include "project/Transfer.h"
#include "shell/AudioFilesDialog.h"
#include "shell/Translations.h"
#include "shell/pages/ConfigPages.h"
#include "shell/pages/VoicePage.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

namespace kavel {
namespace {

// The colours the voice table gives a name the device holds (green) and a name it does not hold
// (red), as the tests below check.
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

class VoiceFilesTest : public MainWindowTest {
protected:
    // The file choosers and the question box are replaced by lambdas that record each request. The
    // open chooser returns uploads, the save chooser returns savePath (an empty path acts as a
    // cancel), and every question gets answerYes.
    VoiceFilesTest() {
        dialog = form->AudioFiles();
        dialog->SetOpenFilesChooser([this](const QString&) { return uploads; });
        dialog->SetSaveFileChooser([this](const QString& dir, const QString& proposed) {
            startDirs << dir;
            proposedNames << proposed;
            return savePath;
        });
        form->Host().SetQuestionFn([this](const QString& question) {
            questions << question;
            return answerYes;
        });
    }

    // The device's files into the list: an upload whose file dialog is cancelled.
    void OpenAndRefresh(AudioFilesDialog::Mode mode = AudioFilesDialog::Mode::Manage) {
        // With uploads cleared, the open chooser returns no files, so Button1 uploads nothing but
        // still lists the device's files and reports done.
        dialog->OpenIn(mode);
        uploads.clear();
        DialogClick("Button1");
        ASSERT_EQ(messages, QStringList{kMsgOperationDone});
        messages.clear();
    }
    // Writes the data into the temporary directory and returns the path, ready to hand to the open
    // chooser.
    QString LocalFile(const QString& name, const QByteArray& data) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }
    void DialogClick(const char* button) {
        auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
        // WaitIdle lets the device operation started by the click run to its end before the caller
        // checks the results.
        WaitIdle();
    }
    QTableWidget* List() { return dialog->findChild<QTableWidget*>(QStringLiteral("sdAudioList")); }
    // Reads rows from 1 onward and skips empty name cells, so only the names actually listed are
    // returned.
    QStringList ListedNames() {
        QStringList names;
        for (int row = 1; row < List()->rowCount(); ++row)
            if (const QString name = List()->item(row, 1)->text(); !name.isEmpty())
                names << name;
        return names;
    }
    void SelectListed(const QString& name) {
        // An exact-match search of the whole table; the name must appear exactly once, and its
        // item becomes the current one.
        const auto found = List()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        List()->setCurrentItem(found.constFirst());
    }
    // The simulated disk's file names, in the disk's own order, for comparison with the names the
    // program shows.
    QStringList DiskNames() {
        QStringList names;
        for (const SimFile& f : sim->State().disk.Files())
            names << QString::fromLatin1(f.name);
        return names;
    }
    QTableWidget* Voice() { return Find<QTableWidget>("sgVoiceConf"); }
    // The colour of the name in column 2 of a voice row.
    QColor Colour(int row) { return Voice()->item(row, 2)->foreground().color(); }

    AudioFilesDialog* dialog = nullptr;
    QTemporaryDir dir;
    QStringList uploads;
    QString savePath;
    QStringList startDirs;
    QStringList proposedNames;
    QStringList questions;
    bool answerYes = false;
};

TEST_F(VoiceFilesTest, FiguresAndColoursFollowTheRefreshAfterAProjectRead) {
    LoadDemoState(sim->State());
    // 2048 sectors; the figures count two sectors per Kb, so the fill reads 1024 Kb once the disk
    // is read.
    sim->State().disk.SetTotalSectors(2048);
    Connect();
    auto* fill = Find<QLineEdit>("eFillMem");
    auto* free = Find<QLineEdit>("eFreeMem");
    auto* gauge = Find<QProgressBar>("pbVoiceMemStat");
    // Nothing read from the disk yet.
    EXPECT_EQ(fill->text(), QString());
    EXPECT_EQ(free->text(), QString());
    EXPECT_TRUE(fill->isReadOnly());
    EXPECT_TRUE(free->isReadOnly());
    EXPECT_EQ(gauge->text(), QStringLiteral("нет данных"));
    for (int row = 1; row <= kVoiceEntryCount; ++row)
        EXPECT_EQ(Colour(row), kRed) << row;

    // Reading the project also lists the disk, which fills in the figures and recolours the names.
    Click("bReadProj");
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    const SimDisk& disk = sim->State().disk;
    ASSERT_FALSE(disk.Files().empty());
    EXPECT_EQ(form->State().deviceFiles.names, DiskNames());
    EXPECT_EQ(fill->text(), QStringLiteral("1024 Kb"));
    EXPECT_EQ(free->text(), QStringLiteral("%1 Kb").arg(disk.FreeSectors() / 2));
    EXPECT_EQ(gauge->maximum(), 2048);
    // The gauge counts in sectors: its maximum is the total and its value the number of sectors in
    // use.
    EXPECT_EQ(gauge->value(), 2048 - disk.FreeSectors());
    EXPECT_TRUE(gauge->text().startsWith(
        QStringLiteral("занято %1 Kb из 1024 Kb").arg((2048 - disk.FreeSectors()) / 2)))
        << gauge->text().toStdString();
    // The names read from the device, each coloured by the fresh list.
    int green = 0;
    for (int row = 1; row <= kVoiceEntryCount; ++row) {
        const QString name = Voice()->item(row, 2)->text();
        ASSERT_FALSE(name.isEmpty()) << row;
        // A name must be green exactly when the simulated disk holds a file by that name.
        const bool held = disk.Find(name.toLatin1()) != nullptr;
        green += held;
        EXPECT_EQ(Colour(row), held ? kGreen : kRed) << row;
        // Told by its tick and tip as well, which a selected row still shows.
        EXPECT_EQ(form->Pages()->Voice()->ShownOnDevice(row), held) << row;
        EXPECT_FALSE(Voice()->item(row, 2)->icon().isNull()) << row;
    }
    // The demo state must contain both held and missing names, so both colours are actually
    // tested.
    EXPECT_GT(green, 0);
    EXPECT_LT(green, kVoiceEntryCount);
}

TEST_F(VoiceFilesTest, FormatAsksFirstAndRefreshesAfterYes) {
    // One file is put on the disk so that a format's effect, an empty disk, can be seen.
    ASSERT_TRUE(sim->State().disk.Put("ALARM_1.WAV", QByteArray(600, 'a')));
    Connect();
    // No first: nothing is sent, nothing changes; then Yes.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        questions.clear();
        answerYes = yes;
        Click("Button12");
        EXPECT_EQ(questions, QStringList{QString::fromUtf8(kQuestionFormat)});
        // Answering no sends no create-file-system command; answering yes sends exactly one.
        EXPECT_EQ(sim->ReceivedCount(cmd::kCreateFileSystem), yes ? 1 : 0);
        EXPECT_EQ(DiskNames().isEmpty(), yes);
        EXPECT_EQ(LogLines().contains(QString::fromUtf8(kLogFormatDone)), yes);
        // After a format the fill and free figures are equal, since the new disk is all free;
        // after a no they stay blank, as nothing has been read.
        EXPECT_EQ(Find<QLineEdit>("eFillMem")->text(), yes ? QStringLiteral("2048 Kb") : QString());
        EXPECT_EQ(Find<QLineEdit>("eFreeMem")->text(), yes ? QStringLiteral("2048 Kb") : QString());
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        EXPECT_FALSE(form->Session().OperationInProgress());
        EXPECT_TRUE(Find<QPushButton>("Button12")->isEnabled());
    }
    // A refused format is logged with its code; the disk is listed anyway.
    sim->Failures().status = {{cmd::kCreateFileSystem, 5}};
    Click("Button12");
    EXPECT_TRUE(LogLines().contains(QString::fromUtf8(kLogFormatFailed) + QStringLiteral("5")));
    // The counters were not reset, so the two info requests come from the successful format and
    // the refused one.
    EXPECT_EQ(sim->ReceivedCount(cmd::kFileSystemInfo), 2);
}

TEST_F(VoiceFilesTest, UploadedFilesAreListedAndTurnTheirNamesGreen) {
    ASSERT_TRUE(dir.isValid());
    Connect();
    OpenAndRefresh();
    EXPECT_TRUE(ListedNames().isEmpty());
    // Button4 chooses a file for a voice row, and it is disabled when the dialog is opened to
    // manage.
    EXPECT_FALSE(Find<QPushButton>("Button4")->isEnabled()); // manage mode

    // A 450-byte pattern of i*7, so any truncated or reordered transfer shows up in the
    // comparison.
    QByteArray wav(450, '\0');
    for (int i = 0; i < wav.size(); ++i)
        wav[i] = char(i * 7);
    uploads = {LocalFile(QStringLiteral("ALARM_1.WAV"), wav),
               LocalFile(QStringLiteral("PASS_ENT.WAV"), QByteArray("RIFF"))};
    // Rows 6 and 1 hold the two uploaded names and row 2 holds neither, as the colour checks after
    // the upload show.
    ASSERT_EQ(Colour(6), kRed);
    DialogClick("Button1");
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    ASSERT_NE(sim->State().disk.Find("ALARM_1.WAV"), nullptr);
    EXPECT_EQ(sim->State().disk.Find("ALARM_1.WAV")->data, wav);
    EXPECT_EQ(ListedNames(),
              (QStringList{QStringLiteral("ALARM_1.WAV"), QStringLiteral("PASS_ENT.WAV")}));
    // The dialog's progress bar returns to zero once the upload ends.
    EXPECT_EQ(dialog->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->value(), 0);
    // The voice page follows at once: its names and its figures.
    EXPECT_EQ(Colour(6), kGreen);
    EXPECT_EQ(Colour(1), kGreen);
    EXPECT_EQ(Colour(2), kRed);
    EXPECT_EQ(Find<QLineEdit>("eFreeMem")->text(), SectorsAsKb(sim->State().disk.FreeSectors()));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(form->Session().OperationInProgress());
}

TEST_F(VoiceFilesTest, DownloadSavesTheSelectedFileUnderTheNameChosen) {
    ASSERT_TRUE(dir.isValid());
    const QByteArray wav = QByteArray("RIFF") + QByteArray(700, 'x');
    ASSERT_TRUE(sim->State().disk.Put("ST_ARM.WAV", wav));
    ASSERT_TRUE(sim->State().disk.Put("SEL_MIC.WAV", "mic"));
    Connect();
    OpenAndRefresh();
    ASSERT_EQ(ListedNames(),
              (QStringList{QStringLiteral("ST_ARM.WAV"), QStringLiteral("SEL_MIC.WAV")}));

    SelectListed(QStringLiteral("ST_ARM.WAV"));
    savePath = dir.filePath(QStringLiteral("saved.wav"));
    DialogClick("Button3");
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    // The save chooser is offered the name from LocalNameForDownload and opens in the project
    // start directory.
    EXPECT_EQ(proposedNames, QStringList{LocalNameForDownload(QStringLiteral("ST_ARM.WAV"))});
    EXPECT_EQ(startDirs, QStringList{memory::ProjectStartDir()});
    QFile saved(savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), wav);
    auto* gauge = dialog->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    // Download progress counts bytes, so the bar ends full at 704 (4 + 700).
    EXPECT_EQ(gauge->maximum(), wav.size());
    EXPECT_EQ(gauge->value(), wav.size());

    // A cancelled save dialog reads nothing from the file.
    messages.clear();
    // An empty savePath makes the save chooser report a cancel.
    savePath.clear();
    sim->ResetCounters();
    DialogClick("Button3");
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    // The counters were reset before the click, so zero block reads shows the cancel came before
    // any file data was read.
    EXPECT_EQ(sim->ReceivedCount(cmd::kReadFileBlock), 0);
    EXPECT_EQ(ListedNames().size(), 2);
}

TEST_F(VoiceFilesTest, DeleteAsksWithTheNameAndNoKeepsTheFile) {
    ASSERT_TRUE(sim->State().disk.Put("ALARM_1.WAV", "a"));
    ASSERT_TRUE(sim->State().disk.Put("PASS_ENT.WAV", "p"));
    Connect();
    OpenAndRefresh();
    ASSERT_EQ(Colour(6), kGreen);

    // An empty row: said so, nothing sent.
    List()->setCurrentCell(int(ListedNames().size()) + 1, 1);
    sim->ResetCounters();
    DialogClick("Button2");
    EXPECT_EQ(messages, QStringList{kMsgNoFileSelected});
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(sim->ReceivedCount(cmd::kDeleteFile), 0);

    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        messages.clear();
        questions.clear();
        answerYes = yes;
        SelectListed(QStringLiteral("ALARM_1.WAV"));
        DialogClick("Button2");
        // The question carries the file name through kDeleteFileQuestion's placeholder.
        EXPECT_EQ(questions, QStringList{kDeleteFileQuestion.arg(QStringLiteral("ALARM_1.WAV"))});
        EXPECT_EQ(sim->ReceivedCount(cmd::kDeleteFile), yes ? 1 : 0);
        EXPECT_EQ(DiskNames().size(), yes ? 1 : 2);
    }
    EXPECT_EQ(DiskNames(), QStringList{QStringLiteral("PASS_ENT.WAV")});
    EXPECT_EQ(ListedNames(), QStringList{QStringLiteral("PASS_ENT.WAV")});
    // With its file gone, row 6 turns red while row 1 stays green, so the voice page follows the
    // delete.
    EXPECT_EQ(Colour(6), kRed);
    EXPECT_EQ(Colour(1), kGreen);
}

// Enter at the window's own question box for each destructive step (format
// the disk, delete a file, erase every fob) is "Нет": nothing is sent and
// nothing changes.
TEST_F(VoiceFilesTest, EnterAtEveryDestructiveQuestionIsNo) {
    ASSERT_TRUE(sim->State().disk.Put("ALARM_1.WAV", "a"));
    sim->State().live.fobs[2] = true;
    Connect();
    OpenAndRefresh();
    // With the question function cleared, questions go to a real message box.
    form->Host().SetQuestionFn({}); // the real box from here on, in Russian as the window's
    // The Russian translation gives the standard buttons Russian texts, so the default button can
    // be compared with "Нет".
    const std::unique_ptr<QTranslator> russian(LoadQtTranslations(*QCoreApplication::instance()));
    ASSERT_NE(russian, nullptr) << "Qt's Russian translations are not installed";
    // The translation is removed at scope exit, so later tests see untranslated buttons.
    const auto keepEnglishAfter =
        qScopeGuard([&] { QCoreApplication::removeTranslator(russian.get()); });

    struct Case {
        const char* what;
        std::function<void()> act;
        std::uint8_t command;
        QString question;
    };
    const Case cases[] = {
        {"format", [this] { Click("Button12"); }, cmd::kCreateFileSystem,
         QString::fromUtf8(kQuestionFormat)},
        {"delete",
         [this] {
             SelectListed(QStringLiteral("ALARM_1.WAV"));
             DialogClick("Button2");
         },
         cmd::kDeleteFile, kDeleteFileQuestion.arg(QStringLiteral("ALARM_1.WAV"))},
        {"erase fobs", [this] { Click("Button15"); }, cmd::kKeeloqDeleteAll, kQuestionEraseFobs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString asked;
        QString defaultText;
        // Answers the box when it opens, by Enter alone.
        QTimer enter;
        QObject::connect(&enter, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Answers only the first box: once asked is set, later ticks do nothing.
            if (!box || !asked.isEmpty())
                return;
            asked = box->text();
            if (box->defaultButton())
                defaultText = box->defaultButton()->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        enter.start(5);
        sim->ResetCounters();
        c.act();
        enter.stop();
        EXPECT_EQ(asked, c.question);
        // The '&' shortcut markers are removed before the button text is compared.
        EXPECT_EQ(defaultText.remove(QLatin1Char('&')), QStringLiteral("Нет"));
        // Enter chose the default button, so a default of No means the command never reaches the
        // controller.
        EXPECT_EQ(sim->ReceivedCount(c.command), 0);
    }
    EXPECT_EQ(DiskNames(), QStringList{QStringLiteral("ALARM_1.WAV")});
    EXPECT_TRUE(sim->State().live.fobs[2]);
}

TEST_F(VoiceFilesTest, ChosenFileGoesIntoTheCurrentVoiceRow) {
    const struct {
        QString name;
        bool accepted;
    } cases[] = {
        {QStringLiteral("NEW_PASS.WAV"), true},   // 12 characters: fits an entry
        {QStringLiteral("NEW_PASS1.WAV"), false}, // 13: does not
        {QString(), true},                        // an empty row: an empty name
    };
    for (const auto& c : cases) {
        // Only the non-empty names go onto the disk, so it holds two files.
        if (!c.name.isEmpty()) {
            ASSERT_TRUE(sim->State().disk.Put(c.name.toLatin1(), "w"));
        }
    }
    Connect();
    OpenAndRefresh();
    // Button5 closes the dialog left open after the refresh, so each case below opens it afresh
    // with Button13.
    DialogClick("Button5");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        messages.clear();
        // Voice row 2 is made current, so the chosen name goes into its name cell.
        Voice()->setCurrentCell(2, 2);
        const QString before = Voice()->item(2, 2)->text();
        // Button13 opens the dialog to choose a file, and in that mode Button4 is enabled.
        Click("Button13");
        ASSERT_TRUE(dialog->isVisible());
        ASSERT_EQ(ListedNames().size(), 2);
        EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("Button4"))->isEnabled());
        if (c.name.isEmpty())
            List()->setCurrentCell(int(ListedNames().size()) + 1, 1);
        else
            SelectListed(c.name);
        DialogClick("Button4");
        EXPECT_EQ(dialog->isVisible(), !c.accepted);
        EXPECT_EQ(Voice()->item(2, 2)->text(), c.accepted ? c.name : before);
        if (c.accepted) {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(Colour(2), c.name.isEmpty() ? kRed : kGreen);
        } else {
            ASSERT_EQ(messages.size(), 1);
            // The refusal message contains the text CheckVoiceName gives for the 13-character
            // name.
            EXPECT_TRUE(messages[0].contains(*CheckVoiceName(c.name))) << messages[0].toStdString();
            DialogClick("Button5");
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(Voice()->item(2, 2)->text(), before);
        }
    }
    // Opened to manage, the dialog chooses nothing.
    Click("Button11");
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("Button4"))->isEnabled());
    DialogClick("Button5");
    // The empty-name case left row 2 blank, and closing a manage dialog leaves it that way.
    EXPECT_EQ(Voice()->item(2, 2)->text(), QString());
}

// A controller that refuses a step: the message with its status code, and the
// dialog ready for the next operation.
TEST_F(VoiceFilesTest, RefusedStepIsReportedAndTheDialogStaysUsable) {
    ASSERT_TRUE(dir.isValid());
    const struct {
        std::uint8_t command;
        const char* button;
        const char* message;
    } cases[] = {
        {cmd::kOpenFile, "Button1", kMsgCreateFileError},
        {cmd::kWriteFileBlock, "Button1", kMsgWriteFileError},
        {cmd::kDeleteFile, "Button2", kMsgDeleteFileError},
        {cmd::kFileInfo, "Button3", kMsgGetFileInfoError},
        {cmd::kReadFileBlock, "Button3", kMsgReadFileError},
    };
    ASSERT_TRUE(sim->State().disk.Put("ST_ARM.WAV", "arm"));
    Connect();
    OpenAndRefresh();
    savePath = dir.filePath(QStringLiteral("saved.wav"));
    // Every question is answered yes, so the delete case does reach the controller.
    answerYes = true; // the delete is asked about first
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each pass makes a different command fail with status 7, and the refusal message must end
        // with that code.
        sim->Failures().status = {{c.command, 7}};
        // A fresh local file for each pass, used by the upload cases.
        uploads = {LocalFile(QStringLiteral("NEW.WAV"), "new")};
        SelectListed(QStringLiteral("ST_ARM.WAV"));
        messages.clear();
        DialogClick(c.button);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.last(), QString::fromUtf8(c.message) + QStringLiteral("7"));
        EXPECT_FALSE(messages.contains(kMsgOperationDone));
        EXPECT_TRUE(dialog->isVisible());
        for (const char* b : {"Button1", "Button2", "Button3", "Button5"})
            EXPECT_TRUE(dialog->findChild<QPushButton*>(QString::fromLatin1(b))->isEnabled()) << b;
        EXPECT_FALSE(form->Session().OperationInProgress());
        // A refused upload adds nothing to the disk, and a refused delete keeps ST_ARM.WAV.
        EXPECT_EQ(DiskNames(), QStringList{QStringLiteral("ST_ARM.WAV")});

        // The next operation runs as usual.
        sim->Failures().status.clear();
        messages.clear();
        // With the failure cleared, a download of the still-selected file completes.
        DialogClick("Button3");
        EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    }
}

// The file went up whole, but the listing after it failed: the installer
// sees that failure alone, never a success message after it.
TEST_F(VoiceFilesTest, AnUploadWhoseListingFailsShowsExactlyOneMessage) {
    ASSERT_TRUE(dir.isValid());
    Connect();
    OpenAndRefresh();
    uploads = {LocalFile(QStringLiteral("ALARM_1.WAV"), QByteArray(300, 'a'))};
    // The directory listing that follows the upload fails with status 4.
    sim->Failures().status = {{cmd::kReadDirectoryEntry, 4}};
    DialogClick("Button1");
    ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char(124)).toStdString();
    EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(kMsgFileSystemError)))
        << messages[0].toStdString();
    // The file itself is on the disk even though the listing after it failed.
    EXPECT_NE(sim->State().disk.Find("ALARM_1.WAV"), nullptr);
    EXPECT_FALSE(form->Session().OperationInProgress());
}

// "Отмена" in the middle of an upload: the transfer stops, the half-written
// file goes, and nothing else could start meanwhile.
TEST_F(VoiceFilesTest, CancelStopsARunningUpload) {
    ASSERT_TRUE(dir.isValid());
    Connect();
    OpenAndRefresh();
    // Ten blocks, so the upload is still running when it is held at the second block.
    uploads = {LocalFile(QStringLiteral("LONG.WAV"), QByteArray(10 * kUploadBlockSize, 'l'))};
    // Held while it waits for the second block's reply, which does not come.
    sim->Failures().noReplyTo = {cmd::kWriteFileBlock};
    // The no-reply failure applies only once exactly two write-block commands have arrived, which
    // is to the second block.
    sim->Failures().only = [this](const Frame&) {
        return sim->ReceivedCount(cmd::kWriteFileBlock) == 2;
    };
    // The pauser holds the session at the same point, giving the test a steady moment to inspect
    // the buttons.
    pauser.HoldNext([this] { return sim->ReceivedCount(cmd::kWriteFileBlock) == 2; });
    dialog->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    WaitHeld();
    QStringList whileRunning;
    // Every button that starts another operation, in the dialog and in the main window, must be
    // disabled while the upload runs.
    for (const char* name : {"Button1", "Button2", "Button3"})
        if (dialog->findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled())
            whileRunning << QString::fromLatin1(name);
    for (const char* name : {"bReadProj", "Button11", "Button12", "Button13"})
        if (Find<QPushButton>(name)->isEnabled())
            whileRunning << QString::fromLatin1(name);
    EXPECT_TRUE(whileRunning.isEmpty()) << whileRunning.join(' ').toStdString();
    // The pause count at the moment of the cancel, so the check below can see the upload end
    // within at most one more poll.
    const int pausesAtCancel = pauser.pauses;
    dialog->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
    pauser.Release();
    WaitIdle();
    // Ended at the next poll.
    EXPECT_LE(pauser.pauses - pausesAtCancel, 1);
    // No third block was sent after the cancel.
    EXPECT_EQ(sim->ReceivedCount(cmd::kWriteFileBlock), 2);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(messages.contains(kMsgOperationDone));
    // The partly written LONG.WAV has been removed from the disk.
    EXPECT_TRUE(DiskNames().isEmpty());
    EXPECT_FALSE(form->Session().OperationInProgress());
    EXPECT_TRUE(Find<QPushButton>("Button11")->isEnabled());
}

} // namespace
} // namespace kavel
