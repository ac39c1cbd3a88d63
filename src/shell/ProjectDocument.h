#pragma once
// The project document: the configuration on the pages as one thing the
// installer keeps. It owns where the project came from (its file, or the
// controller it was read from and the one it was checked on), the undo
// history, whether there are edits neither saved nor written, the recent
// projects and the key project files are kept with. The window asks the
// questions (which file, save the edits?) and shows what it says (the title,
// the recent menu); the pages show what it holds.

#include "ShellState.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QUndoStack;

namespace kavel {

class ConfigPages;
class Host;
class SettingsBinder;
struct ArchiveEntry;
struct ProjectRead;

class ProjectDocument : public QObject {
    Q_OBJECT
public:
    // The whole project (settings, image, voice table) as one undoable step.
    struct Snapshot {
        DeviceSettings settings;
        ConfigImage image{};
        VoiceTableBlock voice{};
    };
    static constexpr int kRecentCount = 8;

    // Holds the default project until one is opened, read or created.
    ProjectDocument(ShellState& state, SettingsBinder& binder, Host& host,
                    QObject* parent = nullptr);
    ~ProjectDocument() override;

    // The pages that show it, once they stand: the voice grid is edited on
    // its own and goes into the voice table before the project is taken.
    void SetPages(ConfigPages* pages) { pages_ = pages; }

    // The default project, a project file, and a project the controller sent.
    void New();
    // False, with the reason shown through the host, when the file does not open.
    bool Open(const QString& path);
    void Arrived(const ProjectRead& read, const QString& serial);
    // An archived configuration, as it went between the PC and its controller.
    void FromArchive(const ArchiveEntry& entry);
    // Saved into path, which becomes the project's file; false (said through
    // the host) when it could not be written.
    bool SaveTo(const QString& path);
    // The controller holds the project as it stood at undo index writtenAt:
    // unmodified unless edited since. checkedOn names the controller when
    // what it kept was read back and compared.
    void Written(int writtenAt, const QString& checkedOn);

    // Before an operation that sends it: the voice grid into the voice table.
    void TakeFromPages();
    // The image as a write would send it, the voice grid taken too; nothing
    // (the reason said through the host) when a text does not convert.
    std::optional<ConfigImage> BuiltImage();

    QUndoStack* Undo() const { return undo_; }
    // The project's file ("" before one was opened or saved).
    const QString& Path() const { return path_; }
    // Edits since the project was last opened, saved, read or written.
    bool Modified() const;
    // The project as the title and the questions name it: its file, the
    // controller it was read from, or "Новый проект".
    QString Name() const;
    // The name the save dialog proposes: the project's file, else for a
    // project read from a controller its serial number and the date
    // ("4660_2026-12-13.kvd"), else "проект.kvd".
    QString ProposedName() const;
    // The controller the project was read from or written to and checked
    // on; empty for a project from a file or a new one.
    const QString& CheckedSerial() const { return checkedSerial_; }
    // The key of project files, from the "project/imageKey" setting.
    std::uint8_t ImageKey() const { return imageKey_; }

    // An archived configuration as a project, made as the command line makes
    // it (ImageFromEntry).
    static Snapshot OfEntry(const ArchiveEntry& entry);

    // The recent projects, newest first, as the menu lists them: those that
    // are still files.
    static QStringList RecentProjects();
    // The image key of the "project/imageKey" setting. One that does not
    // parse gives the default key, with a warning through the host when
    // there is one.
    static std::uint8_t ConfiguredImageKey(Host* host = nullptr);

Q_SIGNALS:
    // The name, the file or the modified state changed: the title follows.
    void NameChanged();
    void RecentChanged();

private:
    // The project replaced by an image and voice table: one undo step.
    void Replace(const ConfigImage& image, const VoiceTableBlock& voice, const QString& undoText);
    Snapshot Take();
    void Restore(const Snapshot& snapshot);
    // After the project was replaced: one step back to before, and the
    // project counts as unmodified.
    void Replaced(const QString& text, const Snapshot& before);
    // Where the project now comes from.
    void SetOrigin(const QString& path, const QString& readSerial);
    void RememberRecent(const QString& path);

    ShellState& state_;
    SettingsBinder& binder_;
    Host& host_;
    ConfigPages* pages_ = nullptr;
    QUndoStack* undo_ = nullptr;
    std::uint8_t imageKey_;
    QString path_;
    // The serial of the controller the project was read from, until it is
    // opened, created or saved under a name.
    QString readSerial_;
    QString checkedSerial_;
};

} // namespace kavel
