// Editing the project in the window: undo and redo, the question before
// unsaved edits are lost, the title, the recent projects, and comparing the
// project with the controller or a file, and the check after a write.
#include "shell/MainWindowHarness.h"
#include "shell/ProjectDocument.h"

#include "image/FieldCaptions.h"
#include "image/SettingsFields.h"
#include "link/CommandCodes.h"
#include "project/Transfer.h"
#include "session/Operations.h"
#include "shell/CompareDialog.h"
#include "shell/pages/ConfigPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QUndoStack>

namespace kavel {
namespace {

// The fixture swaps the window's file dialogs for choosers returning openPath and savePath, so
// each test steers open and save by setting these strings; an empty savePath stands for a
// cancelled dialog.
class MainWindowEdit : public MainWindowTest {
protected:
    MainWindowEdit() {
        form->SetOpenFileChooser([this](const QString&) { return openPath; });
        form->SetSaveFileChooser([this](const QString&) { return savePath; });
    }
    // The controller holds the project as the window would write it.
    void DeviceHoldsTheProject() {
        // BuildImage writes the current settings into a copy of the image; the test treats an
        // empty optional as success, and the simulator then holds exactly what a write would send.
        ConfigImage image = form->State().image;
        ASSERT_FALSE(BuildImage(form->State().settings, image).has_value());
        sim->State().image = image;
        sim->State().voice = form->State().voice;
    }
    // Reads a setting by its control name as text, so checkbox settings come back as "true" or
    // "false".
    QString Value(const char* field) {
        return GetField(form->State().settings, QString::fromLatin1(field)).toString();
    }
    QString Path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
    // A project file holding the default configuration with one setting changed.
    void WriteProjectFile(const QString& path, const char* field, const QVariant& value) {
        ConfigImage image{};
        VoiceTableBlock voice{};
        DeviceSettings s;
        // NewProject fills defaults into all three, so the file differs from a new project only in
        // the one field set next.
        NewProject(image, voice, s);
        ASSERT_TRUE(SetField(s, QString::fromLatin1(field), value));
        // Saved with kDefaultImageKey, the same key the tests later pass to OpenProject.
        ASSERT_TRUE(SaveProject(path, kDefaultImageKey, s, image, form->Host()));
    }

    // The temporary directory and every project file in it are removed when the fixture is
    // destroyed.
    QTemporaryDir dir;
    QString openPath;
    QString savePath;
};

TEST_F(MainWindowEdit, TypingIntoAFieldIsOneStepNamedByItsCaption) {
    Type("eInp3Name", QStringLiteral("Склад"));
    Find<QCheckBox>("cbEnInp3")->click();
    // Each user edit is one undo step, so the name typed in and the checkbox click give a count of
    // 2, each labelled by page and caption.
    EXPECT_EQ(form->Document().Undo()->count(), 2);
    auto* undo = Find<QAction>("NUndo");
    EXPECT_EQ(undo->text(), QStringLiteral("Отменить: Вход 3 / Вход разрешен"));
    undo->trigger();
    EXPECT_EQ(undo->text(), QStringLiteral("Отменить: Вход 3 / Название входа"));
    EXPECT_EQ(Find<QAction>("NRedo")->text(), QStringLiteral("Повторить: Вход 3 / Вход разрешен"));
    undo->trigger();
    EXPECT_EQ(Value("eInp3Name"), QStringLiteral("IN3"));
    EXPECT_EQ(Find<QLineEdit>("eInp3Name")->text(), QStringLiteral("IN3"));
    EXPECT_FALSE(Find<QCheckBox>("cbEnInp3")->isChecked());
    // After undoing every step the window counts as unmodified and Undo is disabled; both controls
    // show the defaults again.
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_FALSE(undo->isEnabled());
    // Redo twice brings both back, control and setting.
    Trigger("NRedo");
    Trigger("NRedo");
    EXPECT_EQ(Find<QLineEdit>("eInp3Name")->text(), QStringLiteral("Склад"));
    EXPECT_TRUE(Find<QCheckBox>("cbEnInp3")->isChecked());
    EXPECT_TRUE(form->isWindowModified());
    // The standard keys reach the actions.
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    // Redo is looked up among all its shortcuts, because Ctrl+Shift+Z is expected as one of them
    // rather than as the only one.
    EXPECT_TRUE(Find<QAction>("NRedo")->shortcuts().contains(
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
}

// Ctrl+Z and Ctrl+Shift+Z, pressed as keys with the focus in a control of
// each kind, do what the "Правка" menu says: the window's one history, not a
// field's own typing history (which knew nothing of the rest), and no key
// bound twice.
TEST_F(MainWindowEdit, UndoAndRedoKeysWorkWhereverTheFocusIs) {
    form->show();
    form->activateWindow();
    // The window must be shown and active, or QTest key clicks and setFocus would not reach the
    // controls.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kSettleMs));
    // Two line edits get a digit typed at the end of their text, and two checkboxes are toggled
    // with Space; each edit must change the stored value.
    const struct {
        const char* page;
        const char* control;
        std::function<void(QWidget*)> edit;
    } cases[] = {
        {"tsLink1", "eTelNumLink1",
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_End);
             QTest::keyClick(w, Qt::Key_9);
         }},
        {"tsInp2", "eInp2RecTime",
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_End);
             QTest::keyClick(w, Qt::Key_7);
         }},
        {"tsInp2", "cbEnInp2", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }},
        {"tsGSMCommon", "cbSMSListOnly", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        ShowPage(c.page);
        auto* control = Find<QWidget>(c.control);
        control->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(control->hasFocus());
        const QString start = Value(c.control);
        c.edit(control);
        const QString edited = Value(c.control);
        ASSERT_NE(edited, start);
        // The Undo action's text ending with the field's caption proves the keystroke went into
        // the window's history, not only into the control.
        EXPECT_TRUE(Find<QAction>("NUndo")->text().endsWith(
            PlaceOfField(QString::fromLatin1(c.control)).caption));
        QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Value(c.control), start) << "Ctrl+Z undid the edit";
        // Focus must stay in the control after Ctrl+Z, so the next key still lands there.
        EXPECT_TRUE(control->hasFocus());
        QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(Value(c.control), edited) << "Ctrl+Shift+Z redid it";
        // Back again: the control shows what the history says.
        QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Value(c.control), start);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            EXPECT_EQ(edit->text(), start);
        }
        if (auto* check = qobject_cast<QCheckBox*>(control)) {
            // Value returns booleans as "true"/"false", so the checkbox must be checked exactly
            // when the starting text was "true".
            EXPECT_EQ(check->isChecked(), start == QLatin1String("true"));
        }
    }
}

TEST_F(MainWindowEdit, AKeyRowRemovedComesBack) {
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("touchKey2Code"),
                                    QStringLiteral("01 02 03 04 05 06 07 08")));
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("touchKey2Name"), QStringLiteral("Иван")));
    ShowPage("tsTouch");
    auto* grid = Find<QTableWidget>("StringGrid1");
    // Row 2 of the grid is expected to show touchKeys[1], whose name sits in column 2; Button3
    // removes the current row's key.
    grid->setCurrentCell(2, 1);
    Find<QPushButton>("Button3")->click();
    ASSERT_TRUE(form->State().settings.touchKeys[1].code.isEmpty());
    EXPECT_TRUE(Find<QAction>("NUndo")->text().contains(QStringLiteral("удаление ключа")));
    Trigger("NUndo");
    EXPECT_EQ(form->State().settings.touchKeys[1].name, QStringLiteral("Иван"));
    EXPECT_EQ(grid->item(2, 2)->text(), QStringLiteral("Иван"));
}

TEST_F(MainWindowEdit, UndoAndRedoAcrossAReadFromTheDevice) {
    sim->State().image = form->State().image;
    ConfigImage device = form->State().image;
    {
        DeviceSettings s;
        ApplyImage(device, s);
        ASSERT_TRUE(SetField(s, QStringLiteral("eInp5Name"), QStringLiteral("Ворота")));
        ASSERT_FALSE(BuildImage(s, device).has_value());
    }
    sim->State().image = device;
    Connect();
    Type("ePIN", QStringLiteral("1111"));
    Click("bReadProj");
    EXPECT_EQ(Value("eInp5Name"), QStringLiteral("Ворота"));
    // The PIN typed before the read is replaced by the device's, so the read overwrote an edit and
    // must be undoable as one step.
    EXPECT_NE(Value("ePIN"), QStringLiteral("1111"));
    EXPECT_FALSE(form->isWindowModified()) << "the project is what the controller holds";
    EXPECT_EQ(Find<QAction>("NUndo")->text(),
              QStringLiteral("Отменить: чтение проекта из устройства"));
    // Undoing the read brings back both the typed PIN and the old input name and marks the window
    // modified; redo restores the device image byte for byte.
    Trigger("NUndo");
    EXPECT_EQ(Value("ePIN"), QStringLiteral("1111"));
    EXPECT_EQ(Value("eInp5Name"), QStringLiteral("IN5"));
    EXPECT_EQ(Find<QLineEdit>("eInp5Name")->text(), QStringLiteral("IN5"));
    EXPECT_TRUE(form->isWindowModified());
    Trigger("NRedo");
    EXPECT_EQ(Value("eInp5Name"), QStringLiteral("Ворота"));
    EXPECT_EQ(form->State().image, sim->State().image);
    EXPECT_FALSE(form->isWindowModified());
}

TEST_F(MainWindowEdit, EveryPathThatDropsEditsAsksFirst) {
    openPath = Path("other.kvd");
    WriteProjectFile(openPath, "ePIN", QStringLiteral("2222"));
    Connect();
    struct Route {
        const char* what;
        std::function<void()> go;
    };
    const Route routes[] = {
        {"open", [&] { Click("bOpenProj"); }},
        {"new from the menu", [&] { Trigger("N2"); }},
        {"default configuration", [&] { Click("bDefParams"); }},
        {"read from the controller", [&] { Click("bReadProj"); }},
        {"close", [&] { form->close(); }},
    };
    // The window is shown so that the "close" route can be checked through isVisible after Cancel.
    form->show();
    for (const Route& p : routes) {
        SCOPED_TRACE(p.what);
        Type("eInp1Name", QStringLiteral("Дверь"));
        unsavedQuestions.clear();
        // Cancel is the answer for every route, so each must keep the edit and stay in place after
        // asking exactly once.
        unsavedAnswer = MainWindow::Unsaved::Cancel;
        p.go();
        WaitIdle();
        ASSERT_EQ(unsavedQuestions.size(), 1);
        // The question names the project, here the unsaved default titled "Новый проект".
        EXPECT_TRUE(unsavedQuestions[0].contains(QStringLiteral("Новый проект")));
        EXPECT_EQ(Value("eInp1Name"), QStringLiteral("Дверь")) << "cancel keeps the edits";
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->isWindowModified());
        // Undoing through the stack clears the edit so the next route starts from an unmodified
        // window and its Type makes it modified again.
        form->Document().Undo()->undo();
    }
    // After a save nothing is asked, and the title names the file.
    savePath = Path("mine.kvd");
    Type("eInp1Name", QStringLiteral("Дверь"));
    Click("bSaveProj");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("mine.kvd[*] — Kavel"));
    EXPECT_FALSE(form->isWindowModified());
    unsavedQuestions.clear();
    Click("bOpenProj");
    EXPECT_TRUE(unsavedQuestions.isEmpty());
    // Opening after the save asks nothing and loads other.kvd, whose only change is ePIN 2222.
    EXPECT_EQ(Value("ePIN"), QStringLiteral("2222"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("other.kvd[*] — Kavel"));
}

TEST_F(MainWindowEdit, SaveAnsweredSavesToTheProjectsFileThenGoesOn) {
    savePath = Path("site.kvd");
    // The first save gives the document its path, so answering Save later writes to site.kvd
    // without calling the chooser.
    Click("bSaveProj");
    Type("eInp1Name", QStringLiteral("Дверь"));
    unsavedAnswer = MainWindow::Unsaved::Save;
    savePath.clear(); // the file is known: no dialog
    Click("bDefParams");
    EXPECT_EQ(unsavedQuestions.size(), 1);
    // After saving, the default configuration is applied, so the field is back at IN1 while the
    // file keeps "Дверь".
    EXPECT_EQ(Value("eInp1Name"), QStringLiteral("IN1"));
    ConfigImage image{};
    DeviceSettings saved;
    ASSERT_TRUE(OpenProject(Path("site.kvd"), kDefaultImageKey, image, saved, form->Host()));
    EXPECT_EQ(saved.inputs[0].eInpName, QStringLiteral("Дверь"));
    // "Сохранить" for a project without a file whose dialog is cancelled goes nowhere.
    EXPECT_TRUE(form->Document().Path().isEmpty());
    Type("eInp1Name", QStringLiteral("Окно"));
    Click("bDefParams");
    // The default configuration left the project with no path, so answering Save calls the
    // chooser; an empty savePath cancels it, and the edit survives.
    EXPECT_EQ(Value("eInp1Name"), QStringLiteral("Окно"));
    EXPECT_TRUE(form->isWindowModified());
}

TEST_F(MainWindowEdit, SaveGoesBackIntoTheFileSaveAsAsksAndProposesAName) {
    int asked = 0;
    // Counting chooser calls shows which saves open a dialog: the first save and Save As do, and a
    // save into a known file does not.
    form->SetSaveFileChooser([&](const QString&) {
        ++asked;
        return savePath;
    });
    EXPECT_EQ(form->Document().ProposedName(), QStringLiteral("проект.kvd"));
    savePath = Path("first.kvd");
    Click("bSaveProj");
    EXPECT_EQ(asked, 1);
    Type("eInp1Name", QStringLiteral("Дверь"));
    Trigger("N11"); // Ctrl+S: into the same file, no dialog
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form->isWindowModified());
    savePath = Path("second.kvd");
    Trigger("NSaveAs");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(form->Document().Path(), Path("second.kvd"));
    EXPECT_EQ(form->Document().ProposedName(), QStringLiteral("second.kvd"));

    // A project read from the controller is offered under its serial and the date,
    // and never saved over the file it replaced without asking.
    Connect();
    Click("bReadProj");
    // A project read from the controller has no path, and its proposed name is the serial, an
    // underscore and today's ISO date.
    EXPECT_TRUE(form->Document().Path().isEmpty());
    EXPECT_EQ(form->Document().ProposedName(),
              QStringLiteral("4660_%1.kvd").arg(QDate::currentDate().toString(Qt::ISODate)));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Проект устройства 4660[*] — Kavel"));
    savePath.clear();
    Click("bSaveProj");
    // The read left no path, so Save asks again (the third call); the empty savePath cancels it,
    // and nothing is written over second.kvd.
    EXPECT_EQ(asked, 3);
}

TEST_F(MainWindowEdit, RecentProjectsNewestFirstMissingOnesDropped) {
    for (const char* name : {"a.kvd", "b.kvd", "c.kvd"}) {
        savePath = Path(name);
        Trigger("NSaveAs");
    }
    // Each Save As puts its file first, so three saves give c, b, a; deleting b.kvd drops it the
    // next time the list is read.
    QStringList recent = ProjectDocument::RecentProjects();
    ASSERT_EQ(recent.size(), 3);
    EXPECT_TRUE(recent[0].endsWith(QStringLiteral("c.kvd")));
    EXPECT_TRUE(recent[2].endsWith(QStringLiteral("a.kvd")));
    QFile::remove(Path("b.kvd"));
    recent = ProjectDocument::RecentProjects();
    EXPECT_EQ(recent.size(), 2);
    // The menu opens the file it names.
    WriteProjectFile(Path("a.kvd"), "ePIN", QStringLiteral("3333"));
    savePath = Path("d.kvd");
    Trigger("NSaveAs");
    auto* menu = Find<QMenu>("NRecent");
    // QList::value returns nullptr past the end, which the next assertion catches instead of
    // crashing.
    QAction* second = menu->actions().value(2);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->text().endsWith(QStringLiteral("a.kvd")));
    second->trigger();
    EXPECT_EQ(Value("ePIN"), QStringLiteral("3333"));
    // Eight at most.
    for (int i = 0; i < 10; ++i) {
        savePath = dir.filePath(QStringLiteral("n%1.kvd").arg(i));
        Trigger("NSaveAs");
    }
    EXPECT_EQ(ProjectDocument::RecentProjects().size(), ProjectDocument::kRecentCount);
    EXPECT_EQ(menu->actions().size(), ProjectDocument::kRecentCount);
}

TEST_F(MainWindowEdit, CompareWithTheDeviceListsFiltersAndOpensTheControl) {
    // The simulator holds the project as written, so the two typed edits are the only differences;
    // any extra one is printed through DifferenceLine before the count check fails.
    DeviceHoldsTheProject();
    Connect();
    Type("eInp3Name", QStringLiteral("Склад"));
    Type("eTelNumLink2", QStringLiteral("+79990001122"));
    Click("bCompareDev");
    CompareDialog* compare = form->Comparison();
    ASSERT_TRUE(compare->isVisible());
    const auto& diffs = compare->Differences();
    auto has = [&](const char* control) {
        return std::any_of(diffs.begin(), diffs.end(), [&](const Difference& d) {
            return d.control == QLatin1String(control);
        });
    };
    EXPECT_TRUE(has("eInp3Name"));
    EXPECT_TRUE(has("eTelNumLink2"));
    if (diffs.size() != 2u)
        for (const Difference& d : diffs)
            ADD_FAILURE() << DifferenceLine(d).toStdString();
    EXPECT_EQ(diffs.size(), 2u);
    // The lowercase filter still matches "Склад", and exactly one row is expected to stay visible.
    TypeInto(compare->Filter(), QStringLiteral("склад"));
    EXPECT_EQ(compare->VisibleRows(), 1);
    int row = 0;
    // The loop stops at the first visible row, which VisibleRows being 1 guarantees exists.
    while (compare->Table()->isRowHidden(row))
        ++row;
    compare->OpenRow(row);
    const int node = CurrentNavNode(Find<QTreeWidget>("TreeView1"));
    ASSERT_GE(node, 0);
    // Opening the row selects the navigation node of tsInp3 and puts the focus in eInp3Name.
    EXPECT_EQ(NavigationNodes()[std::size_t(node)].page, QStringLiteral("tsInp3"));
    ASSERT_NE(form->focusWidget(), nullptr);
    EXPECT_EQ(form->focusWidget()->objectName(), QStringLiteral("eInp3Name"));
}

// A difference on the first page of a group opens that page's own node
// ("Вход 1"), not the group's ("Входы"); the file to compare with is chosen
// in a dialog that says so.
TEST_F(MainWindowEdit, ComparedWithAFileADifferenceOfInputOneSelectsInputOne) {
    openPath = Path("other.kvd");
    WriteProjectFile(openPath, "eInp1Name", QStringLiteral("Дверь"));
    Trigger("NCompareFile");
    CompareDialog* compare = form->Comparison();
    ASSERT_EQ(compare->Differences().size(), 1u);
    compare->OpenRow(0);
    EXPECT_EQ(Find<QTreeWidget>("TreeView1")->currentItem()->text(0), QStringLiteral("Вход 1"));

    // Clearing the chooser makes the window open a real QFileDialog. The zero-delay timer runs
    // inside the dialog's modal loop, records its title and rejects it, so trigger returns.
    form->SetOpenFileChooser({});
    QString title;
    QTimer::singleShot(0, [&title] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            title = d->windowTitle();
            d->reject();
        }
    });
    Find<QAction>("NCompareFile")->trigger();
    EXPECT_EQ(title, QStringLiteral("Сравнить проект с файлом"));
}

// The failed check names in words what the controller did not keep, by the
// captions of the pages (no control names), shows the table, and offers to
// write again; "Записать ещё раз" does.
TEST_F(MainWindowEdit, AWriteTheControllerDidNotKeepIsNoSuccess) {
    DeviceHoldsTheProject();
    Connect();
    ASSERT_TRUE(Find<QCheckBox>("cbVerifyWrite")->isChecked());
    QStringList asked;
    // Every question is recorded and answered no, so the failed check offers a rewrite that does
    // not happen.
    form->Host().SetQuestionFn([&](const QString& q) {
        asked << q;
        return false;
    });
    Type("eInp3Name", QStringLiteral("Склад"));
    // The simulator ignores one write, so the read-back after the write differs in eInp3Name
    // alone.
    sim->Failures().ignoreWrites.insert({7, 2});
    Click("bLoadProj");
    // A failed check is reported only through the question and the comparison window, never as a
    // message box.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Проверка записи не пройдена")));
    EXPECT_TRUE(asked[0].contains(
        QStringLiteral("Вход 3 / Название входа: записано «Склад», прочитано «IN3»")))
        << asked[0].toStdString();
    EXPECT_FALSE(asked[0].contains(QStringLiteral("eInp3Name")));
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Записать проект ещё раз?")));
    EXPECT_TRUE(form->isWindowModified()) << "the controller does not hold the edits";
    ASSERT_TRUE(form->Comparison()->isVisible());
    ASSERT_EQ(form->Comparison()->Differences().size(), 1u);
    EXPECT_EQ(form->Comparison()->Differences()[0].left, QStringLiteral("Склад"));

    // Written again, and kept this time.
    asked.clear();
    form->Host().SetQuestionFn([&](const QString& q) {
        asked << q;
        // Answering yes also clears the ignored write, so the second write is kept and its check
        // passes.
        sim->Failures().ignoreWrites.clear();
        return true;
    });
    Click("bLoadProj");
    // Processing events and waiting for idle let the write started from the answer finish before
    // its result is checked.
    QCoreApplication::processEvents();
    WaitIdle();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    EXPECT_FALSE(form->isWindowModified());
    // A plain no-answer function keeps later questions from clearing failures or starting another
    // write.
    form->Host().SetQuestionFn([](const QString&) { return false; });

    // Turned off, the choice is remembered and the write claims no more than it did.
    Find<QCheckBox>("cbVerifyWrite")->setChecked(false);
    // Unchecking stores false under kVerifyAfterWriteKey at once; the next write then reports done
    // without a check, and a new window whose port factory returns null reads the box back
    // unchecked.
    EXPECT_FALSE(QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel"))
                     .value(QLatin1String(memory::kVerifyAfterWriteKey))
                     .toBool());
    messages.clear();
    Click("bLoadProj");
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    MainWindow second([](const QString&) { return std::unique_ptr<FramePort>(); }, pauser);
    EXPECT_FALSE(second.findChild<QCheckBox*>(QStringLiteral("cbVerifyWrite"))->isChecked());
}

} // namespace
} // namespace kavel
