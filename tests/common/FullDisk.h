#pragma once
// A small file system that is full: a tmpfs mounted for the test and filled
// up, so that saves meet the "no space left" a stick or a disk gives. Needs
// the right to mount (root, as in CI); tests skip without it, and on Windows.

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
    FullDisk() {
#ifndef _WIN32
        if (!dir_.isValid())
            return;
        mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                           "size=64k") == 0;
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

} // namespace kavel::test
