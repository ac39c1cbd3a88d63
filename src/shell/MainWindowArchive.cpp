// The main window's archive: the whole archive ("Файл" → "Архив…") and the
// connected controller's history, and what is done with an entry: shown on
// the pages, compared, saved as a project file, written back.
#include "MainWindow.h"

#include "ArchiveDialog.h"
#include "ArchiveService.h"
#include "ConnectionPage.h"
#include "GuiHost.h"
#include "ProjectDocument.h"
#include "WindowMemory.h"
#include "pages/ConfigPages.h"
#include "project/Project.h"
#include "session/DeviceArchive.h"

#include <QCheckBox>
#include <QLabel>

namespace kavel {

namespace {

// "Чтение" over "4660, 14.12.2026 10:30:15", as comparisons head an
// entry's column: its kind and its time to the second tell two of one
// minute apart, on two lines that fit a narrow column.
QString EntryName(const ArchiveEntry& entry) {
    return entry.serial.isEmpty()
               ? QStringLiteral("%1\n%2").arg(EntryKindCaption(entry.kind),
                                              EntryTimeTextSeconds(entry))
               : QStringLiteral("%1\n%2, %3")
                     .arg(EntryKindCaption(entry.kind), entry.serial, EntryTimeTextSeconds(entry));
}

} // namespace

bool MainWindow::EntryUsable(const ArchiveEntry& entry) {
    // Nothing is made of bytes that cannot be vouched for, without saying so.
    if (const std::optional<QString> problem = RestoreProblem(entry)) {
        host_->ShowMessage(*problem);
        return false;
    }
    return true;
}

void MainWindow::BuildArchive() {
    // The archive chosen in its window, else the one KAVEL_ARCHIVE names (as
    // for kavelctl), else the file on this computer.
    QString location = memory::ArchiveLocation();
    if (location.isEmpty())
        location = qEnvironmentVariable("KAVEL_ARCHIVE");
    if (!location.isEmpty())
        archive_->SetLocation(location);
    // What waits in the outbox goes as soon as the archive takes it again.
    archive_->StartSending([this](const ArchiveService::Sent& sent) {
        if (sent.sent > 0 && sent.waiting == 0) {
            ShowArchiveTrouble(QString());
            host_->AddLogLine(
                QStringLiteral("Архив: отправлено ожидавших записей и заметок: %1").arg(sent.sent));
        }
    });
    archiveDialog_ = new ArchiveDialog(*archive_, this);
    connect(archiveDialog_, &ArchiveDialog::LocationChanged, this,
            [](const QString& chosen) { memory::SetArchiveLocation(chosen); });
    connect(archiveDialog_, &ArchiveDialog::ShowRequested, this, &MainWindow::ShowArchiveEntry);
    connect(archiveDialog_, &ArchiveDialog::CompareWithProjectRequested, this,
            [this](const ArchiveEntry& entry) {
                if (!EntryUsable(entry))
                    return;
                const std::optional<ConfigImage> mine = document_->BuiltImage();
                if (!mine)
                    return;
                ProjectDocument::Snapshot theirs = ProjectDocument::OfEntry(entry);
                ShowDifferences(QStringLiteral("Сравнение проекта с архивом"),
                                CompareImages(*mine, theirs.image, &state_.voice, &theirs.voice),
                                QStringLiteral("Проект"), EntryName(entry));
            });
    connect(archiveDialog_, &ArchiveDialog::CompareEntriesRequested, this,
            [this](const ArchiveEntry& older, const ArchiveEntry& newer) {
                if (!EntryUsable(older) || !EntryUsable(newer))
                    return;
                ProjectDocument::Snapshot a = ProjectDocument::OfEntry(older);
                ProjectDocument::Snapshot b = ProjectDocument::OfEntry(newer);
                ShowDifferences(QStringLiteral("Сравнение записей архива"),
                                CompareImages(a.image, b.image, &a.voice, &b.voice),
                                EntryName(older), EntryName(newer));
            });
    connect(archiveDialog_, &ArchiveDialog::CompareWithDeviceRequested, this,
            [this](const ArchiveEntry& entry) {
                if (!EntryUsable(entry))
                    return;
                archiveEntry_ = entry;
                actions_->Run(QStringLiteral("compare-archive"));
            });
    connect(archiveDialog_, &ArchiveDialog::SaveRequested, this, &MainWindow::SaveArchiveEntry);
    connect(archiveDialog_, &ArchiveDialog::RestoreRequested, this,
            [this](const ArchiveEntry& entry) {
                archiveEntry_ = entry;
                actions_->Run(QStringLiteral("restore"));
            });
}

void MainWindow::ShowArchiveTrouble(const QString& trouble) {
    // Shown until an entry is kept again; the whole reason in its tip and the log.
    archiveLabel_->setVisible(!trouble.isEmpty());
    archiveLabel_->setToolTip(trouble);
    const bool waiting = trouble.startsWith(QStringLiteral("запись архива отложена"));
    archiveLabel_->setText(waiting ? QStringLiteral("Архив: записи ждут сервер")
                                   : QStringLiteral("Архив недоступен"));
    archiveLabel_->setStyleSheet(waiting ? QString()
                                         : QStringLiteral("color: #b00000; font-weight: bold;"));
}

void MainWindow::onArchive() {
    if (startComplete_)
        archiveDialog_->OpenFor(QString());
}

void MainWindow::onDeviceHistory() {
    if (!startComplete_)
        return;
    // The controller connected, or the one the link was lost to.
    const QString serial = session_->IsConnected() ? session_->Link().serial : linkSerial_;
    if (serial.isEmpty()) {
        host_->ShowMessage(NotConnectedMessage());
        return;
    }
    archiveDialog_->OpenFor(serial);
}

void MainWindow::ShowArchiveEntry(const ArchiveEntry& entry) {
    if (!EntryUsable(entry) || !ProjectHandlersFree() ||
        !UnsavedEditsSettled(QStringLiteral("показать запись архива на страницах")))
        return;
    document_->FromArchive(entry);
}

void MainWindow::SaveArchiveEntry(const ArchiveEntry& entry) {
    if (!EntryUsable(entry))
        return;
    const QString path = ChooseFile(true, memory::ProjectStartDir(),
                                    QStringLiteral("Сохранить запись архива как проект"));
    if (path.isEmpty())
        return;
    memory::SetProjectFolderOf(path);
    ProjectDocument::Snapshot project = ProjectDocument::OfEntry(entry);
    SaveProject(path, document_->ImageKey(), project.settings, project.image, *host_);
}

} // namespace kavel
