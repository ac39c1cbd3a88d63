#pragma once
// The archive of configurations: every image and voice table that passed
// between the PC and a controller, kept by the controller's serial number,
// to be found, compared and put back. Entries are appended, never changed;
// notes are appended beside them.
//
// A SQLite file by default, or a PostgreSQL database a team shares (the
// same tables and the same code; ArchiveLocation.h says how each is named).
// When the server cannot be reached, an entry waits in a local SQLite outbox
// and SendPending sends it later, once.
//
// Threads: an Archive belongs to the thread that opened it and is used there
// alone (its Qt SQL connection may not be shared); another thread opens its
// own Archive on the same location.
//
// Nothing here throws: every call returns the reason of a failure, in
// Russian, naming the archive; an archive that fails never undoes the
// operation whose result it was keeping.

#include "ArchiveEntry.h"
#include "ArchiveLocation.h"
#include "ArchiveSql.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kavel {

struct ArchiveOptions {
    QString location; // a SQLite file's path or a postgresql:// connection text
    // Where entries wait for an unreachable server; empty: DefaultOutboxPath().
    QString outboxPath;
    // How long a write waits for another program's lock on a SQLite file.
    int busyTimeoutMs = 5000;
    // The time of entries and notes given none (UTC); the system clock when empty.
    std::function<QDateTime()> clock;
};

// A value, or the reason there is none.
template <typename T> struct ArchiveResult {
    T value{};
    QString error;
    bool ok() const { return error.isEmpty(); }
};

enum class AppendStatus {
    Stored, // in the archive
    Queued, // in the outbox, for SendPending
    Failed, // in neither; error says why
};

struct AppendResult {
    AppendStatus status = AppendStatus::Failed;
    QString id;
    QString message; // why it was queued or failed
};

struct MergeCounts {
    int entries = 0; // copied; those already there are not counted
    int notes = 0;
};

class Archive {
public:
    // Opens (creating it when needed) and brings the schema up to date. A
    // PostgreSQL archive whose server cannot be reached opens all the same,
    // with *warning set: its entries go to the outbox until it can.
    static std::unique_ptr<Archive> Open(const ArchiveOptions& options, QString* error,
                                         QString* warning = nullptr);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Writes the entry, giving it an id and the time when it has none.
    AppendResult Append(ArchiveEntry entry);
    // Adds a note to an entry; it becomes the entry's note.
    std::optional<QString> AddNote(const QString& entryId, const QString& text);

    // Newest first, without image and voice bytes; limit < 0 for all.
    ArchiveResult<QList<ArchiveEntry>> ListSerial(const QString& serial, int limit = -1,
                                                  int offset = 0);
    ArchiveResult<QList<ArchiveEntry>> ListAll(int limit = -1, int offset = 0);
    ArchiveResult<int> CountSerial(const QString& serial);
    // Entries found by a text: a day ("2024-05-31" or "31.05.2024", this
    // computer's local day), else a serial, a telephone number, the start of
    // an input's, key's or fob's name, or the start of a project file's name.
    ArchiveResult<QList<ArchiveEntry>> Search(const QString& text, int limit = -1, int offset = 0);
    // The whole entry, bytes included; nullopt value when there is none.
    ArchiveResult<std::optional<ArchiveEntry>> Get(const QString& id);
    // Every note of an entry, oldest first.
    ArchiveResult<QList<ArchiveNote>> Notes(const QString& entryId);

    // Copies every entry and note of source that this archive lacks.
    ArchiveResult<MergeCounts> MergeFrom(Archive& source);
    // Writes this archive into a new SQLite file (an existing one is replaced
    // only once the new one is whole).
    std::optional<QString> ExportTo(const QString& path);

    // Sends the outbox to the server: each entry and note once, by id.
    ArchiveResult<MergeCounts> SendPending();
    // Entries and notes waiting in the outbox.
    ArchiveResult<int> PendingCount();

    QString Name() const { return name_; }
    archive::Backend Backend() const { return backend_; }

private:
    Archive(const ArchiveLocation& location, const ArchiveOptions& options);
    static std::unique_ptr<Archive> OpenAt(const ArchiveLocation& location,
                                           const ArchiveOptions& options, QString* error,
                                           QString* warning);
    QSqlDatabase Db() const;
    std::optional<QString> Connect();
    void Disconnect();
    QString Reason(const QSqlError& error) const;
    QString Failure(const QString& what, const QSqlError& error) const;
    std::optional<QString> Ready();
    QDateTime Now() const;
    ArchiveResult<QList<ArchiveEntry>> Select(const QString& where, const QVariantList& values,
                                              int limit, int offset);
    AppendResult Queue(const ArchiveEntry& entry, const QString& why);
    std::optional<QString> QueueNote(const ArchiveNote& note, const QString& why);
    Archive* Outbox(QString* error);
    QString OutboxPath() const;

    ArchiveLocation location_;
    ArchiveOptions options_;
    archive::Backend backend_;
    QString name_;
    QString connection_;
    bool ready_ = false;              // connected, and the schema is current
    std::unique_ptr<Archive> outbox_; // opened when first needed
};

} // namespace kavel
