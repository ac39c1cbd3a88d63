// The main window's operations on the controller, in one table: the project
// transfers and the comparison, the disk, the firmware, the clock and the
// fobs. Each entry names its busy text, the buttons and menu items that start
// it and what it overwrites; its preparation asks what must be asked and
// takes what the step sends, and its end shows what came back. The steps run
// on the session's thread through DeviceActions (MainWindowSession.cpp shows
// the busy state around them). A new operation is an entry here, its step,
// and the button that starts it.
#include "MainWindow.h"

#include "ArchiveDialog.h"
#include "ArchiveService.h"
#include "AudioFilesDialog.h"
#include "ConnectionPage.h"
#include "Dialogs.h"
#include "FirmwareDialog.h"
#include "GuiHost.h"
#include "ProjectDocument.h"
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
#include "session/DeviceArchive.h"
#include "session/Operations.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QTimer>
#include <QUndoStack>

namespace kavel {

using Prepared = DeviceActions::Prepared;
using Overwrites = DeviceActions::Overwrites;

// The recorder is made on the session's thread, where the step runs, with
// what the window had chosen when the operation started.
DeviceStep
MainWindow::ArchivedStep(std::function<bool(Exchange&, kavel::Host&, DeviceArchive&)> step,
                         bool fromProjectFile) {
    DeviceArchiveOptions options;
    options.location = archive_->Location();
    options.backupBeforeWrite = connectionPage_->cbBackupFirst->isChecked();
    // How each entry fared reaches the status bar; the window outlives the
    // session's thread, which is taken down first.
    options.report = [this](const QString& trouble) {
        QMetaObject::invokeMethod(
            this, [this, trouble] { ShowArchiveTrouble(trouble); }, Qt::QueuedConnection);
    };
    // An entry names a project file only when what it keeps is that file's.
    const QString project =
        fromProjectFile && !document_->Path().isEmpty() && !document_->Modified()
            ? QFileInfo(document_->Path()).fileName()
            : QString();
    return [options, serial = session_->Link().serial, project,
            step = std::move(step)](Exchange& exchange, kavel::Host& host) {
        DeviceArchive archive(options);
        archive.SetSerial(serial);
        archive.SetProjectFile(project);
        return step(exchange, host, archive);
    };
}

DeviceStep MainWindow::ArchivedRead(std::shared_ptr<ProjectRead> read) {
    return ArchivedStep([read](Exchange& exchange, kavel::Host& host, DeviceArchive& archive) {
        read->archive = &archive;
        const bool done = ReadProject(exchange, host, *read);
        read->archive = nullptr;
        return done;
    });
}

DeviceActions::Prepared MainWindow::CompareWithDevice(const ConfigImage& image,
                                                      const VoiceTableBlock& voice,
                                                      const QString& title,
                                                      const QString& leftTitle) {
    auto read = std::make_shared<ProjectRead>();
    read->image = image;
    read->voice = voice;
    return {ArchivedRead(read), [this, read, image, voice, title, leftTitle](Outcome end) {
                if (end == Outcome::Done && read->arrived)
                    ShowDifferences(title, CompareImages(image, read->image, &voice, &read->voice),
                                    leftTitle, QStringLiteral("Устройство"));
            }};
}

void MainWindow::ShowWriteDifferences(const WriteCheck& check) {
    ShowDifferences(QStringLiteral("Проверка записи: различия"), check.differences,
                    QStringLiteral("Записано"), QStringLiteral("Прочитано"));
}

void MainWindow::AddDeviceOperations() {
    DeviceActions& a = *actions_;

    a.Add({"read",
           QStringLiteral("Вычитать проект из устройства"),
           {"bReadProj", "N7"},
           Overwrites::Project,
           [this]() -> std::optional<Prepared> {
               if (!UnsavedEditsSettled(QStringLiteral("вычитать проект из устройства")))
                   return std::nullopt;
               // The controller's bytes go over a copy of the image: the bytes
               // beyond the sections stay, and a failed read changes nothing.
               auto read = std::make_shared<ProjectRead>();
               read->image = state_.image;
               read->voice = state_.voice;
               read->withFiles = true;
               read->unchangedNote = kMsgProjectUnchanged;
               return Prepared{ArchivedRead(read),
                               [this, read](Outcome end) { ProjectArrived(*read, end); }};
           }});

    a.Add({"write",
           QStringLiteral("Загрузить проект в устройство"),
           {"bLoadProj", "N8"},
           Overwrites::Nothing,
           [this]() -> std::optional<Prepared> {
               // A text that does not convert ends the write before anything is sent.
               if (const auto error = BuildImage(state_.settings, state_.image)) {
                   host_->ShowMessage(error->message);
                   return std::nullopt;
               }
               // A project that came from one controller and goes to another:
               // the installer may have the wrong cable in hand.
               const QString target = session_->Link().serial;
               const QString& source = document_->CheckedSerial();
               if (!source.isEmpty() && !target.isEmpty() && target != source &&
                   !host_->AskYesNo(
                       QStringLiteral("Проект вычитан из устройства %1 (или записан в него), а "
                                      "подключено устройство %2. Записать проект в "
                                      "устройство %2?")
                           .arg(source, target)))
                   return std::nullopt;
               document_->TakeFromPages();
               // With the check, what the controller kept is read back and compared.
               auto check = connectionPage_->cbVerifyWrite->isChecked()
                                ? std::make_shared<WriteCheck>()
                                : nullptr;
               if (check)
                   check->shownByFrontEnd = true;
               return Prepared{
                   ArchivedStep(
                       [image = state_.image, voice = state_.voice,
                        check](Exchange& exchange, kavel::Host& host, DeviceArchive& archive) {
                           return WriteProject(exchange, host, image, voice, check.get(), &archive);
                       },
                       true),
                   [this, check, written = document_->Undo()->index()](Outcome end) {
                       ProjectWritten(check.get(), written, end);
                   }};
           }});

    a.Add({"compare",
           QStringLiteral("Сравнить с устройством"),
           {"bCompareDev", "NCompareDev"},
           Overwrites::Nothing,
           [this]() -> std::optional<Prepared> {
               // The project as it would be written: its texts must convert.
               const std::optional<ConfigImage> mine = document_->BuiltImage();
               if (!mine)
                   return std::nullopt;
               return CompareWithDevice(*mine, state_.voice,
                                        QStringLiteral("Сравнение проекта с устройством"),
                                        QStringLiteral("Проект"));
           }});

    // An archived entry against what the controller holds now.
    a.Add({"compare-archive",
           QStringLiteral("Сравнить запись архива с устройством"),
           {},
           Overwrites::Nothing,
           [this]() -> std::optional<Prepared> {
               const ProjectDocument::Snapshot archived = ProjectDocument::OfEntry(archiveEntry_);
               return CompareWithDevice(archived.image, archived.voice,
                                        QStringLiteral("Сравнение записи архива с устройством"),
                                        QStringLiteral("Архив"));
           }});

    // An archived entry written back, asked first and checked as any write.
    a.Add({"restore",
           QStringLiteral("Восстановление конфигурации из архива"),
           {},
           Overwrites::Nothing,
           [this]() -> std::optional<Prepared> {
               const ArchiveEntry entry = archiveEntry_;
               // An entry whose bytes cannot be vouched for is not even asked about.
               if (const std::optional<QString> problem = RestoreProblem(entry)) {
                   host_->ShowMessage(*problem);
                   return std::nullopt;
               }
               const QString target = session_->Link().serial;
               const QString date = EntryTimeTextSeconds(entry);
               const QString question =
                   entry.serial.isEmpty() || entry.serial == target
                       ? QStringLiteral("Записать в устройство %1 конфигурацию из архива от %2?")
                             .arg(target, date)
                       : QStringLiteral("Запись архива от %2 сделана с устройства %3, а "
                                        "подключено устройство %1. Записать её в устройство %1?")
                             .arg(target, date, entry.serial);
               if (!host_->AskYesNo(question))
                   return std::nullopt;
               auto check = std::make_shared<WriteCheck>();
               check->shownByFrontEnd = true;
               return Prepared{ArchivedStep([entry, check](Exchange& exchange, kavel::Host& host,
                                                           DeviceArchive& archive) {
                                   return RestoreConfiguration(exchange, host, entry, *check,
                                                               &archive);
                               }),
                               [this, check](Outcome end) {
                                   if (end == Outcome::Done)
                                       host_->ShowMessage(kMsgOperationDone);
                                   else if (!check->differences.empty())
                                       ShowWriteDifferences(*check);
                               }};
           }});

    a.Add({"format",
           QStringLiteral("Форматирование диска устройства"),
           {"Button12"},
           Overwrites::Nothing,
           [this]() -> std::optional<Prepared> {
               auto files = std::make_shared<DeviceFileList>(state_.deviceFiles);
               return Prepared{[files](Exchange& exchange, kavel::Host& host) {
                                   return FormatDisk(exchange, host, *files);
                               },
                               [this, files](Outcome) {
                                   state_.deviceFiles = *files;
                                   pages_->ShowDeviceFiles();
                               }};
           }});

    a.Add({"firmware",
           QStringLiteral("Обновление ПО устройства"),
           {"bFrmUpdate", "N9"},
           Overwrites::Nothing,
           [this] { return PrepareFirmwareUpdate(); }});
    a.Add({"firmware-resume",
           QStringLiteral("Продолжение обновления ПО устройства"),
           {},
           Overwrites::Nothing,
           [this] { return PrepareFirmwareResume(); }});

    a.Add({"set-time",
           QStringLiteral("Установка времени устройства"),
           {"bSetDevTime"},
           Overwrites::Nothing,
           [this]() -> std::optional<Prepared> {
               return Prepared{[text = MaskedText(pages_->Clock()->mePCTime)](Exchange& exchange,
                                                                              kavel::Host& host) {
                   return SetDeviceTime(exchange, host, text);
               }};
           }});
    a.Add({"set-date",
           QStringLiteral("Установка даты устройства"),
           {"bSetDevDate"},
           Overwrites::Nothing,
           [this]() -> std::optional<Prepared> {
               return Prepared{[text = MaskedText(pages_->Clock()->mePCDate)](Exchange& exchange,
                                                                              kavel::Host& host) {
                   return SetDeviceDate(exchange, host, text);
               }};
           }});
    a.Add({"sync-clock",
           QStringLiteral("Синхронизация часов устройства"),
           {"bSyncTime"},
           Overwrites::Nothing,
           []() -> std::optional<Prepared> {
               return Prepared{
                   [now = QDateTime::currentDateTime()](Exchange& exchange, kavel::Host& host) {
                       return SyncDeviceClock(exchange, host, now);
                   }};
           }});
    // The controller's clock alone, read now: the status poll shows it too,
    // but only while nothing pauses the poll.
    a.Add({"read-clock",
           QStringLiteral("Чтение часов устройства"),
           {"bReadClock"},
           Overwrites::Nothing,
           [this]() -> std::optional<Prepared> {
               auto status = std::make_shared<std::optional<StatusRecord>>();
               return Prepared{
                   [status](Exchange& exchange, kavel::Host& host) {
                       *status = ReadStatus(exchange, host);
                       return status->has_value();
                   },
                   [this, status](Outcome) {
                       if (!*status)
                           return;
                       const StatusRecord& s = **status;
                       pages_->Clock()->ShowDeviceClock(s.time, s.date);
                       host_->AddLogLine(
                           QStringLiteral("Часы устройства: %1 %2").arg(s.time, s.date));
                   }};
           }});

    // The new fob's name is asked first, window-modal; its "Продолжить"
    // starts the learning (learn-fob-named), the device checked free again.
    a.Add({"learn-fob",
           QStringLiteral("Добавление брелока"),
           {"Button14"},
           Overwrites::Nothing,
           [this]() -> std::optional<Prepared> {
               fobDialog_->Ask();
               return std::nullopt;
           }});
    a.Add({"learn-fob-named",
           QStringLiteral("Ожидание нажатия кнопки ALARM на брелоке"),
           {},
           Overwrites::Fobs,
           [this]() -> std::optional<Prepared> {
               host_->ShowMessage(kMsgFobLearnPrompt);
               // The controller's learning window counts down on fobTimer_,
               // shown beside the progress; the learned fob goes to the row
               // it reports.
               auto slot = std::make_shared<std::optional<int>>();
               fobSecondsLeft_ = kFobLearnSeconds;
               return Prepared{[slot](Exchange& exchange, kavel::Host& host) {
                                   *slot = LearnFob(exchange, host, {});
                                   return slot->has_value();
                               },
                               [this, slot, name = fobDialog_->NewFobName](Outcome) {
                                   fobSecondsLeft_ = 0;
                                   if (*slot)
                                       pages_->StoreLearnedFob(**slot, name);
                               },
                               {},
                               [this] { fobSecondsLeft_ = 0; }};
           }});

    a.Add({"erase-fobs",
           QStringLiteral("Удаление всех брелоков"),
           {"Button15"},
           Overwrites::Fobs,
           [this]() -> std::optional<Prepared> {
               // Erased on copies; the fob rows and the image's fob region
               // come back when the controller acknowledged it. Nothing else
               // is touched.
               struct Fobs {
                   DeviceSettings settings;
                   ConfigImage image;
               };
               auto fobs = std::make_shared<Fobs>(Fobs{state_.settings, state_.image});
               return Prepared{
                   ArchivedStep(
                       [fobs](Exchange& exchange, kavel::Host& host, DeviceArchive& archive) {
                           return EraseFobs(exchange, host, fobs->settings, fobs->image, &archive);
                       }),
                   [this, fobs](Outcome end) {
                       if (end != Outcome::Done)
                           return;
                       binder_.Record(QStringLiteral("удаление всех брелоков"),
                                      [&] { state_.settings.fobs = fobs->settings.fobs; });
                       state_.image = fobs->image;
                       pages_->Keeloq()->ShowFobs();
                       host_->ShowMessage(kMsgFobEraseDone);
                   }};
           }});
}

void MainWindow::ProjectArrived(const ProjectRead& read, Outcome end) {
    if (read.arrived)
        document_->Arrived(read, session_->Link().serial);
    if (end == Outcome::Done)
        host_->ShowMessage(kMsgOperationDone);
    else if (end == Outcome::Cancelled && !read.arrived && !closeWhenIdle_)
        host_->ShowMessage(kMsgReadCancelled);
}

void MainWindow::ProjectWritten(const WriteCheck* check, int written, Outcome end) {
    if (end == Outcome::Done) {
        // The controller holds the project as it was when the write started.
        document_->Written(written, check ? session_->Link().serial : QString());
        host_->ShowMessage(kMsgOperationDone);
    } else if (check && !check->differences.empty()) {
        ShowWriteDifferences(*check);
        // What the controller did not keep, by the captions the installer
        // knows; a controller that dropped a value once may keep it the next time.
        host_->AskAfterWarning(
            WriteNotKeptInWords(check->differences) +
                QStringLiteral("\n\nЗаписать проект ещё раз?"),
            QStringLiteral("Записать ещё раз"), QStringLiteral("Закрыть"), [this](bool again) {
                if (again)
                    QTimer::singleShot(0, this, [this] { actions_->Run(QStringLiteral("write")); });
            });
    }
}

void MainWindow::onManageAudioFiles() {
    if (startComplete_)
        audioFiles_->OpenIn(AudioFilesDialog::Mode::Manage);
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

} // namespace kavel
