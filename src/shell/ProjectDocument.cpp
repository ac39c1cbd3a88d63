/*
 * Keeps the shared ShellState's image, voice table and settings in step with the pages, and
 * records each wholesale replacement of the project as one undo step. New, Open, Arrived and
 * FromArchive take a Snapshot of the old project, put the new one into state, refresh the binder
 * and pages, push a ProjectStep and mark the stack clean. SetOrigin then sets the file or serial
 * that Name and ProposedName report. Modified is only the undo stack's clean flag, which SaveTo
 * and Written set. Each snapshot first pulls the voice grid into the voice table, because the grid
 * is edited apart from the binder.
 */
#include "ProjectDocument.h"

#include "SettingsBinder.h"
#include "WindowMemory.h"
#include "archive/ArchiveEntry.h"
#include "image/Encoding.h"
#include "pages/ConfigPages.h"
#include "project/Project.h"
#include "session/DeviceArchive.h"
#include "session/Operations.h"

#include <QDate>
#include <QFileInfo>
#include <QUndoCommand>
#include <QUndoStack>

#include <functional>

namespace kavel {

namespace {

const QString kUntitled = QStringLiteral("Новый проект");
const QString kProjectSuffix = QStringLiteral("kvd");

// A step that replaced the whole project: undo puts back what was before.
class ProjectStep final : public QUndoCommand {
public:
    using Snapshot = ProjectDocument::Snapshot;
    using Apply = std::function<void(const Snapshot&)>;
    ProjectStep(const QString& text, Snapshot before, Snapshot after, Apply apply)
        : QUndoCommand(text), before_(std::move(before)), after_(std::move(after)),
          apply_(std::move(apply)) {}
    void undo() override { apply_(before_); }
    // QUndoStack::push calls redo at once; on that first call done_ is false, so the project
    // already in place is not applied again. Later redos apply after_.
    void redo() override {
        // Pushing the step: the project was replaced already.
        if (done_)
            apply_(after_);
        done_ = true;
    }

private:
    Snapshot before_;
    Snapshot after_;
    Apply apply_;
    bool done_ = false;
};

} // namespace

ProjectDocument::ProjectDocument(ShellState& state, SettingsBinder& binder, Host& host,
                                 QObject* parent)
    : QObject(parent), state_(state), binder_(binder), host_(host),
      imageKey_(ConfiguredImageKey(&host)) {
    undo_ = new QUndoStack(this);
    undo_->setObjectName(QStringLiteral("undoStack"));
    // The binder's own edits go on this same stack, so undo walks setting edits and project
    // replacements in one history.
    binder_.SetUndoStack(undo_);
    // The title follows the modified state through NameChanged.
    connect(undo_, &QUndoStack::cleanChanged, this, &ProjectDocument::NameChanged);
    // The default project goes into state without an undo step, so the stack starts empty and
    // clean.
    NewProject(state_.image, state_.voice, state_.settings);
}

ProjectDocument::~ProjectDocument() {
    // The undo stack is a child, taken down after the binder stops using it.
    binder_.SetUndoStack(nullptr);
    // Disconnected so that nothing the child stack emits while it is taken down reaches this
    // object.
    QObject::disconnect(undo_, nullptr, this, nullptr);
}

void ProjectDocument::New() {
    Snapshot fresh;
    // A default-built Snapshot that NewProject fills. SetOrigin with empty values then names it
    // "Новый проект".
    NewProject(fresh.image, fresh.voice, fresh.settings);
    Replace(fresh.image, fresh.voice, QStringLiteral("создание проекта"));
    SetOrigin(QString(), QString());
}

bool ProjectDocument::Open(const QString& path) {
    // Taken before OpenProject overwrites state, so undo returns to the previous project. On
    // failure no step is pushed.
    const Snapshot before = Take();
    if (!OpenProject(path, imageKey_, state_.image, state_.settings, host_))
        return false;
    // The pages show the opened settings before Replaced takes the after snapshot.
    binder_.Refresh();
    Replaced(QStringLiteral("открытие проекта %1").arg(QFileInfo(path).fileName()), before);
    SetOrigin(path, QString());
    return true;
}

void ProjectDocument::Arrived(const ProjectRead& read, const QString& serial) {
    // The names are coloured against the files the controller holds now; a
    // failed listing said so itself.
    state_.deviceFiles = read.files;
    Replace(read.image, read.voice, QStringLiteral("чтение проекта из устройства"));
    if (pages_)
        pages_->ShowDeviceFiles();
    // Saved, it is offered under the controller's serial and the date.
    SetOrigin(QString(), serial);
}

ProjectDocument::Snapshot ProjectDocument::OfEntry(const ArchiveEntry& entry) {
    // As the command line makes a project of it; an entry that kept no voice
    // table (an imported project file) shows the default one.
    Snapshot s;
    s.image = ImageFromEntry(entry.image);
    if (entry.voice.isEmpty())
        LoadDefaultVoiceTable(s.voice);
    else
        s.voice = VoiceFromEntry(entry.voice);
    // The settings are derived from the image. Nothing in the document's state is touched, so the
    // caller decides what to do with the result.
    ApplyImage(s.image, s.settings);
    return s;
}

void ProjectDocument::FromArchive(const ArchiveEntry& entry) {
    const Snapshot project = OfEntry(entry);
    Replace(project.image, project.voice,
            QStringLiteral("запись архива от %1").arg(EntryTimeText(entry)));
    // Saved, it is offered under its controller's serial.
    SetOrigin(QString(), entry.serial);
}

void ProjectDocument::Replace(const ConfigImage& image, const VoiceTableBlock& voice,
                              const QString& undoText) {
    // Taken before state is overwritten. ApplyImage rebuilds the settings from the new image, and
    // VoiceTableToGrid puts the new table into the grid, so the after snapshot's TakeFromPages
    // reads the same table back.
    const Snapshot before = Take();
    state_.image = image;
    state_.voice = voice;
    ApplyImage(state_.image, state_.settings);
    binder_.Refresh();
    if (pages_)
        pages_->VoiceTableToGrid();
    Replaced(undoText, before);
}

bool ProjectDocument::SaveTo(const QString& path) {
    // The folder is remembered even when the save then fails.
    memory::SetProjectFolderOf(path);
    if (!SaveProject(path, imageKey_, state_.settings, state_.image, host_))
        return false;
    path_ = path;
    // Clearing the serial makes Name report the file; checkedSerial_ is kept.
    readSerial_.clear();
    RememberRecent(path);
    undo_->setClean();
    // Emitted explicitly because cleanChanged fires only when the flag flips, and the path changed
    // even if the stack was clean already.
    emit NameChanged();
    return true;
}

void ProjectDocument::Written(int writtenAt, const QString& checkedOn) {
    // The project is marked unmodified only if nothing was done since the write began: a write
    // taken at index 5, then an edit that moves the stack to 6, leaves the project modified.
    if (undo_->index() == writtenAt)
        undo_->setClean();
    // Checked on this controller: the report names it.
    if (!checkedOn.isEmpty())
        checkedSerial_ = checkedOn;
}

void ProjectDocument::TakeFromPages() {
    if (pages_)
        pages_->GridToVoiceTable();
}

std::optional<ConfigImage> ProjectDocument::BuiltImage() {
    ConfigImage image = state_.image;
    // Built into a copy, so a failure leaves state_.image as it was and the grid is not taken.
    if (const auto error = BuildImage(state_.settings, image)) {
        host_.ShowMessage(error->message);
        return std::nullopt;
    }
    // The grid goes into the state's voice table, not into the returned image.
    TakeFromPages();
    return image;
}

ProjectDocument::Snapshot ProjectDocument::Take() {
    TakeFromPages();
    return {state_.settings, state_.image, state_.voice};
}

void ProjectDocument::Restore(const Snapshot& snapshot) {
    state_.image = snapshot.image;
    state_.voice = snapshot.voice;
    // Settings go through the binder so the pages follow them, and the grid is refilled from the
    // restored table.
    binder_.Restore(snapshot.settings);
    if (pages_)
        pages_->VoiceTableToGrid();
}

void ProjectDocument::Replaced(const QString& text, const Snapshot& before) {
    // The step restores through this object, so it must not outlive it; the after snapshot is
    // taken now, once the new project is in place.
    undo_->push(new ProjectStep(text, before, Take(), [this](const Snapshot& s) { Restore(s); }));
    // A replacement counts as unmodified, and undoing it leaves the project modified.
    undo_->setClean();
}

void ProjectDocument::SetOrigin(const QString& path, const QString& readSerial) {
    path_ = path;
    readSerial_ = readSerial;
    // A project read from a controller counts as checked there; a file or a new project clears it.
    checkedSerial_ = readSerial;
    if (!path.isEmpty())
        RememberRecent(path);
    emit NameChanged();
}

bool ProjectDocument::Modified() const {
    return !undo_->isClean();
}

QString ProjectDocument::Name() const {
    if (!path_.isEmpty())
        return QFileInfo(path_).fileName();
    if (!readSerial_.isEmpty())
        return QStringLiteral("Проект устройства %1").arg(readSerial_);
    return kUntitled;
}

QString ProjectDocument::ProposedName() const {
    if (!path_.isEmpty())
        return QFileInfo(path_).fileName();
    if (!readSerial_.isEmpty())
        return QStringLiteral("%1_%2.%3")
            .arg(readSerial_, QDate::currentDate().toString(Qt::ISODate), kProjectSuffix);
    return QStringLiteral("проект.") + kProjectSuffix;
}

QStringList ProjectDocument::RecentProjects() {
    QStringList kept;
    // Entries that are no longer files are dropped, and of duplicates the first is kept before the
    // list is cut to kRecentCount.
    for (const QString& path : memory::RecentProjects())
        if (QFileInfo(path).isFile() && !kept.contains(path))
            kept << path;
    return kept.mid(0, kRecentCount);
}

void ProjectDocument::RememberRecent(const QString& path) {
    QStringList recent = RecentProjects();
    // Stored as an absolute path, so a relative path to the same file is not listed twice; it is
    // removed and then prepended so it moves to the top.
    const QString full = QFileInfo(path).absoluteFilePath();
    recent.removeAll(full);
    recent.prepend(full);
    memory::SetRecentProjects(recent.mid(0, kRecentCount));
    emit RecentChanged();
}

std::uint8_t ProjectDocument::ConfiguredImageKey(Host* host) {
    QString bad;
    if (const auto key = kavel::ConfiguredImageKey(&bad))
        return *key;
    // With no host, a bad setting silently gives the default key.
    if (host)
        host->Warn(QStringLiteral("Настройка %1 = '%2' не является ключом 0-255; взят ключ по "
                                  "умолчанию")
                       .arg(QString::fromLatin1(kImageKeySetting), QuoteInput(bad)));
    return kDefaultImageKey;
}

} // namespace kavel
