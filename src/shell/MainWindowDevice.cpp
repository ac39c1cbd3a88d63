// The main window's operations on the controller: connecting, the project
// transfers, the disk, the firmware, the clock and the fobs. Each runs on the
// session's thread through DeviceActions; the window only chooses what to
// send and shows what comes back (MainWindowSession.cpp shows the busy state
// around them).
#include "MainWindow.h"

#include "AudioFilesDialog.h"
#include "ConnectionPage.h"
#include "Dialogs.h"
#include "FirmwareDialog.h"
#include "GuiHost.h"
#include "WindowMemory.h"
#include "files/DeviceFiles.h"
#include "firmware/FirmwareUpdate.h"
#include "image/Encoding.h"
#include "keys/FobOperations.h"
#include "monitor/Clock.h"
#include "pages/ConfigPages.h"
#include "pages/GeneralPages.h"
#include "pages/KeeloqPage.h"
#include "pages/VoicePage.h"
#include "project/Transfer.h"
#include "session/Operations.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>

namespace kavel {

void MainWindow::onConnect() {
    if (!startComplete_)
        return;
    if (session_->OperationInProgress()) {
        host_->ShowMessage(QString::fromUtf8(kMsgOperationRunning));
        return;
    }
    const QString port = connectionPage_->PortName();
    auto connectTo = [this, port] {
        linkPort_ = port;
        connectingPort_ = port;
        ShowLinkInStatusBar();
        session_->Connect(port, [this, port](Outcome end) {
            connectingPort_.clear();
            if (end == Outcome::Done && session_->IsConnected()) {
                // Chosen again at the next start, when it is there.
                memory::SetLastPort(port);
                OfferFirmwareResume();
            }
        });
    };
    if (!session_->IsConnected()) {
        connectTo();
        return;
    }
    // Connected already: the same port says so, another one is switched to.
    if (port == linkPort_) {
        host_->ShowMessage(QStringLiteral("Уже подключено к порту %1").arg(port));
        return;
    }
    host_->AddLogLine(
        QStringLiteral("Отключение от порта %1 для подключения к порту %2").arg(linkPort_, port));
    closingOnPurpose_ = true;
    session_->Disconnect([connectTo](Outcome) { connectTo(); });
}

void MainWindow::onDisconnect() {
    // Closing the port under a running transfer would cut it off mid-way.
    if (!startComplete_ || session_->OperationInProgress() || !session_->IsConnected())
        return;
    closingOnPurpose_ = true;
    session_->Disconnect();
}

void MainWindow::onReadFromDevice() {
    if (!startComplete_ || !actions_->DeviceFree() ||
        !UnsavedEditsSettled(QStringLiteral("вычитать проект из устройства")))
        return;
    // The controller's bytes go over a copy of the image: the bytes beyond
    // the sections stay, and a failed read changes nothing.
    auto read = std::make_shared<ProjectRead>();
    read->image = state_.image;
    read->voice = state_.voice;
    read->withFiles = true;
    read->unchangedNote = kMsgProjectUnchanged;
    actions_->Start(
        QStringLiteral("Вычитать проект из устройства"),
        [read](Exchange& exchange, kavel::Host& host) {
            return ReadProject(exchange, host, *read);
        },
        [this, read](Outcome end) {
            if (read->arrived) {
                const Snapshot before = TakeSnapshot();
                state_.image = read->image;
                state_.voice = read->voice;
                ApplyImage(state_.image, state_.settings);
                binder_.Refresh();
                // The names are coloured against the files the controller
                // holds now; a failed listing said so itself.
                state_.deviceFiles = read->files;
                pages_->VoiceTableToGrid();
                pages_->ShowDeviceFiles();
                ProjectReplaced(QStringLiteral("чтение проекта из устройства"), before);
                // Saved, it is offered under the controller's serial and the date.
                readSerial_ = session_->Link().serial;
                projectSerial_ = readSerial_;
                SetProjectPath(QString());
            }
            if (end == Outcome::Done)
                host_->ShowMessage(kMsgOperationDone);
            else if (end == Outcome::Cancelled && !read->arrived && !closeWhenIdle_)
                host_->ShowMessage(kMsgReadCancelled);
        },
        DeviceActions::Overwrites::Project);
}

void MainWindow::onWriteToDevice() {
    if (!startComplete_ || !actions_->DeviceFree())
        return;
    // A text that does not convert ends the write before anything is sent.
    if (const auto error = BuildImage(state_.settings, state_.image)) {
        host_->ShowMessage(error->message);
        return;
    }
    // A project that came from one controller and goes to another: the
    // installer may have the wrong cable in hand.
    const QString target = session_->Link().serial;
    if (!projectSerial_.isEmpty() && !target.isEmpty() && target != projectSerial_ &&
        !host_->AskYesNo(QStringLiteral("Проект вычитан из устройства %1 (или записан в него), а "
                                        "подключено устройство %2. Записать проект в "
                                        "устройство %2?")
                             .arg(projectSerial_, target)))
        return;
    pages_->GridToVoiceTable();
    // With the check, what the controller kept is read back and compared.
    auto check =
        connectionPage_->cbVerifyWrite->isChecked() ? std::make_shared<WriteCheck>() : nullptr;
    if (check)
        check->shownByFrontEnd = true;
    const int written = undo_->index();
    actions_->Start(
        QStringLiteral("Загрузить проект в устройство"),
        [image = state_.image, voice = state_.voice, check](Exchange& exchange, kavel::Host& host) {
            return WriteProject(exchange, host, image, voice, check.get());
        },
        [this, check, written](Outcome end) {
            if (end == Outcome::Done) {
                // The controller holds the project as it was when the write
                // started: unmodified unless edited meanwhile.
                if (undo_->index() == written)
                    undo_->setClean();
                // Checked on this controller: the report names it.
                if (check)
                    projectSerial_ = session_->Link().serial;
                host_->ShowMessage(kMsgOperationDone);
            } else if (check && !check->differences.empty()) {
                ShowDifferences(QStringLiteral("Проверка записи: различия"), check->differences,
                                QStringLiteral("Записано"), QStringLiteral("Прочитано"));
                // What the controller did not keep, by the captions the
                // installer knows; a controller that dropped a value once
                // may keep it the next time.
                host_->AskAfterWarning(WriteNotKeptInWords(check->differences) +
                                           QStringLiteral("\n\nЗаписать проект ещё раз?"),
                                       QStringLiteral("Записать ещё раз"),
                                       QStringLiteral("Закрыть"), [this](bool again) {
                                           if (again)
                                               QTimer::singleShot(0, this,
                                                                  &MainWindow::onWriteToDevice);
                                       });
            }
        });
}

void MainWindow::onManageAudioFiles() {
    if (startComplete_)
        audioFiles_->OpenIn(AudioFilesDialog::Mode::Manage);
}

void MainWindow::onFormatDisk() {
    if (!startComplete_)
        return;
    auto files = std::make_shared<DeviceFileList>(state_.deviceFiles);
    actions_->Start(
        QStringLiteral("Форматирование диска устройства"),
        [files](Exchange& exchange, kavel::Host& host) {
            return FormatDisk(exchange, host, *files);
        },
        [this, files](Outcome) {
            state_.deviceFiles = *files;
            pages_->ShowDeviceFiles();
        });
}

void MainWindow::onChooseAudioFile() {
    if (startComplete_)
        audioFiles_->OpenIn(AudioFilesDialog::Mode::Choose);
}

void MainWindow::AudioFilesClosed() {
    if (audioFiles_->CurrentMode() != AudioFilesDialog::Mode::Choose || !audioFiles_->Applied())
        return;
    VoicePage* voice = pages_->Voice();
    if (const int entry = voice->CurrentEntry())
        voice->SetFileName(entry, audioFiles_->ChosenName());
}

std::function<void(int, int)> MainWindow::FirmwareDialogProgress() {
    return [this](int done, int total) {
        if (!firmwareProgress_->isVisible()) {
            // The expected time goes by the pages alone.
            firmwareProgress_->Start(ExpectedUpdateTime(qsizetype(total) * kFirmwarePageData));
            firmwareProgress_->show();
        }
        firmwareProgress_->ShowPages(done, total);
    };
}

void MainWindow::onUpdateFirmware() {
    if (!startComplete_ || !actions_->DeviceFree())
        return;
    const QString path = ChooseFirmwareFile(memory::ProjectStartDir());
    if (path.isEmpty())
        return;
    // The file is checked, and the installer sees what it holds, before
    // anything is sent.
    const std::optional<FirmwareFile> file = LoadFirmwareFile(path, *host_);
    if (!file || !host_->AskYesNo(DescribeFirmware(*file) + QLatin1Char('\n') +
                                  QString::fromUtf8(kQuestionUpdate)))
        return;
    const FirmwareJob job = MakeFirmwareJob(path, *file, session_->Link().serial);
    // The update of this very file was cut off on this controller: it may
    // go on where it stopped. "No" starts it afresh, which resets the journal.
    bool resume = false;
    if (const auto entry = FirmwareJournal(firmwareJournal_).Load().entry;
        entry && !ResumeRefusal(*entry, job))
        resume = host_->AskYesNo(ResumeSameFileQuestion(*entry));
    // The link may have gone (or another operation begun) while the
    // questions were open: then nothing starts, and no dialog opens.
    if (!actions_->DeviceFree())
        return;
    firmwareProgress_->Start(ExpectedUpdateTime(job.body.size()));
    firmwareProgress_->show();
    const bool started = actions_->Start(
        QStringLiteral("Обновление ПО устройства"),
        [job, resume, journalPath = firmwareJournal_](Exchange& exchange, kavel::Host& host) {
            FirmwareJournal journal(journalPath);
            return resume ? ResumeFirmware(exchange, host, job, journal)
                          : UpdateFirmware(exchange, host, job, journal);
        },
        [this, body = job.body](Outcome end) {
            firmwareProgress_->hide();
            if (end == Outcome::Done)
                host_->ShowMessage(UpdateDoneMessage(body));
        },
        DeviceActions::Overwrites::Nothing, FirmwareDialogProgress());
    if (!started)
        firmwareProgress_->hide();
}

void MainWindow::OfferFirmwareResume() {
    // Nothing to offer is the usual case: no operation is started for it.
    if (!QFileInfo::exists(firmwareJournal_))
        return;
    // Whether the update may go on, the question and the update itself all
    // run on the session's thread, like every other operation's questions.
    auto resumed = std::make_shared<bool>(false);
    auto body = std::make_shared<QByteArray>();
    actions_->Start(
        QStringLiteral("Продолжение обновления ПО устройства"),
        [journalPath = firmwareJournal_, serial = session_->Link().serial, resumed,
         body](Exchange& exchange, kavel::Host& host) {
            FirmwareJournal journal(journalPath);
            const std::optional<ResumeOffer> offer = FindResumeOffer(journal, serial, host);
            if (!offer)
                return true;
            // "No" leaves the journal: the question comes again next time.
            if (!host.AskYesNo(ResumeQuestion(offer->entry))) {
                host.AddLogLine(QString::fromUtf8(kLogResumeDeclined));
                return true;
            }
            *body = offer->job.body;
            *resumed = ResumeFirmware(exchange, host, offer->job, journal);
            return *resumed;
        },
        [this, resumed, body](Outcome end) {
            firmwareProgress_->hide();
            // Only an update that went on to its start command is done; a
            // declined offer or one that stopped again says nothing of it.
            if (end == Outcome::Done && *resumed)
                host_->ShowMessage(UpdateDoneMessage(*body));
        },
        DeviceActions::Overwrites::Nothing, FirmwareDialogProgress());
}

void MainWindow::onSetDeviceTime() {
    actions_->Start(
        QStringLiteral("Установка времени устройства"),
        [text = MaskedText(pages_->Clock()->mePCTime)](Exchange& exchange, kavel::Host& host) {
            return SetDeviceTime(exchange, host, text);
        },
        {});
}

void MainWindow::onSetDeviceDate() {
    actions_->Start(
        QStringLiteral("Установка даты устройства"),
        [text = MaskedText(pages_->Clock()->mePCDate)](Exchange& exchange, kavel::Host& host) {
            return SetDeviceDate(exchange, host, text);
        },
        {});
}

void MainWindow::onSyncDeviceClock() {
    actions_->Start(QStringLiteral("Синхронизация часов устройства"),
                    [now = QDateTime::currentDateTime()](Exchange& exchange, kavel::Host& host) {
                        return SyncDeviceClock(exchange, host, now);
                    },
                    {});
}

void MainWindow::onLearnFob() {
    if (!actions_->DeviceFree() || !fobDialog_->Confirm())
        return;
    host_->ShowMessage(kMsgFobLearnPrompt);
    // The controller's learning window counts down on fobTimer_, shown
    // beside the progress; the learned fob goes to the row it reports.
    const QString name = fobDialog_->NewFobName;
    auto slot = std::make_shared<std::optional<int>>();
    fobSecondsLeft_ = kFobLearnSeconds;
    const bool started = actions_->Start(
        QStringLiteral("Ожидание нажатия кнопки ALARM на брелоке"),
        [slot](Exchange& exchange, kavel::Host& host) {
            *slot = LearnFob(exchange, host, {});
            return slot->has_value();
        },
        [this, slot, name](Outcome) {
            fobSecondsLeft_ = 0;
            if (*slot)
                pages_->StoreLearnedFob(**slot, name);
        },
        DeviceActions::Overwrites::Fobs);
    if (!started)
        fobSecondsLeft_ = 0;
}

void MainWindow::onEraseFobs() {
    // Erased on copies; the fob rows and the image's fob region come back
    // when the controller acknowledged it. Nothing else is touched.
    struct Fobs {
        DeviceSettings settings;
        ConfigImage image;
    };
    auto fobs = std::make_shared<Fobs>(Fobs{state_.settings, state_.image});
    actions_->Start(
        QStringLiteral("Удаление всех брелоков"),
        [fobs](Exchange& exchange, kavel::Host& host) {
            return EraseAllFobs(exchange, host, fobs->settings, fobs->image);
        },
        [this, fobs](Outcome end) {
            if (end != Outcome::Done)
                return;
            binder_.Record(QStringLiteral("удаление всех брелоков"),
                           [&] { state_.settings.fobs = fobs->settings.fobs; });
            state_.image = fobs->image;
            pages_->Keeloq()->ShowFobs();
            host_->ShowMessage(kMsgFobEraseDone);
        },
        DeviceActions::Overwrites::Fobs);
}

} // namespace kavel
