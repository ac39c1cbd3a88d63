// The main window's operations on the controller: connecting, the project
// transfers, the disk, the firmware, the clock and the fobs. Each runs on the
// session's thread through StartOperation; the window only chooses what to
// send and shows what comes back. Also the status poll's tick and the busy
// state that keeps a second operation from starting.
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
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>

namespace kavel {

void MainWindow::ConnectSession() {
    SessionThread* s = session_.get();
    connect(s, &SessionThread::StateChanged, this, &MainWindow::ShowLinkState);
    connect(s, &SessionThread::BusyChanged, this, &MainWindow::SetBusy);
    connect(s, &SessionThread::Progress, this, &MainWindow::ShowProgress);
    connect(s, &SessionThread::Resending, this, [this](int send, int sends) {
        attemptText_ = QStringLiteral("повтор запроса, попытка %1 из %2").arg(send).arg(sends);
        ShowRunning();
    });
    connect(s, &SessionThread::Restarting, this, [this](int attempt, int attempts) {
        // Kept for the whole attempt, unlike a request's re-send.
        restartText_ = QStringLiteral("начато заново, попытка %1 из %2").arg(attempt).arg(attempts);
        attemptText_.clear();
        ShowRunning();
    });
    connect(s, &SessionThread::LogLine, this, [this](const QString& text) { AddLogLine(text); });
    // What goes wrong while connecting names the port it concerns.
    connect(s, &SessionThread::Message, this, [this](const QString& text) {
        if (text == QString::fromUtf8(kMsgNotConnected)) {
            host_->ShowMessage(NotConnectedMessage());
            return;
        }
        host_->ShowMessage(
            connectingPort_.isEmpty() ? text : QStringLiteral("%1: %2").arg(connectingPort_, text));
    });
    connect(s, &SessionThread::Warning, this, [this](const QString& text) { host_->Warn(text); });
    // The session's thread waits for the answer (or a cancel); this one
    // keeps running while the question is open, with no events nested under
    // this handler.
    connect(s, &SessionThread::Question, this, [this](const QString& question) {
        host_->Ask(question, [session = QPointer<SessionThread>(session_.get())](bool yes) {
            if (session)
                session->Answer(yes);
        });
    });
    connect(s, &SessionThread::StatusReceived, this, [this](const StatusRecord& status) {
        if (pages_)
            pages_->ShowStatus(status);
    });
    connect(s, &SessionThread::KeyRead, this, [this](const QByteArray& key) {
        if (pages_)
            pages_->ShowReadKeyCode(key);
    });
}

bool MainWindow::StartOperation(const QString& title, DeviceStep step, SessionThread::Done done,
                                Overwrites overwrites, std::function<void(int, int)> progress) {
    // A refusal while another runs leaves that one's settings alone.
    if (session_->OperationInProgress())
        return session_->Start(title, std::move(step), std::move(done));
    overwrites_ = overwrites;
    operationProgress_ = std::move(progress);
    if (session_->Start(title, std::move(step), std::move(done)))
        return true;
    overwrites_ = Overwrites::Nothing;
    operationProgress_ = {};
    return false;
}

bool MainWindow::DeviceFree() {
    if (session_->OperationInProgress()) {
        host_->ShowMessage(QString::fromUtf8(kMsgOperationRunning));
        return false;
    }
    if (!session_->IsConnected()) {
        host_->ShowMessage(NotConnectedMessage());
        return false;
    }
    return true;
}

void MainWindow::ShowLinkState() {
    const LinkState& link = session_->Link();
    connectionPage_->ShowLinkState(link);
    // A trend shows one connection's samples: a new link starts it over, and
    // a closed one leaves it empty rather than frozen, with every other live
    // value.
    if (session_->IsConnected() != trendConnected_) {
        trendConnected_ = session_->IsConnected();
        if (!trendConnected_)
            linkLost_ = !closingOnPurpose_;
        closingOnPurpose_ = false;
        if (pages_) {
            pages_->ClearTrends();
            if (!trendConnected_)
                pages_->ClearLiveValues();
        }
    }
    if (link.connected) {
        linkLost_ = false;
        linkSerial_ = link.serial;
    }
    ShowLinkInStatusBar();
    ShowRunning();
}

QString MainWindow::LinkStatusText() const {
    const LinkState& link = session_->Link();
    QStringList parts;
    if (!linkPort_.isEmpty() && (link.portOpen || link.connected || linkLost_))
        parts << QStringLiteral("Порт %1").arg(linkPort_);
    const QString serial = link.connected ? link.serial : linkLost_ ? linkSerial_ : QString();
    if (!serial.isEmpty())
        parts << QStringLiteral("№ %1").arg(serial);
    if (link.connected)
        parts << (session_->OperationInProgress() ? QStringLiteral("идёт операция")
                                                  : QStringLiteral("подключено"));
    else if (linkLost_)
        parts << QStringLiteral("связь потеряна");
    else
        parts << QStringLiteral("не подключено");
    return parts.join(QStringLiteral(" · "));
}

void MainWindow::ShowLinkInStatusBar() {
    linkLabel_->setText(LinkStatusText());
    // Lost reads at a glance, not only by its words.
    linkLabel_->setStyleSheet(linkLost_ ? QStringLiteral("color: #b00000; font-weight: bold;")
                                        : QString());
}

void MainWindow::SetBusy(bool busy) {
    const bool idle = !busy;
    ShowLinkInStatusBar();
    for (QPushButton* b :
         {connectionPage_->bConnectDev, connectionPage_->bClosePort, connectionPage_->bDefParams,
          connectionPage_->bOpenProj, connectionPage_->bSaveProj, connectionPage_->bReadProj,
          connectionPage_->bLoadProj, connectionPage_->bFrmUpdate, connectionPage_->bCompareDev})
        b->setEnabled(idle);
    for (QAction* a : std::as_const(deviceActions_))
        a->setEnabled(idle);
    if (pages_) {
        pages_->SetDeviceButtonsEnabled(idle);
        // What the operation will overwrite when it ends cannot be edited
        // meanwhile: the edit would be lost without a word.
        LockProjectPages(busy && overwrites_ == Overwrites::Project);
        pages_->SetFobsEditable(!(busy && overwrites_ != Overwrites::Nothing));
    }
    operationLabel_->setVisible(busy);
    cancelButton_->setVisible(busy);
    cancelButton_->setEnabled(busy);
    if (busy) {
        progressText_.clear();
        attemptText_.clear();
        restartText_.clear();
        if (!QGuiApplication::overrideCursor())
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        // Moving to and fro until the operation counts its first step.
        operationBar_->setRange(0, 0);
        operationBar_->show();
        ShowRunning();
        return;
    }
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    // A question of the operation, or "Прервать её и закрыть окно?", is
    // about something that has ended: closed (as no) before the operation's
    // own end is shown, so no message of it opens over the question.
    host_->CloseOpenQuestion();
    operationBar_->hide();
    operationProgress_ = {};
    overwrites_ = Overwrites::Nothing;
    // The window was closed under the operation: it closes now.
    if (closeWhenIdle_)
        QTimer::singleShot(0, this, &QWidget::close);
}

// The page on show and the tree that leads to the others: switching several
// hundred editors on and off would hold the window up at the start and end
// of every read, and the pages out of sight cannot be reached meanwhile.
void MainWindow::LockProjectPages(bool lock) {
    if (lock == (lockedPage_ != nullptr))
        return;
    if (!lock) {
        lockedPage_->setEnabled(true);
        lockedPage_ = nullptr;
        pageTree_->setEnabled(true);
        return;
    }
    QWidget* page = pageStack_->currentWidget();
    // Down to the sub-page on show (an input of the inputs, ...).
    while (auto* inner = page->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly))
        page = inner->currentWidget();
    lockedPage_ = page;
    pageTree_->setEnabled(false);
    // The connection page holds no project editors, and its buttons are off.
    lockedPage_->setEnabled(page == connectionPage_);
}

void MainWindow::ShowProgress(int done, int total) {
    operationBar_->setRange(0, total);
    operationBar_->setValue(done);
    operationBar_->show();
    if (operationProgress_)
        operationProgress_(done, total);
    progressText_ = total > 0 ? QStringLiteral("%1 из %2").arg(done).arg(total) : QString();
    attemptText_.clear();
    ShowRunning();
}

// What the running operation waits for, in words, beside its progress.
void MainWindow::ShowRunning() {
    if (!session_->OperationInProgress())
        return;
    QString text = session_->Running();
    if (fobSecondsLeft_ > 0)
        text += QStringLiteral(": осталось %1 с").arg(fobSecondsLeft_);
    else if (!progressText_.isEmpty())
        text += QStringLiteral(": ") + progressText_;
    for (const QString* note : {&restartText_, &attemptText_}) {
        if (!note->isEmpty())
            text += QStringLiteral(" (%1)").arg(*note);
    }
    operationLabel_->setText(text);
}

void MainWindow::onCancelOperation() {
    if (!session_->OperationInProgress())
        return;
    cancelButton_->setEnabled(false);
    AddLogLine(QStringLiteral("Отмена операции: %1").arg(session_->Running()));
    session_->Cancel();
}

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
    if (!startComplete_ || !DeviceFree() ||
        !UnsavedEditsSettled(QStringLiteral("вычитать проект из устройства")))
        return;
    // The controller's bytes go over a copy of the image: the bytes beyond
    // the sections stay, and a failed read changes nothing.
    auto read = std::make_shared<ProjectRead>();
    read->image = state_.image;
    read->voice = state_.voice;
    read->withFiles = true;
    read->unchangedNote = kMsgProjectUnchanged;
    StartOperation(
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
        Overwrites::Project);
}

void MainWindow::onWriteToDevice() {
    if (!startComplete_ || !DeviceFree())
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
    StartOperation(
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
    StartOperation(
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

void MainWindow::AudiolistClosed() {
    if (audioFiles_->CurrentMode() != AudioFilesDialog::Mode::Choose || !audioFiles_->Applied())
        return;
    VoicePage* voice = pages_->Voice();
    if (const int entry = voice->CurrentEntry())
        voice->SetFileName(entry, audioFiles_->ChosenName());
}

void MainWindow::onStatusTick() {
    // The session skips the tick while an operation runs: its own polls take
    // the frames then, and hand the others to the monitor.
    if (startComplete_)
        session_->Tick();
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
    if (!startComplete_ || !DeviceFree())
        return;
    const QString path = ChooseFirmwareFile(ProjectStartDir());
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
    if (!DeviceFree())
        return;
    firmwareProgress_->Start(ExpectedUpdateTime(job.body.size()));
    firmwareProgress_->show();
    const bool started = StartOperation(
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
        Overwrites::Nothing, FirmwareDialogProgress());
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
    StartOperation(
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
        Overwrites::Nothing, FirmwareDialogProgress());
}

void MainWindow::onSetDeviceTime() {
    StartOperation(
        QStringLiteral("Установка времени устройства"),
        [text = MaskedText(pages_->Clock()->mePCTime)](Exchange& exchange, kavel::Host& host) {
            return SetDeviceTime(exchange, host, text);
        },
        {});
}

void MainWindow::onSetDeviceDate() {
    StartOperation(
        QStringLiteral("Установка даты устройства"),
        [text = MaskedText(pages_->Clock()->mePCDate)](Exchange& exchange, kavel::Host& host) {
            return SetDeviceDate(exchange, host, text);
        },
        {});
}

void MainWindow::onSyncDeviceClock() {
    StartOperation(QStringLiteral("Синхронизация часов устройства"),
                   [now = QDateTime::currentDateTime()](Exchange& exchange, kavel::Host& host) {
                       return SyncDeviceClock(exchange, host, now);
                   },
                   {});
}

void MainWindow::onLearnFob() {
    if (!DeviceFree() || !fobDialog_->Confirm())
        return;
    host_->ShowMessage(kMsgFobLearnPrompt);
    // The controller's learning window counts down on fobTimer_, shown
    // beside the progress; the learned fob goes to the row it reports.
    const QString name = fobDialog_->NewFobName;
    auto slot = std::make_shared<std::optional<int>>();
    fobSecondsLeft_ = kFobLearnSeconds;
    const bool started = StartOperation(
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
        Overwrites::Fobs);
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
    StartOperation(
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
        Overwrites::Fobs);
}

void MainWindow::onFobTick() {
    if (fobSecondsLeft_ > 0) {
        --fobSecondsLeft_;
        ShowRunning();
    }
}

} // namespace kavel
