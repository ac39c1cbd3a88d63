#pragma once
// Rows of the archive's tables, written and read the same way by Append, by
// merging two archives and by sending the outbox to the server.

#include "ArchiveEntry.h"
#include "ArchiveSql.h"

#include <QList>

#include <optional>

namespace kavel::archive {

// The search terms of the entry numbered seq in this database.
QSqlError InsertSearchTerms(const QSqlDatabase& db, qint64 seq, const ArchiveEntry& entry);

// The entry, its search terms and its note (when it has one) in one
// transaction, with its digest (made from its bytes when it has none: a
// digest given is one checked against them). An entry whose id is there
// already is left as it is, and *added says false.
QSqlError WriteEntry(const QSqlDatabase& db, Backend backend, const ArchiveEntry& entry,
                     bool* added);
// The same inside a transaction the caller holds (a batch of a copy);
// knownNew: the caller looked, no entry has its id.
QSqlError WriteEntryRows(const QSqlDatabase& db, const ArchiveEntry& entry, bool* added,
                         bool knownNew = false);
// Whether an entry with this id is there, and its digest when it is.
QSqlError EntryDigestOf(const QSqlDatabase& db, const QString& id, bool* found, QString* digest);
// A note, unless one with its id is there, or (needEntry) its entry is not:
// an outbox takes notes on entries the server holds.
enum class NoteWrite { Added, AlreadyThere, NoEntry };
QSqlError WriteNote(const QSqlDatabase& db, Backend backend, const ArchiveNote& note,
                    bool needEntry, NoteWrite* outcome);
// The same inside a transaction the caller holds.
QSqlError WriteNoteRows(const QSqlDatabase& db, const ArchiveNote& note, bool needEntry,
                        NoteWrite* outcome);

// The columns of a listing (no bytes) and of a whole entry, for
// "SELECT <columns> FROM entries e ...", in a database of this schema
// version (an archive read as it is, never upgraded, may be older).
QString SummaryColumns(int version = kSchemaVersion);
QString EntryColumns(int version = kSchemaVersion);
// The entry of the row a query over those columns stands on.
ArchiveEntry EntryOfRow(const QSqlQuery& query, bool withBytes, int version = kSchemaVersion);
// Reads every row of a query over those columns. With the bytes, each
// entry's damage is told (EntryDamage); an entry of a schema before digests
// is given one when its bytes pass the image's own checks, as an upgrade does.
QSqlError ReadEntries(QSqlQuery& query, bool withBytes, QList<ArchiveEntry>* out,
                      int version = kSchemaVersion);
// The whole entry of this id, bytes and newest note included; nothing when
// there is none.
QSqlError ReadEntry(const QSqlDatabase& db, const QString& id, std::optional<ArchiveEntry>* entry,
                    int version = kSchemaVersion);

// A stored time (milliseconds since 1970, UTC) as a time in UTC.
QDateTime UtcFromMs(qint64 ms);

// Whether an entry or a note with this id is there.
QSqlError HasRow(const QSqlDatabase& db, const QString& table, const QString& id, bool* found);

} // namespace kavel::archive
