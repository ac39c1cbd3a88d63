// The main window's project files: a new project, opening and saving one,
// the dialogs that choose them, and the image key they are kept with.
#include "MainWindow.h"

#include "GuiHost.h"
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
const QString kProjectSuffix = QStringLiteral("kvd");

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
    const Snapshot before = TakeSnapshot();
    NewProject(state_.image, state_.voice, state_.settings);
    binder_.Refresh();
    pages_->VoiceTableToGrid();
    ProjectReplaced(QStringLiteral("создание проекта"), before);
    readSerial_.clear();
    projectSerial_.clear();
    SetProjectPath(QString());
}

void MainWindow::onOpenProject() {
    if (!ProjectHandlersFree() || !UnsavedEditsSettled(QStringLiteral("открыть другой проект")))
        return;
    const QString path = ChooseFile(false, memory::ProjectStartDir());
    if (path.isEmpty())
        return;
    memory::SetProjectFolderOf(path);
    const Snapshot before = TakeSnapshot();
    if (!OpenProject(path, imageKey_, state_.image, state_.settings, *host_))
        return;
    binder_.Refresh();
    ProjectReplaced(QStringLiteral("открытие проекта %1").arg(QFileInfo(path).fileName()), before);
    readSerial_.clear();
    projectSerial_.clear();
    SetProjectPath(path);
}

void MainWindow::onSaveProject() {
    if (!ProjectHandlersFree())
        return;
    // A project with a file of its own goes back into it.
    if (!projectPath_.isEmpty())
        SaveProjectTo(projectPath_);
    else
        onSaveProjectAs();
}

void MainWindow::onSaveProjectAs() {
    if (!ProjectHandlersFree())
        return;
    const QString path = ChooseFile(true, memory::ProjectStartDir());
    if (path.isEmpty())
        return;
    SaveProjectTo(path);
}

QString MainWindow::ProposedProjectName() const {
    if (!projectPath_.isEmpty())
        return QFileInfo(projectPath_).fileName();
    if (!readSerial_.isEmpty())
        return QStringLiteral("%1_%2.%3")
            .arg(readSerial_, QDate::currentDate().toString(Qt::ISODate), kProjectSuffix);
    return QStringLiteral("проект.") + kProjectSuffix;
}

std::uint8_t MainWindow::ConfiguredImageKey(kavel::Host* host) {
    QString bad;
    if (const auto key = kavel::ConfiguredImageKey(&bad))
        return *key;
    if (host)
        host->Warn(QStringLiteral("Настройка %1 = '%2' не является ключом 0-255; взят ключ по "
                                  "умолчанию")
                       .arg(QString::fromLatin1(kImageKeySetting), QuoteInput(bad)));
    return kDefaultImageKey;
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
    dialog.setDefaultSuffix(kProjectSuffix);
    if (save)
        dialog.selectFile(ProposedProjectName());
    // The save dialog asks before overwriting: that is its default.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace kavel
