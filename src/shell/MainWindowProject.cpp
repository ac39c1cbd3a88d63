// The main window's project files: a new project, opening and saving one,
// the dialogs that choose them, and the image key they are kept with.
#include "MainWindow.h"

#include "GuiHost.h"
#include "ProjectDocument.h"
#include "WindowMemory.h"
#include "image/Encoding.h"
#include "pages/ConfigPages.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace kavel {

namespace {

const QString kProjectFilter = QStringLiteral("Kavel data file (*.kvd)");

} // namespace

// A device operation reads or writes the project when it ends: the project
// must not change under it.
bool MainWindow::ProjectHandlersFree() const {
    return startComplete_ && !session_->OperationInProgress();
}

void MainWindow::onNewProject() {
    if (!ProjectHandlersFree() ||
        !UnsavedEditsSettled(QStringLiteral("загрузить конфигурацию по умолчанию")))
        return;
    document_->New();
}

void MainWindow::onOpenProject() {
    if (!ProjectHandlersFree() || !UnsavedEditsSettled(QStringLiteral("открыть другой проект")))
        return;
    const QString path = ChooseFile(false, memory::ProjectStartDir());
    if (path.isEmpty())
        return;
    memory::SetProjectFolderOf(path);
    document_->Open(path);
}

void MainWindow::onSaveProject() {
    if (!ProjectHandlersFree())
        return;
    // A project with a file of its own goes back into it.
    if (!document_->Path().isEmpty())
        document_->SaveTo(document_->Path());
    else
        onSaveProjectAs();
}

void MainWindow::onSaveProjectAs() {
    if (!ProjectHandlersFree())
        return;
    const QString path = ChooseFile(true, memory::ProjectStartDir());
    if (path.isEmpty())
        return;
    document_->SaveTo(path);
}

QString MainWindow::ChooseFirmwareFile(const QString& startDir) {
    if (chooseFirmware_)
        return chooseFirmware_(startDir);
    QFileDialog dialog(this, QStringLiteral("Обновление ПО устройства"), startDir,
                       QStringLiteral("Firmware update (*.update)"));
    dialog.setObjectName(QStringLiteral("dOpenUpdate"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("update"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString MainWindow::ChooseFile(bool save, const QString& startDir, const QString& title) {
    if (save && chooseSave_)
        return chooseSave_(startDir);
    if (!save && chooseOpen_)
        return chooseOpen_(startDir);
    QFileDialog dialog(this,
                       !title.isEmpty() ? title
                       : save           ? QStringLiteral("Сохранить проект")
                                        : QStringLiteral("Открыть проект"),
                       startDir, kProjectFilter);
    dialog.setObjectName(save ? QStringLiteral("dSave") : QStringLiteral("dOpen"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("kvd"));
    if (save)
        dialog.selectFile(document_->ProposedName());
    // The save dialog asks before overwriting: that is its default.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace kavel
