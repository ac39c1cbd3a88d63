// The log tells the day's story: every operation on the controller leaves a
// line when it starts and one when it ends (done, failed with why, or
// cancelled), each naming the controller, in one form. A read cut off or
// cancelled says that the project on the pages stayed as it was.
#include "shell/MainWindowHarness.h"

#include "link/CommandCodes.h"
#include "link/Exchange.h"
#include "project/Transfer.h"
#include "session/Operations.h"
#include "shell/AudioFilesDialog.h"

#include <QCheckBox>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

namespace kavel {
namespace {

class OperationLog : public MainWindowTest {
protected:
    OperationLog() {
        form->Host().SetQuestionFn([](const QString&) { return true; });
        form->AudioFiles()->SetOpenFilesChooser([this](const QString&) { return uploads; });
    }
    void DialogClick(const char* button) {
        form->AudioFiles()->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        WaitIdle();
    }
    // The log's lines since the test's mark.
    QStringList LinesSince(int mark) { return LogLines().mid(mark); }

    QTemporaryDir dir;
    QStringList uploads;
};

TEST_F(OperationLog, EveryOperationLogsItsStartAndItsEndWithTheSerial) {
    Connect();
    Find<QCheckBox>("cbVerifyWrite")->setChecked(false);
    const QString localWav = dir.filePath(QStringLiteral("ALARM_1.WAV"));
    {
        QFile file(localWav);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300, 'w'));
    }
    const struct {
        const char* title; // as the log names it
        std::function<void()> run;
        QString end; // after "<title>: "
    } cases[] = {
        {"Вычитать проект из устройства", [this] { Click("bReadProj"); },
         QStringLiteral("выполнено (устройство 4660)")},
        {"Загрузить проект в устройство", [this] { Click("bLoadProj"); },
         QStringLiteral("выполнено (устройство 4660)")},
        {"Загрузка аудиофайлов в устройство",
         [&] {
             form->AudioFiles()->OpenIn(AudioFilesDialog::Mode::Manage);
             uploads = {localWav};
             DialogClick("Button1");
         },
         QStringLiteral("выполнено (устройство 4660)")},
        {"Удаление файла ALARM_1.WAV",
         [this] {
             auto* list =
                 form->AudioFiles()->findChild<QTableWidget*>(QStringLiteral("sdAudioList"));
             const auto found = list->findItems(QStringLiteral("ALARM_1.WAV"), Qt::MatchExactly);
             ASSERT_EQ(found.size(), 1);
             list->setCurrentItem(found.constFirst());
             DialogClick("Button2");
         },
         QStringLiteral("выполнено (устройство 4660)")},
        {"Вычитать проект из устройства",
         [this] {
             sim->Failures().noReplyTo = {cmd::kReadSection};
             pauser.HoldNext();
             Find<QPushButton>("bReadProj")->click();
             WaitHeld();
             EndHeldOperation();
             sim->Failures().noReplyTo.clear();
         },
         QStringLiteral("отменено (устройство 4660)")},
        {"Вычитать проект из устройства",
         [this] {
             sim->Failures().noReplyTo = {cmd::kReadVoicePart};
             Click("bReadProj");
             sim->Failures().noReplyTo.clear();
         },
         QStringLiteral("не выполнено (устройство 4660): ") + kMsgReadBlockFailed},
        {"Отключение от устройства", [this] { Click("bClosePort"); },
         QStringLiteral("выполнено (устройство 4660)")},
        {"Подключение к порту demo", [this] { Connect(); },
         QStringLiteral("выполнено (устройство 4660)")},
        {"Вычитать проект из устройства",
         [this] {
             sim->Failures().pullCableAfterFrames = 10;
             Click("bReadProj");
         },
         QStringLiteral("не выполнено (устройство 4660): ") + QString::fromUtf8(kMsgPortLost)},
    };
    for (const auto& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        SCOPED_TRACE(c.title);
        const int mark = int(LogLines().size());
        c.run();
        const QStringList lines = LinesSince(mark);
        // A connect's start is the session's own line, naming the port.
        const QString start = title.startsWith(QStringLiteral("Подключение"))
                                  ? title
                                  : title + QStringLiteral(": начато");
        EXPECT_EQ(lines.count(start) + lines.count(start + QStringLiteral(" (устройство 4660)")), 1)
            << lines.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(lines.count(title + QStringLiteral(": ") + c.end), 1)
            << lines.join(QStringLiteral(" | ")).toStdString();
    }
}

// A read that ends early says that the project on the pages is unchanged:
// cut off by a pulled cable (after the reason) or cancelled.
TEST_F(OperationLog, AReadCutOffOrCancelledSaysTheProjectIsUnchanged) {
    Connect();
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("777")));
    const ConfigImage image = form->State().image;

    pauser.HoldNext();
    sim->Failures().noReplyTo = {cmd::kReadSection};
    Find<QPushButton>("bReadProj")->click();
    WaitHeld();
    EndHeldOperation();
    EXPECT_EQ(messages, QStringList{kMsgReadCancelled});
    EXPECT_EQ(form->State().image, image);
    sim->Failures().noReplyTo.clear();

    messages.clear();
    sim->Failures().pullCableAfterFrames = 10;
    Click("bReadProj");
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(kMsgPortLost) + QLatin1Char('\n') +
                                    kMsgProjectUnchanged});
    EXPECT_EQ(form->State().image, image);
}

} // namespace
} // namespace kavel
