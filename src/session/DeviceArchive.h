#pragma once
// The archive as the device operations feed it: every configuration read
// from a controller or written to it becomes an entry, by the controller's
// serial, in the archive the front end chose (Archive.h). Operations are
// given a recorder (null: nothing is archived) and use it on the thread
// that talks to the controller; the archive is opened there, on first use.
//
//   DeviceArchive archive({location});
//   archive.SetSerial(link.serial);
//   WriteProject(exchange, host, image, voice, &check, &archive);
//
// An archive that does not open or does not take an entry never changes how
// the operation ends: the reason goes to the host as a warning naming the
// archive, and an entry left in the outbox of an unreachable server is said
// in the log.

#include "archive/ArchiveEntry.h"
#include "files/VoiceTable.h"
#include "image/ConfigImage.h"
#include "link/Host.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kavel {

class Archive;

struct DeviceArchiveOptions {
    QString location; // a SQLite file's path or a postgresql:// text (ArchiveLocation.h)
    // The controller's configuration is read and archived before anything
    // is written to it (a project, a restore, a firmware update).
    bool backupBeforeWrite = true;
    QString outboxPath;               // empty: the archive's own (Archive::OutboxPath)
    std::function<QDateTime()> clock; // the entries' time; the system clock when empty
    // Told, on the thread that records, how each entry fared: empty once it
    // is kept, else why it is not (yet) in the archive. A front end shows
    // it where the installer looks (the window's status bar).
    std::function<void(const QString& trouble)> report;
    // What ends a wait on the archive's server at once (ArchiveOptions).
    std::function<bool()> cancelled;
};

class DeviceArchive {
public:
    explicit DeviceArchive(DeviceArchiveOptions options);
    ~DeviceArchive();
    DeviceArchive(const DeviceArchive&) = delete;
    DeviceArchive& operator=(const DeviceArchive&) = delete;

    // The controller the next entries are about (the link's serial), and the
    // project file they go with, when the front end has one (its name).
    void SetSerial(const QString& serial) { serial_ = serial; }
    void SetProjectFile(const QString& name) { projectFile_ = name; }
    const QString& ProjectFile() const { return projectFile_; }
    bool BackupBeforeWrite() const { return options_.backupBeforeWrite; }

    // Keeps one entry: the bytes as they travelled (WireImageBytes ...),
    // in the archive or, when it cannot take it, in its outbox; a log line
    // names it. The entry's id, or empty when it was kept nowhere (said
    // why). A restore names the entry it put back.
    QString Record(Host& host, EntryKind kind, const QByteArray& image, const QByteArray& voice,
                   const QString& restoredFrom = {});
    // The same for a configuration read from the controller.
    QString RecordRead(Host& host, EntryKind kind, const ConfigImage& image,
                       const VoiceTableBlock& voice);
    // The same for one written: the bytes as they were sent, each block
    // closed by its transfer checksum.
    QString RecordWritten(Host& host, EntryKind kind, const ConfigImage& image,
                          const VoiceTableBlock& voice, const QString& restoredFrom = {});

    // How messages name the archive (never with a password).
    QString Name() const;
    // Entries of this recorder that wait in the outbox, and why the last one
    // does: a front end says so once, at its end.
    int QueuedCount() const { return queued_; }
    const QString& QueueReason() const { return queueReason_; }

private:
    Archive* Open(Host& host);
    void Report(const QString& trouble) const;

    DeviceArchiveOptions options_;
    QString serial_;
    QString projectFile_;
    std::unique_ptr<Archive> archive_;
    int queued_ = 0;
    QString queueReason_;
};

// The image and voice block bytes as a write sends them: those of the
// configuration, the last one of each replaced by its transfer checksum.
QByteArray SentImageBytes(const ConfigImage& image);
QByteArray SentVoiceBytes(const VoiceTableBlock& voice);

// Why an archived entry must not be written to a controller (it holds no
// configuration, or its bytes cannot be vouched for), or nothing.
std::optional<QString> RestoreProblem(const ArchiveEntry& entry);

// An archived entry's bytes as an image and a voice table to write back
// (bytes that never travel stay zero).
ConfigImage ImageFromEntry(const QByteArray& bytes);
VoiceTableBlock VoiceFromEntry(const QByteArray& bytes);

} // namespace kavel
