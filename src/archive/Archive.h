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
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kavel {

struct ArchiveOptions {
    QString location; // a SQLite file's path or a postgresql:// connection text
    // Where entries wait while the archive cannot take them; empty:
    // DefaultOutboxPath(Destination()).
    QString outboxPath;
    // How long a write waits for another program's lock on a SQLite file.
    int busyTimeoutMs = 5000;
    // The time of entries and notes given none (UTC); the system clock when empty.
    std::function<QDateTime()> clock;
    // Read as it is: a SQLite file opened read-only, never created, changed
    // or upgraded, and refused unless it is an archive of this program (a
    // source to merge from).
    bool readOnly = false;
    // An archive that cannot be opened opens all the same, with *warning
    // set, and its entries wait in its outbox (a device operation's record,
    // which must be kept somewhere). A PostgreSQL archive always does so.
    bool queueWhenUnavailable = false;
    // After a server did not answer, every archive of the process takes it
    // as out of reach for this long without asking again (their entries go
    // to the outbox at once); SendPending asks at once.
    int unreachableRetryMs = 30000;
    // An outbox: it holds notes on entries kept elsewhere, so its notes are
    // not bound to its own entries.
    bool isOutbox = false;
    // The longest one call waits on a server, whatever the server does (a
    // stopped server keeps its connections open and silent); and what ends
    // the wait at once (the installer's Ctrl+C). An entry whose write was
    // ended so waits in the outbox.
    int serverWaitMs = 20000;
    std::function<bool()> cancelled;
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
    // Entries not taken: an id the target holds with other contents, an id
    // that is not one, bytes that cannot be vouched for.
    QStringList conflicting;
    QStringList malformed;
    QStringList damaged;
    bool cancelled = false; // stopped between two batches, as asked
};

// What a long copy (merge, export) asks and tells between its batches.
struct CopyControl {
    std::function<bool()> cancelled;                         // true: stop before the next batch
    std::function<void(qint64 done, qint64 total)> progress; // entries and notes
};

// The files of the archive a location text names, which no output may
// replace: a SQLite file and its journal and write-ahead log; none for a
// server.
QStringList ArchiveFilesOf(const QString& locationText);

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
    // A listing entry by entry as it is read, so that memory stays flat
    // however many there are: one controller's (serial not empty), those a
    // search finds (search not null), else all; newest first, at most limit
    // (< 0: all). sink returns false to stop. The reason when it failed.
    using EntrySink = std::function<bool(const ArchiveEntry&)>;
    std::optional<QString> WalkListing(const QString& serial, const QString& search, int limit,
                                       const EntrySink& sink);
    // The whole entry, bytes included, its damage told; nullopt value when
    // there is none.
    ArchiveResult<std::optional<ArchiveEntry>> Get(const QString& id);
    // The ids that start with prefix (letter case aside), through the id's
    // index: at most limit of them, so a caller asking for two learns
    // whether one is unique.
    ArchiveResult<QStringList> IdsStartingWith(const QString& prefix, int limit);
    // The controller a project file's configuration was read from or
    // written to, as the archive knows it: the serial of the newest entry
    // of that file's name whose image holds the same settings; empty when
    // none does.
    ArchiveResult<QString> SerialOfProject(const QString& fileName, const QByteArray& image);
    // Every note of an entry, oldest first.
    ArchiveResult<QList<ArchiveNote>> Notes(const QString& entryId);

    // Copies every entry and note of source that this archive lacks; those
    // it cannot take are counted by why (MergeCounts).
    ArchiveResult<MergeCounts> MergeFrom(Archive& source, const CopyControl& control = {});
    // Writes this archive into a new SQLite file (an existing one is replaced
    // only once the new one is whole; a pipe or a device is written into, a
    // link written through). A stop leaves nothing behind.
    ArchiveResult<MergeCounts> ExportTo(const QString& path, const CopyControl& control = {});

    // Sends the outbox to the server: each entry and note once, by id.
    ArchiveResult<MergeCounts> SendPending();
    // Entries and notes waiting in the outbox.
    ArchiveResult<int> PendingCount();
    // Where the entries wait that cannot reach this archive.
    QString OutboxPath() const;
    // What an outbox names as the archive its entries wait for.
    QString Destination() const;

    QString Name() const { return name_; }
    // For an archive that is a file: its path (else empty).
    QString FilePath() const;
    archive::Backend Backend() const { return backend_; }

private:
    Archive(const ArchiveLocation& location, const ArchiveOptions& options);
    static std::unique_ptr<Archive> OpenAt(const ArchiveLocation& location,
                                           const ArchiveOptions& options, QString* error,
                                           QString* warning);
    QSqlDatabase Db() const;
    std::optional<QString> Connect();
    std::optional<QString> ConnectReadOnly();
    void Disconnect();
    QString Reason(const QSqlError& error) const;
    QString Failure(const QString& what, const QSqlError& error) const;
    // Connected, or why not; a server that failed lately is not asked again
    // unless askAgain.
    std::optional<QString> Ready(bool askAgain = false);
    QDateTime Now() const;
    ArchiveResult<QList<ArchiveEntry>> Select(const QString& where, const QVariantList& values,
                                              int limit, int offset);
    std::optional<QString> Walk(const QString& where, const QVariantList& values, int limit,
                                int offset, const EntrySink& sink);
    // The condition on entries e that a search text names; empty when it
    // names none.
    std::optional<QString> SearchCondition(const QString& text, int limit, QString* where,
                                           QVariantList* values);
    AppendResult Queue(const ArchiveEntry& entry, const QString& why);
    std::optional<QString> QueueNote(const ArchiveNote& note, const QString& why);
    bool Queues() const;
    Archive* Outbox(QString* error);
    std::optional<QString> OutboxDestinationProblem(Archive& outbox);

    class ServerWatch;
    // A watch over the next wait on the server (none for a file).
    std::unique_ptr<ServerWatch> Watch();
    // The same for a statement that may rightly take long on a file too (a
    // whole copy): it is ended only by the installer's stop.
    std::unique_ptr<ServerWatch> WatchLongStatement();
    // This SQLite archive copied whole into a new file (an export); what a
    // copy did not take is named in counts. The reason when it failed.
    QString CopyFileTo(const QString& part, const CopyControl& control, MergeCounts* counts);
    // Why the watch ended the wait, the connection then dropped and the
    // server taken as out of reach; nothing when it did not.
    std::optional<QString> CutOff(const ServerWatch* watch);

    ArchiveLocation location_;
    ArchiveOptions options_;
    archive::Backend backend_;
    QString name_;
    QString connection_;
    bool ready_ = false;                    // connected, and the schema is current
    int version_ = archive::kSchemaVersion; // of the database (older only when read-only)
    std::unique_ptr<Archive> outbox_;       // opened when first needed
};

} // namespace kavel
