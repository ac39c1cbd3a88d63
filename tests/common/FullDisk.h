#pragma once
// File systems mounted for a test: a small one that is full, so that saves
// meet the "no space left" a stick or a disk gives, and a read-only one over
// a folder. Both need the right to mount (root, as in CI); tests skip
// without it, and on Windows.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#ifndef _WIN32
#include <sys/mount.h>
#endif

namespace kavel::test {

class FullDisk {
public:
    // Room for kib KiB before it is filled: enough for what a test puts
    // there first.
    explicit FullDisk(int kib = 64) {
#ifndef _WIN32
        if (!dir_.isValid())
            return;
        const QByteArray size = "size=" + QByteArray::number(kib) + 'k';
        mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                           size.constData()) == 0;
#else
        Q_UNUSED(kib);
#endif
    }
    ~FullDisk() {
#ifndef _WIN32
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
#endif
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Mounted() const {
        return mounted_;
    }
    QString Path(const QString& name) const {
        return dir_.filePath(name);
    }

    // Puts a file there while there is room.
    bool Put(const QString& name, const QByteArray& bytes) {
        QFile f(Path(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
    }

    // Takes every byte that is left.
    void Fill() {
        QFile filler(Path(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(1024, 'f');
        while (filler.write(block) > 0) {
        }
        const QByteArray byte(1, 'f');
        while (filler.write(byte) > 0) {
        }
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

// A folder no one may write into, root included: an empty file system
// mounted read-only over it for the test's length (file permissions do not
// bind root). Needs the right to mount; Mounted() says whether it took.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : path_(QFile::encodeName(folder)) {
#ifndef _WIN32
        mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", MS_RDONLY, "size=16k") == 0;
#endif
    }
    ~ReadOnlyFolder() {
#ifndef _WIN32
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
#endif
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool Mounted() const {
        return mounted_;
    }

private:
    QByteArray path_;
    bool mounted_ = false;
};

} // namespace kavel::test
