/*
 * Reads and writes the window's remembered values in QSettings, under organization and application
 * "Kavel". Each access opens a fresh QSettings and first checks that its file is either missing or
 * regular. If not, reads give an invalid QVariant and writes are dropped, so every getter falls
 * back to an empty value or its default.
 */
#include "WindowMemory.h"

#include "common/Platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kavel::memory {

namespace {

const QString kLastPort = QStringLiteral("window/lastPort");
const QString kProjectFolder = QStringLiteral("window/projectFolder");
const QString kGeometry = QStringLiteral("window/geometry");

// Saving replaces the settings file with a new one, and reading a pipe
// would wait for a writer: a pipe or a device standing in its place is left
// as it is, and nothing is remembered.
bool SettingsFileUsable(const QSettings& settings) {
    const platform::NodeKind kind = platform::KindOfNode(settings.fileName());
    // A missing file counts as usable, since the first write creates it.
    return kind == platform::NodeKind::Missing || kind == platform::NodeKind::Regular;
}

QVariant Read(const QString& key) {
    const QSettings settings(QStringLiteral("Kavel"), QStringLiteral("Kavel"));
    // The invalid QVariant turns into an empty string, array or list in the getters.
    return SettingsFileUsable(settings) ? settings.value(key) : QVariant();
}

void Write(const QString& key, const QVariant& value) {
    QSettings settings(QStringLiteral("Kavel"), QStringLiteral("Kavel"));
    if (SettingsFileUsable(settings))
        settings.setValue(key, value);
}

} // namespace

QString LastPort() {
    return Read(kLastPort).toString();
}

void SetLastPort(const QString& name) {
    Write(kLastPort, name);
}

QString ProjectFolder() {
    const QString folder = Read(kProjectFolder).toString();
    // A kept folder that is no longer a directory counts as none.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void SetProjectFolderOf(const QString& filePath) {
    // Keeps the absolute folder holding the file, not the file itself.
    Write(kProjectFolder, QFileInfo(filePath).absolutePath());
}

QString ProjectStartDir() {
    const QString last = ProjectFolder();
    if (!last.isEmpty())
        return last;
    const QString own = QCoreApplication::applicationDirPath();
    // The program's folder is used only when the user can write there.
    if (QFileInfo(own).isWritable())
        return own;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QByteArray WindowGeometry() {
    return Read(kGeometry).toByteArray();
}

void SetWindowGeometry(const QByteArray& geometry) {
    Write(kGeometry, geometry);
}

QByteArray SplitterState(const QString& name) {
    // One key per splitter, such as "window/splitter/main".
    return Read(QStringLiteral("window/splitter/") + name).toByteArray();
}

void SetSplitterState(const QString& name, const QByteArray& state) {
    Write(QStringLiteral("window/splitter/") + name, state);
}

bool VerifyAfterWrite() {
    const QVariant on = Read(QLatin1String(kVerifyAfterWriteKey));
    // A setting never stored, or a file that cannot be used, means on.
    return on.isValid() ? on.toBool() : true;
}

void SetVerifyAfterWrite(bool on) {
    Write(QLatin1String(kVerifyAfterWriteKey), on);
}

bool BackupBeforeWrite() {
    const QVariant on = Read(QLatin1String(kBackupBeforeWriteKey));
    // Unset means on here as well.
    return on.isValid() ? on.toBool() : true;
}

void SetBackupBeforeWrite(bool on) {
    Write(QLatin1String(kBackupBeforeWriteKey), on);
}

QString ArchiveLocation() {
    return Read(QLatin1String(kArchiveLocationKey)).toString();
}

void SetArchiveLocation(const QString& location) {
    Write(QLatin1String(kArchiveLocationKey), location);
}

QStringList RecentProjects() {
    return Read(QLatin1String(kRecentProjectsKey)).toStringList();
}

void SetRecentProjects(const QStringList& paths) {
    Write(QLatin1String(kRecentProjectsKey), paths);
}

} // namespace kavel::memory
