#include "WindowMemory.h"

#include <QFileInfo>
#include <QSettings>

namespace kavel::memory {

namespace {

const QString kLastPort = QStringLiteral("window/lastPort");
const QString kProjectFolder = QStringLiteral("window/projectFolder");
const QString kGeometry = QStringLiteral("window/geometry");

QVariant Read(const QString& key) {
    return QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel")).value(key);
}

void Write(const QString& key, const QVariant& value) {
    QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel")).setValue(key, value);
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
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void SetProjectFolderOf(const QString& filePath) {
    Write(kProjectFolder, QFileInfo(filePath).absolutePath());
}

QByteArray WindowGeometry() {
    return Read(kGeometry).toByteArray();
}

void SetWindowGeometry(const QByteArray& geometry) {
    Write(kGeometry, geometry);
}

QByteArray SplitterState(const QString& name) {
    return Read(QStringLiteral("window/splitter/") + name).toByteArray();
}

void SetSplitterState(const QString& name, const QByteArray& state) {
    Write(QStringLiteral("window/splitter/") + name, state);
}

bool VerifyAfterWrite() {
    const QVariant on = Read(QLatin1String(kVerifyAfterWriteKey));
    return on.isValid() ? on.toBool() : true;
}

void SetVerifyAfterWrite(bool on) {
    Write(QLatin1String(kVerifyAfterWriteKey), on);
}

QStringList RecentProjects() {
    return Read(QLatin1String(kRecentProjectsKey)).toStringList();
}

void SetRecentProjects(const QStringList& paths) {
    Write(QLatin1String(kRecentProjectsKey), paths);
}

} // namespace kavel::memory
