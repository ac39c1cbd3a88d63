#include "LocalFile.h"

#include "common/Platform.h"
#include "image/Encoding.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace kavel {

namespace {

QString SaveFailed(const QString& path, const QString& why) {
    return QStringLiteral("Не удалось сохранить файл %1: %2").arg(QuoteInput(path), why);
}

QString OpenFailed(const QString& path, const QString& why) {
    return QStringLiteral("Не удалось открыть файл %1: %2").arg(QuoteInput(path), why);
}

} // namespace

std::optional<QString> SaveFileWhole(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty())
        return SaveFailed(path, QStringLiteral("не задано имя файла"));
    QSaveFile file(path);
    // Unbuffered: a write that does not fit on the disk fails here, where it
    // is checked. A buffered write would fail only inside commit's close,
    // which does not stop the rename, and an empty file would replace the old.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return SaveFailed(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return SaveFailed(path, why);
    }
    if (!file.commit())
        return SaveFailed(path, file.errorString());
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
        return OpenFailed(path, QStringLiteral("это не обычный файл"));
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

} // namespace kavel
