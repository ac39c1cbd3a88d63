#include "LocalFile.h"

#include "common/Platform.h"
#include "image/Encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>

namespace kavel {

namespace {

QString SaveFailed(const QString& path, const QString& why) {
    return QStringLiteral("Не удалось сохранить файл %1: %2").arg(QuoteInput(path), why);
}

QString OpenFailed(const QString& path, const QString& why) {
    return QStringLiteral("Не удалось открыть файл %1: %2").arg(QuoteInput(path), why);
}

// Why a save of bytes into path failed: the disk being full by name (the
// file layer may only say "Unknown error" then), else what it said.
QString WhySaveFailed(const QString& path, qint64 bytes, const QString& said) {
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (disk.isValid() && disk.bytesAvailable() < bytes)
        return QStringLiteral("на диске нет места (нужно %1 байт, свободно %2)")
            .arg(bytes)
            .arg(disk.bytesAvailable());
    if (disk.isValid() && disk.isReadOnly())
        return QStringLiteral("диск доступен только для чтения");
    return said;
}

// What a node that is not a regular file is, in words; empty for a
// regular file or nothing at all.
QString KindWords(platform::NodeKind kind) {
    using platform::NodeKind;
    switch (kind) {
    case NodeKind::Directory:
        return QStringLiteral("это папка, а не файл");
    case NodeKind::Fifo:
        return QStringLiteral("это именованный канал (FIFO), а не файл");
    case NodeKind::CharDevice:
        return QStringLiteral("это устройство, а не файл");
    case NodeKind::BlockDevice:
        return QStringLiteral("это дисковое устройство, а не файл");
    case NodeKind::Socket:
        return QStringLiteral("это сокет, а не файл");
    case NodeKind::Other:
        return QStringLiteral("это не обычный файл");
    case NodeKind::Missing:
    case NodeKind::Regular:
        break;
    }
    return {};
}

std::optional<QString> Problem(const QString& path, platform::NodeKind kind) {
    using platform::NodeKind;
    if (path.isEmpty() || (QFileInfo(path).fileName().isEmpty() && kind == NodeKind::Missing))
        return QStringLiteral("не задано имя файла");
    // A pipe or a device takes an output as it stands.
    if (kind == NodeKind::Fifo || kind == NodeKind::CharDevice)
        return std::nullopt;
    if (const QString words = KindWords(kind); !words.isEmpty())
        return words;
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.exists())
        return QStringLiteral("папка %1 не найдена").arg(QuoteInput(folder.filePath()));
    if (!folder.isDir())
        return QStringLiteral("%1 не папка").arg(QuoteInput(folder.filePath()));
    return std::nullopt;
}

} // namespace

namespace {

QMutex protectedLock;
QStringList& ProtectedFiles() {
    static QStringList files;
    return files;
}

std::optional<QString> ProtectedProblem(const QString& path) {
    if (const auto file = ProtectedFileAt(path))
        return SaveFailed(path, QStringLiteral("это файл архива (%1); выберите другое имя")
                                    .arg(QuoteInput(QDir::toNativeSeparators(*file))));
    return std::nullopt;
}

} // namespace

QString NotAFileWords(const QString& path) {
    return KindWords(platform::KindOfNode(path));
}

void ProtectFromOutputs(const QStringList& paths) {
    const QMutexLocker lock(&protectedLock);
    ProtectedFiles() = paths;
}

std::optional<QString> ProtectedFileAt(const QString& output) {
    QStringList files;
    {
        const QMutexLocker lock(&protectedLock);
        files = ProtectedFiles();
    }
    for (const QString& file : files)
        if (OneFile(output, file))
            return file;
    return std::nullopt;
}

std::optional<QString> OutputProblem(const QString& path) {
    if (const auto why = Problem(path, platform::KindOfNode(path)))
        return SaveFailed(path, *why);
    return ProtectedProblem(path);
}

std::optional<QString> SaveFileWhole(const QString& path, const QByteArray& bytes) {
    if (const auto problem = ProtectedProblem(path))
        return problem;
    const platform::NodeKind kind = platform::KindOfNode(path);
    if (const auto why = Problem(path, kind))
        return SaveFailed(path, *why);
    // A terminal or a pipe takes the bytes as they come; replacing it with a
    // file would hide them from its reader (and, for a device, replace a
    // node of the system).
    if (kind == platform::NodeKind::Fifo || kind == platform::NodeKind::CharDevice) {
        if (const auto why = platform::WriteIntoNode(path, bytes))
            return SaveFailed(path, *why);
        return std::nullopt;
    }
    QSaveFile file(path);
    // Unbuffered: a write that does not fit on the disk fails here, where it
    // is checked. A buffered write would fail only inside commit's close,
    // which does not stop the rename, and an empty file would replace the old.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return SaveFailed(path, WhySaveFailed(path, 0, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString said = file.errorString();
        file.cancelWriting();
        return SaveFailed(path, WhySaveFailed(path, bytes.size(), said));
    }
    if (!file.commit())
        return SaveFailed(path, WhySaveFailed(path, bytes.size(), file.errorString()));
    return std::nullopt;
}

std::optional<QString> ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes) {
    if (path.isEmpty())
        return OpenFailed(path, QStringLiteral("не задано имя файла"));
    // Looked at before opening: opening a FIFO waits for a writer for ever.
    const QFileInfo info(path);
    if (!info.exists())
        return OpenFailed(path, QStringLiteral("файл не найден"));
    if (!info.isFile())
        return OpenFailed(path, NotAFileWords(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return OpenFailed(path, file.errorString());
    // One byte past the limit tells a longer file; a file that grows while
    // it is read is still read no further. Read in pieces: asking for the
    // whole limit at once allocates all of it, even for a short file. One
    // buffer serves every piece.
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray piece(kPiece, Qt::Uninitialized);
    bytes->clear();
    while (bytes->size() <= maxBytes) {
        const qint64 got = file.read(piece.data(), std::min(kPiece, maxBytes + 1 - bytes->size()));
        if (got <= 0)
            break;
        bytes->append(piece.constData(), got);
    }
    if (file.error() != QFileDevice::NoError)
        return OpenFailed(path, file.errorString());
    return std::nullopt;
}

bool SameFile(const QString& a, const QString& b) {
    return platform::SameFileOnDisk(a, b);
}

namespace {

// Where a path leads: the file's own canonical path when it exists, else
// its folder's followed by its name.
QString ResolvedPath(const QString& path) {
    const QFileInfo info(path);
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') +
                           info.fileName());
}

} // namespace

bool OneFile(const QString& a, const QString& b) {
    return SameFile(a, b) || ResolvedPath(a) == ResolvedPath(b);
}

} // namespace kavel
