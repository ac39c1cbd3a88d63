// The project handlers of the main window: new, open and save, and the image key setting.

#include "MainWindowHarness.h"

#include "image/SettingsFields.h"
#include "project/Project.h"
#include "shell/MainWindow.h"
#include "shell/ProjectDocument.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>

namespace kavel {
namespace {

class ProjectHandlersTest : public MainWindowTest {
protected:
    // Both choosers record the folder the dialog would start in and return the path the test set;
    // with the path left empty, the handlers change nothing, as a cancelled dialog would.
    ProjectHandlersTest() {
        form->SetOpenFileChooser([this](const QString& dir) {
            startDirs << dir;
            return openPath;
        });
        form->SetSaveFileChooser([this](const QString& dir) {
            startDirs << dir;
            return savePath;
        });
    }
    // Reads ePIN from the window's settings state, not from its line edit.
    QVariant Pin() { return GetField(form->State().settings, QStringLiteral("ePIN")); }
    void SetPin(const QString& pin) {
        // Refresh after the state changes so the ePIN line edit shows the new value, which the
        // open test checks.
        ASSERT_TRUE(SetField(form->State().settings, QStringLiteral("ePIN"), pin));
        form->Binder().Refresh();
    }
    // The history list the window logs to; its count shows whether an action logged anything.
    int LogCount() { return Find<QListWidget>("HistoryListBox")->count(); }

    QTemporaryDir dir;
    QString openPath;
    QString savePath;
    QStringList startDirs;
};

TEST_F(ProjectHandlersTest, SaveThenOpenBringsTheSettingsBack) {
    ASSERT_TRUE(dir.isValid());
    savePath = dir.filePath(QStringLiteral("object.kvd"));
    SetPin(QStringLiteral("1234"));
    Click("bSaveProj");
    ASSERT_TRUE(QFile::exists(savePath));
    // The exact size is pinned, so a change in the saved layout fails here.
    EXPECT_EQ(QFileInfo(savePath).size(), 2096);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(LogCount(), 0); // saving logs nothing

    SetPin(QStringLiteral("7777"));
    openPath = savePath;
    // N3 is the Open action; the PIN was changed to 7777 first, so 1234 afterwards can only come
    // from the file.
    Trigger("N3");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(Pin(), QVariant(QStringLiteral("1234")));
    auto* pin = form->findChild<QLineEdit*>(QStringLiteral("ePIN"));
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->text(), QStringLiteral("1234"));
    auto* log = Find<QListWidget>("HistoryListBox");
    ASSERT_GE(log->count(), 3);
    EXPECT_TRUE(log->item(0)->text().startsWith(QStringLiteral("Открыт файл ")));
    EXPECT_EQ(log->item(log->count() - 1)->text(), QStringLiteral("Файл закрыт"));

    // The first dialog starts in the program's own folder; the next one
    // where the project was saved, which the window keeps.
    ASSERT_EQ(startDirs.size(), 2);
    EXPECT_EQ(startDirs[0], QCoreApplication::applicationDirPath());
    EXPECT_EQ(startDirs[1], dir.path());
    EXPECT_EQ(memory::ProjectStartDir(), dir.path());
}

TEST_F(ProjectHandlersTest, RefusedFileIsReportedAndChangesNothing) {
    ASSERT_TRUE(dir.isValid());
    savePath = dir.filePath(QStringLiteral("object.kvd"));
    Click("bSaveProj");
    QFile file(savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(100);
    file.write("\x13", 1); // one changed image byte: the checksum no longer fits
    file.close();

    SetPin(QStringLiteral("7777"));
    const ConfigImage imageBefore = form->State().image;
    openPath = savePath;
    Click("bOpenProj");
    // The refused file gives exactly one message, and the PIN and image keep their values from
    // before the open.
    EXPECT_EQ(messages, QStringList{kNotProjectFileMessage});
    EXPECT_EQ(Pin(), QVariant(QStringLiteral("7777")));
    EXPECT_EQ(form->State().image, imageBefore);
}

TEST_F(ProjectHandlersTest, CancelledDialogsChangeAndLogNothing) {
    SetPin(QStringLiteral("7777"));
    const ConfigImage imageBefore = form->State().image;
    Click("bOpenProj");
    Click("bSaveProj");
    // Both paths are empty, so both dialogs were asked and both handlers stopped there.
    EXPECT_EQ(startDirs.size(), 2);
    EXPECT_EQ(Pin(), QVariant(QStringLiteral("7777")));
    EXPECT_EQ(form->State().image, imageBefore);
    EXPECT_EQ(LogCount(), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ProjectHandlersTest, NewProjectRestoresDefaultsWithoutAskingOrLogging) {
    const QVariant defaultPin = Pin();
    SetPin(QStringLiteral("7777"));
    // Zeroing the voice table makes the default name of entry 1 below a real restore, not a
    // leftover.
    form->State().voice.fill(0);
    Trigger("N2");
    EXPECT_EQ(Pin(), defaultPin);
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("ePIN"))->text(), defaultPin.toString());
    EXPECT_EQ(EntryToName(form->State().voice, 1), DefaultVoiceFileName(1));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(LogCount(), 0);
}

TEST_F(ProjectHandlersTest, ProjectWaitsWhileADeviceOperationRuns) {
    ASSERT_TRUE(dir.isValid());
    savePath = openPath = dir.filePath(QStringLiteral("object.kvd"));
    SetPin(QStringLiteral("7777"));
    ChoosePort(QString::fromLatin1(kDemoPortName));
    Click("bConnectDev");
    // While the held operation runs, each handler returns before asking for a file, so no folder
    // is recorded, no file written and the PIN kept.
    StartHeldOperation();
    form->onNewProject();
    form->onOpenProject();
    form->onSaveProject();
    EndHeldOperation();
    EXPECT_TRUE(startDirs.isEmpty()); // no dialog was shown
    EXPECT_FALSE(QFile::exists(savePath));
    EXPECT_EQ(Pin(), QVariant(QStringLiteral("7777")));
    EXPECT_TRUE(messages.isEmpty());
}

TEST(ImageKeySettingTest, KeyComesFromTheSettingOrTheDefault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Points user-scope native settings at the temporary folder so the cases do not touch the real
    // settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    struct KeyCase {
        QVariant stored; // invalid: not set
        int expected;    // -1: the default key
    };
    // A hex string and a plain number are both read as keys and "0" is valid; "300" is out of byte
    // range and "key" does not parse, so both fall back to the default.
    const KeyCase cases[] = {
        {QVariant(), -1},
        {QVariant(QStringLiteral("0x21")), 0x21},
        {QVariant(200), 200},
        {QVariant(QStringLiteral("0")), 0},
        {QVariant(QStringLiteral("300")), -1},
        {QVariant(QStringLiteral("key")), -1},
    };
    for (const KeyCase& c : cases) {
        {
            QSettings settings(QStringLiteral("Kavel"), QStringLiteral("Kavel"));
            if (c.stored.isValid())
                settings.setValue(QString::fromLatin1(kImageKeySetting), c.stored);
            else
                settings.remove(QString::fromLatin1(kImageKeySetting));
        }
        EXPECT_EQ(ProjectDocument::ConfiguredImageKey(),
                  c.expected < 0 ? kDefaultImageKey : std::uint8_t(c.expected))
            << c.stored.toString().toStdString();
    }
    // Clears the keys so the redirected settings hold nothing afterwards.
    QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel")).clear();
}

} // namespace
} // namespace kavel
