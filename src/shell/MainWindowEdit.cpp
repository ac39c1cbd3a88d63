// The main window's editing of the project as a whole: undo and redo, the
// question before unsaved edits would be lost, the window title and the
// recent projects, and comparing the project with the controller or a file.
#include "MainWindow.h"

#include "CompareDialog.h"
#include "GuiHost.h"
#include "Navigation.h"
#include "ProjectDocument.h"
#include "UndoKeys.h"
#include "WindowMemory.h"
#include "pages/ConfigPages.h"
#include "session/Operations.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUndoCommand>
#include <QUndoStack>

namespace kavel {

// Returns true when the caller may go on: the project is unmodified, the edits are discarded, or
// they are saved successfully. Returns false on Cancel, on an empty path from the save dialog, or
// when SaveTo fails. When askUnsaved_ is set, it answers in place of the message box.
bool MainWindow::UnsavedEditsSettled(const QString& action) {
    if (!document_->Modified())
        return true;
    const QString name = document_->Name();
    const QString question =
        QStringLiteral("Проект «%1» изменён, изменения не сохранены и не записаны в устройство. "
                       "Сохранить их, прежде чем %2?")
            .arg(name, action);
    Unsaved answer = Unsaved::Cancel;
    if (askUnsaved_) {
        answer = askUnsaved_(question);
    } else {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Kavel"), question,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("mbUnsaved"));
        box.button(QMessageBox::Save)->setText(QStringLiteral("Сохранить"));
        box.button(QMessageBox::Discard)->setText(QStringLiteral("Не сохранять"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
        // With Cancel as both the default and the escape button, Enter or Esc keeps the edits and
        // stops the caller's action.
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        const int clicked = box.exec();
        // Any close other than Save or Discard, such as the window's close box, maps to Cancel.
        answer = clicked == QMessageBox::Save      ? Unsaved::Save
                 : clicked == QMessageBox::Discard ? Unsaved::Discard
                                                   : Unsaved::Cancel;
    }
    switch (answer) {
    case Unsaved::Discard:
        return true;
    case Unsaved::Cancel:
        return false;
    case Unsaved::Save:
        break;
    }
    // A project with no file of its own gets the save dialog first. An empty choice there counts
    // the same as Cancel.
    const QString path = document_->Path().isEmpty() ? ChooseFile(true, memory::ProjectStartDir())
                                                     : document_->Path();
    return !path.isEmpty() && document_->SaveTo(path);
}

void MainWindow::UpdateTitle() {
    // The "[*]" placeholder is where Qt shows its modified marker once setWindowModified(true) is
    // called, so the title follows the document's Modified flag.
    setWindowTitle(QStringLiteral("%1[*] — Kavel").arg(document_->Name()));
    setWindowModified(document_->Modified());
}

void MainWindow::FillRecentMenu() {
    recentMenu_->clear();
    const QStringList recent = ProjectDocument::RecentProjects();
    for (int i = 0; i < recent.size(); ++i) {
        // "&%1" makes the digit the item's mnemonic. The path is copied into the lambda because
        // recent is a local list that ends with this call.
        QAction* a = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(recent[i]));
        a->setObjectName(QStringLiteral("NRecent%1").arg(i + 1));
        connect(a, &QAction::triggered, this,
                [this, path = recent[i]] { OpenRecentProject(path); });
    }
    // An empty recent list leaves the whole menu disabled rather than showing it with no items.
    recentMenu_->setEnabled(!recent.isEmpty());
}

void MainWindow::BuildEditMenu(QMenu* edit) {
    aUndo_ = edit->addAction(QStringLiteral("Отменить"));
    aUndo_->setObjectName(QStringLiteral("NUndo"));
    aUndo_->setShortcut(QKeySequence::Undo);
    aRedo_ = edit->addAction(QStringLiteral("Повторить"));
    aRedo_->setObjectName(QStringLiteral("NRedo"));
    // Ctrl+Shift+Z and the desktop's own redo keys, each once: a key bound
    // twice is ambiguous and does nothing.
    QList<QKeySequence> redoKeys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo))
        if (!redoKeys.contains(key))
            redoKeys << key;
    aRedo_->setShortcuts(redoKeys);
    RouteUndoKeys(this, aUndo_, aRedo_);
    QUndoStack* undo = document_->Undo();
    // Undo and redo are enabled only when the stack allows it and no running operation is set to
    // overwrite something. Because that depends on both the stack and the session, update runs on
    // indexChanged and on BusyChanged.
    auto update = [this, undo] {
        // Nothing is undone while an operation is about to replace the project.
        const bool free = !(session_->OperationInProgress() &&
                            actions_->Overwriting() != DeviceActions::Overwrites::Nothing);
        aUndo_->setEnabled(free && undo->canUndo());
        aRedo_->setEnabled(free && undo->canRedo());
        aUndo_->setText(undo->canUndo() ? QStringLiteral("Отменить: %1").arg(undo->undoText())
                                        : QStringLiteral("Отменить"));
        aRedo_->setText(undo->canRedo() ? QStringLiteral("Повторить: %1").arg(undo->redoText())
                                        : QStringLiteral("Повторить"));
    };
    connect(undo, &QUndoStack::indexChanged, this, update);
    connect(session_.get(), &SessionThread::BusyChanged, this, update);
    // update runs before the check, so the decision to undo uses the session's state now rather
    // than the last state shown on the action.
    connect(aUndo_, &QAction::triggered, this, [this, undo, update] {
        update();
        if (aUndo_->isEnabled())
            undo->undo();
    });
    connect(aRedo_, &QAction::triggered, this, [this, undo, update] {
        update();
        if (aRedo_->isEnabled())
            undo->redo();
    });
    update();
    edit->addSeparator();
    auto* compareDev = edit->addAction(QStringLiteral("Сравнить с устройством"));
    compareDev->setObjectName(QStringLiteral("NCompareDev"));
    auto* compareFile = edit->addAction(QStringLiteral("Сравнить с файлом…"));
    compareFile->setObjectName(QStringLiteral("NCompareFile"));
    connect(compareFile, &QAction::triggered, this, &MainWindow::onCompareWithFile);
}

void MainWindow::OpenRecentProject(const QString& path) {
    // Opening is refused while an operation runs, and also when the user cancels or a save fails
    // in the unsaved-edits question.
    if (!ProjectHandlersFree() || !UnsavedEditsSettled(QStringLiteral("открыть другой проект")))
        return;
    // Only a failed open rebuilds the menu, so the menu then shows whatever RecentProjects returns
    // after the failure.
    if (!document_->Open(path))
        FillRecentMenu();
}

void MainWindow::ShowDifferences(const QString& title, const std::vector<Difference>& differences,
                                 const QString& leftTitle, const QString& rightTitle) {
    compare_->ShowDifferences(title, differences, leftTitle, rightTitle);
    compare_->show();
    compare_->raise();
}

void MainWindow::onCompareWithFile() {
    if (!ProjectHandlersFree())
        return;
    // If no image can be built from the project, nothing is compared and no file dialog opens.
    const std::optional<ConfigImage> mine = document_->BuiltImage();
    if (!mine)
        return;
    const QString path =
        ChooseFile(false, memory::ProjectStartDir(), QStringLiteral("Сравнить проект с файлом"));
    if (path.isEmpty())
        return;
    ConfigImage theirs{};
    DeviceSettings settings;
    // The file is read with this project's ImageKey. If OpenProject fails, the comparison simply
    // stops here.
    if (!OpenProject(path, document_->ImageKey(), theirs, settings, *host_))
        return;
    // The file name alone titles both the window and the right-hand side; the project is always
    // the left.
    ShowDifferences(QStringLiteral("Сравнение проекта с файлом %1").arg(QFileInfo(path).fileName()),
                    CompareImages(*mine, theirs), QStringLiteral("Проект"),
                    QFileInfo(path).fileName());
}

void MainWindow::OpenDifference(const Difference& d) {
    // A group shows its first page too ("Входы" shows "Вход 1"): the page's
    // own node is chosen, not its group's.
    QTreeWidgetItem* pageNode = nullptr;
    // Every tree item is visited depth-first, and its UserRole value indexes NavigationNodes. A
    // matching group is remembered but the search goes on; the first matching leaf ends it. For
    // example, "Входы" matches first and is kept, then "Вход 1" matches with no children, so it is
    // chosen.
    for (QTreeWidgetItemIterator it(pageTree_); *it; ++it) {
        const auto node = static_cast<std::size_t>((*it)->data(0, Qt::UserRole).toInt());
        if (NavigationNodes()[node].page != d.page)
            continue;
        pageNode = *it;
        if ((*it)->childCount() == 0)
            break;
    }
    if (pageNode)
        pageTree_->setCurrentItem(pageNode);
    QWidget* page = FindNavPage(pageStack_, d.page);
    if (!page)
        return;
    activateWindow();
    // A row of a table (keys, fobs, voice entries) is chosen in its grid; a
    // template's rule and every other setting by its own control.
    QWidget* control = binder_.Control(d.control);
    // Row 0, and any control whose name contains "Tamplate", skip the grid and go to the control
    // path below.
    if (d.row > 0 && !d.control.contains(QLatin1String("Tamplate"))) {
        if (auto* grid = page->findChild<QTableWidget*>()) {
            // Column 1 is selected, or column 0 in a grid with a single column.
            grid->setCurrentCell(d.row, std::min(1, grid->columnCount() - 1));
            grid->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // When the binder has no control for this difference, the page stays on show with nothing
    // focused.
    if (control) {
        if (auto* area = qobject_cast<QScrollArea*>(page))
            area->ensureWidgetVisible(control);
        control->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace kavel
