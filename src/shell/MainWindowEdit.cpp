// The main window's editing of the project as a whole: undo and redo, the
// question before unsaved edits would be lost, the window title and the
// recent projects, and comparing the project with the controller or a file.
#include "MainWindow.h"

#include "CompareDialog.h"
#include "GuiHost.h"
#include "Navigation.h"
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

namespace {

const QString kUntitled = QStringLiteral("Новый проект");

// A step that replaced the whole project: undo puts back what was before.
class ProjectStep final : public QUndoCommand {
public:
    using Apply = std::function<void(const MainWindow::Snapshot&)>;
    ProjectStep(const QString& text, MainWindow::Snapshot before, MainWindow::Snapshot after,
                Apply apply)
        : QUndoCommand(text), before_(std::move(before)), after_(std::move(after)),
          apply_(std::move(apply)) {}
    void undo() override { apply_(before_); }
    void redo() override {
        // Pushing the step: the project was replaced already.
        if (done_)
            apply_(after_);
        done_ = true;
    }

private:
    MainWindow::Snapshot before_;
    MainWindow::Snapshot after_;
    Apply apply_;
    bool done_ = false;
};

} // namespace

MainWindow::Snapshot MainWindow::TakeSnapshot() {
    if (pages_)
        pages_->GridToVoiceTable();
    return {state_.settings, state_.image, state_.voice};
}

void MainWindow::RestoreSnapshot(const Snapshot& snapshot) {
    state_.image = snapshot.image;
    state_.voice = snapshot.voice;
    binder_.Restore(snapshot.settings);
    if (pages_)
        pages_->VoiceTableToGrid();
}

void MainWindow::ProjectReplaced(const QString& text, const Snapshot& before) {
    undo_->push(new ProjectStep(text, before, TakeSnapshot(),
                                [this](const Snapshot& s) { RestoreSnapshot(s); }));
    undo_->setClean();
}

QString MainWindow::ProjectName() const {
    if (!projectPath_.isEmpty())
        return QFileInfo(projectPath_).fileName();
    if (!readSerial_.isEmpty())
        return QStringLiteral("Проект устройства %1").arg(readSerial_);
    return kUntitled;
}

bool MainWindow::ProjectModified() const {
    return !undo_->isClean();
}

bool MainWindow::UnsavedEditsSettled(const QString& action) {
    if (!ProjectModified())
        return true;
    const QString name = ProjectName();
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
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        const int clicked = box.exec();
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
    const QString path =
        projectPath_.isEmpty() ? ChooseFile(true, memory::ProjectStartDir()) : projectPath_;
    return !path.isEmpty() && SaveProjectTo(path);
}

bool MainWindow::SaveProjectTo(const QString& path) {
    memory::SetProjectFolderOf(path);
    if (!SaveProject(path, imageKey_, state_.settings, state_.image, *host_))
        return false;
    SetProjectPath(path);
    undo_->setClean();
    return true;
}

void MainWindow::SetProjectPath(const QString& path) {
    projectPath_ = path;
    if (!path.isEmpty())
        RememberRecent(path);
    UpdateTitle();
}

void MainWindow::UpdateTitle() {
    setWindowTitle(QStringLiteral("%1[*] — Kavel").arg(ProjectName()));
    setWindowModified(ProjectModified());
}

QStringList MainWindow::RecentProjects() {
    QStringList kept;
    for (const QString& path : memory::RecentProjects())
        if (QFileInfo(path).isFile() && !kept.contains(path))
            kept << path;
    return kept.mid(0, kRecentCount);
}

void MainWindow::RememberRecent(const QString& path) {
    QStringList recent = RecentProjects();
    const QString full = QFileInfo(path).absoluteFilePath();
    recent.removeAll(full);
    recent.prepend(full);
    memory::SetRecentProjects(recent.mid(0, kRecentCount));
    FillRecentMenu();
}

void MainWindow::FillRecentMenu() {
    recentMenu_->clear();
    const QStringList recent = RecentProjects();
    for (int i = 0; i < recent.size(); ++i) {
        QAction* a = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(recent[i]));
        a->setObjectName(QStringLiteral("NRecent%1").arg(i + 1));
        connect(a, &QAction::triggered, this,
                [this, path = recent[i]] { OpenRecentProject(path); });
    }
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
    auto update = [this] {
        // Nothing is undone while an operation is about to replace the project.
        const bool free = !(session_->OperationInProgress() &&
                            actions_->Overwriting() != DeviceActions::Overwrites::Nothing);
        aUndo_->setEnabled(free && undo_->canUndo());
        aRedo_->setEnabled(free && undo_->canRedo());
        aUndo_->setText(undo_->canUndo() ? QStringLiteral("Отменить: %1").arg(undo_->undoText())
                                         : QStringLiteral("Отменить"));
        aRedo_->setText(undo_->canRedo() ? QStringLiteral("Повторить: %1").arg(undo_->redoText())
                                         : QStringLiteral("Повторить"));
    };
    connect(undo_, &QUndoStack::indexChanged, this, update);
    connect(undo_, &QUndoStack::cleanChanged, this,
            [this] { setWindowModified(ProjectModified()); });
    connect(session_.get(), &SessionThread::BusyChanged, this, update);
    connect(aUndo_, &QAction::triggered, this, [this, update] {
        update();
        if (aUndo_->isEnabled())
            undo_->undo();
    });
    connect(aRedo_, &QAction::triggered, this, [this, update] {
        update();
        if (aRedo_->isEnabled())
            undo_->redo();
    });
    update();
    edit->addSeparator();
    auto* compareDev = edit->addAction(QStringLiteral("Сравнить с устройством"));
    compareDev->setObjectName(QStringLiteral("NCompareDev"));
    connect(compareDev, &QAction::triggered, this, &MainWindow::onCompareWithDevice);
    deviceActions_ << compareDev;
    auto* compareFile = edit->addAction(QStringLiteral("Сравнить с файлом…"));
    compareFile->setObjectName(QStringLiteral("NCompareFile"));
    connect(compareFile, &QAction::triggered, this, &MainWindow::onCompareWithFile);
}

void MainWindow::OpenRecentProject(const QString& path) {
    if (!ProjectHandlersFree() || !UnsavedEditsSettled(QStringLiteral("открыть другой проект")))
        return;
    const Snapshot before = TakeSnapshot();
    if (!OpenProject(path, imageKey_, state_.image, state_.settings, *host_)) {
        FillRecentMenu();
        return;
    }
    binder_.Refresh();
    ProjectReplaced(QStringLiteral("открытие проекта %1").arg(QFileInfo(path).fileName()), before);
    readSerial_.clear();
    projectSerial_.clear();
    SetProjectPath(path);
}

void MainWindow::ShowDifferences(const QString& title, const std::vector<Difference>& differences,
                                 const QString& leftTitle, const QString& rightTitle) {
    compare_->ShowDifferences(title, differences, leftTitle, rightTitle);
    compare_->show();
    compare_->raise();
}

void MainWindow::onCompareWithDevice() {
    if (!startComplete_ || !actions_->DeviceFree())
        return;
    // The project as it would be written: its texts must convert.
    ConfigImage mine = state_.image;
    if (const auto error = BuildImage(state_.settings, mine)) {
        host_->ShowMessage(error->message);
        return;
    }
    pages_->GridToVoiceTable();
    auto read = std::make_shared<ProjectRead>();
    read->image = mine;
    read->voice = state_.voice;
    actions_->Start(
        QStringLiteral("Сравнить с устройством"),
        [read](Exchange& exchange, kavel::Host& host) {
            return ReadProject(exchange, host, *read);
        },
        [this, read, mine, voice = state_.voice](Outcome end) {
            if (end != Outcome::Done || !read->arrived)
                return;
            ShowDifferences(QStringLiteral("Сравнение проекта с устройством"),
                            CompareImages(mine, read->image, &voice, &read->voice),
                            QStringLiteral("Проект"), QStringLiteral("Устройство"));
        });
}

void MainWindow::onCompareWithFile() {
    if (!ProjectHandlersFree())
        return;
    ConfigImage mine = state_.image;
    if (const auto error = BuildImage(state_.settings, mine)) {
        host_->ShowMessage(error->message);
        return;
    }
    const QString path =
        ChooseFile(false, memory::ProjectStartDir(), QStringLiteral("Сравнить проект с файлом"));
    if (path.isEmpty())
        return;
    ConfigImage theirs{};
    DeviceSettings settings;
    if (!OpenProject(path, imageKey_, theirs, settings, *host_))
        return;
    ShowDifferences(QStringLiteral("Сравнение проекта с файлом %1").arg(QFileInfo(path).fileName()),
                    CompareImages(mine, theirs), QStringLiteral("Проект"),
                    QFileInfo(path).fileName());
}

void MainWindow::OpenDifference(const Difference& d) {
    // A group shows its first page too ("Входы" shows "Вход 1"): the page's
    // own node is chosen, not its group's.
    QTreeWidgetItem* pageNode = nullptr;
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
    if (d.row > 0 && !d.control.contains(QLatin1String("Tamplate"))) {
        if (auto* grid = page->findChild<QTableWidget*>()) {
            grid->setCurrentCell(d.row, std::min(1, grid->columnCount() - 1));
            grid->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (control) {
        if (auto* area = qobject_cast<QScrollArea*>(page))
            area->ensureWidgetVisible(control);
        control->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace kavel
