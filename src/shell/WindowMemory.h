#pragma once
// What the window keeps from one run to the next, in the program's settings
// (the same store as the image key): its size and place, the port used last
// and the folder project files were last opened from or saved to.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavel::memory {

QString LastPort();
void SetLastPort(const QString& name);

// The folder, or empty when none is kept or it is no longer there.
QString ProjectFolder();
// Keeps the folder of a project file just opened or saved.
void SetProjectFolderOf(const QString& filePath);
// The folder file dialogs start in: the one a project file was last opened
// from or saved to, else the program's own folder when it is writable, else
// the user's documents folder.
QString ProjectStartDir();

QByteArray WindowGeometry();
void SetWindowGeometry(const QByteArray& geometry);

inline constexpr const char* kVerifyAfterWriteKey = "device/verifyAfterWrite";
inline constexpr const char* kRecentProjectsKey = "project/recent";

inline constexpr const char* kBackupBeforeWriteKey = "device/backupBeforeWrite";
inline constexpr const char* kArchiveLocationKey = "archive/location";

// Whether the controller's configuration is archived before a write (on
// unless turned off).
bool BackupBeforeWrite();
void SetBackupBeforeWrite(bool on);
// The archive the window keeps entries in: a SQLite file or a postgresql://
// connection text; empty for the default file.
QString ArchiveLocation();
void SetArchiveLocation(const QString& location);

// Whether a write is read back and compared (on unless turned off).
bool VerifyAfterWrite();
void SetVerifyAfterWrite(bool on);

// The recent project files, newest first, as they were kept.
QStringList RecentProjects();
void SetRecentProjects(const QStringList& paths);

// A splitter's sizes (QSplitter::saveState), by the splitter's name.
QByteArray SplitterState(const QString& name);
void SetSplitterState(const QString& name, const QByteArray& state);

} // namespace kavel::memory
