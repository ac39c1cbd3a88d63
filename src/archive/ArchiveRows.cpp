/*
 * Writes and reads the archive's rows. An entry goes in with its search terms and optional first
 * note, a note can go in alone, and listings and whole entries are read back through one shared
 * column list. Writers come in two forms: the *Rows functions work inside a transaction the caller
 * holds, and WriteEntry and WriteNote wrap them in Begin, Commit and, on any error, Rollback.
 * Column lists are built for a given schema version, so an older archive read without upgrade gets
 * empty literals where it lacks columns, and EntryOfRow reads values by position in that same
 * order.
 */
#include "ArchiveRows.h"

#include "SearchTerms.h"

#include <QUuid>

namespace kavel::archive {

namespace {

// A null text or byte array would be bound as NULL; the columns want them
// empty instead.
QVariant Text(const QString& s) {
    // QLatin1String("") makes an empty but non-null QString, so the bound value is '' rather than
    // NULL; a non-null text, even an empty one, passes unchanged.
    return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s);
}
QVariant Bytes(const QByteArray& b) {
    // QByteArray("", 0) is empty yet non-null, so a zero-length blob is bound instead of NULL.
    return b.isNull() ? QVariant(QByteArray("", 0)) : QVariant(b);
}

// The one way a note goes into its table: an entry's first and every later one.
QSqlError InsertNote(QSqlQuery& q, const ArchiveNote& note) {
    // Bound in column order: note id, entry id, time as milliseconds since 1970, then the text
    // made non-null.
    return Run(
        q, QStringLiteral("INSERT INTO notes (id, entry_id, time_ms, text) VALUES (?, ?, ?, ?)"),
        {note.id, note.entryId, note.time.toMSecsSinceEpoch(), Text(note.text)});
}

} // namespace

// Qt::UTC keeps the result free of the local zone; for example, 0 reads as 1970-01-01 00:00 UTC.
QDateTime UtcFromMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QSqlError InsertSearchTerms(const QSqlDatabase& db, qint64 seq, const ArchiveEntry& entry) {
    QSqlQuery q(db);
    // Prepared once and run once a term with fresh bindings; the first failing term returns its
    // error, leaving the rows inserted before it to the enclosing transaction.
    if (!q.prepare(
            QStringLiteral("INSERT INTO search_terms (term, kind, entry_seq) VALUES (?, ?, ?)")))
        return q.lastError();
    // An entry with no terms (no project file, no image) inserts nothing and returns no error.
    for (const SearchTerm& t : EntrySearchTerms(entry)) {
        q.bindValue(0, t.term);
        q.bindValue(1, int(t.kind));
        q.bindValue(2, seq);
        if (!q.exec())
            return q.lastError();
    }
    return {};
}

QSqlError ReadEntry(const QSqlDatabase& db, const QString& id, std::optional<ArchiveEntry>* entry,
                    int version) {
    QSqlQuery q(db);
    QList<ArchiveEntry> found;
    // Looks up the exact id; a query error skips the read and is returned, and *entry is left
    // untouched when no row matches.
    QSqlError e =
        Run(q, QStringLiteral("SELECT %1 FROM entries e WHERE e.id = ?").arg(EntryColumns(version)),
            {id});
    if (!e.isValid())
        e = ReadEntries(q, true, &found, version);
    if (!e.isValid() && !found.isEmpty())
        *entry = found.front();
    return e;
}

QSqlError HasRow(const QSqlDatabase& db, const QString& table, const QString& id, bool* found) {
    QSqlQuery q(db);
    // The table name is pasted into the SQL text, since a placeholder cannot name a table; only
    // the id is bound.
    const QSqlError e = Run(q, QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(table), {id});
    if (e.isValid())
        return e;
    *found = q.next();
    return q.lastError();
}

QSqlError EntryDigestOf(const QSqlDatabase& db, const QString& id, bool* found, QString* digest) {
    QSqlQuery q(db);
    const QSqlError e = Run(q, QStringLiteral("SELECT digest FROM entries WHERE id = ?"), {id});
    if (e.isValid())
        return e;
    *found = q.next();
    // *digest is written only when the row was found; otherwise it keeps the caller's value.
    if (*found)
        *digest = q.value(0).toString();
    return q.lastError();
}

QSqlError WriteEntryRows(const QSqlDatabase& db, const ArchiveEntry& entry, bool* added,
                         bool knownNew) {
    *added = false;
    bool there = false;
    // With knownNew the lookup is skipped and there stays false; an id already present returns no
    // error, with *added still false.
    QSqlError e = knownNew ? QSqlError() : HasRow(db, QStringLiteral("entries"), entry.id, &there);
    if (e.isValid() || there)
        return e;
    QSqlQuery q(db);
    // Nullable texts and bytes go through Text and Bytes so none binds as NULL; a missing digest
    // is made from image and voice, while a given one is stored as given.
    e = Run(q,
            QStringLiteral("INSERT INTO entries (id, serial, time_ms, kind, image, voice, "
                           "project_file, program_version, computer, login, digest, "
                           "restored_from) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {entry.id, Text(entry.serial), entry.time.toMSecsSinceEpoch(),
             EntryKindWord(entry.kind), Bytes(entry.image), Bytes(entry.voice),
             Text(entry.projectFile), Text(entry.programVersion), Text(entry.computer),
             Text(entry.login),
             entry.digest.isEmpty() ? EntryDigest(entry.image, entry.voice) : entry.digest,
             Text(entry.restoredFrom)});
    if (e.isValid())
        return e;
    // The new row's seq is read back by its id and keys the entry's search terms.
    e = Run(q, QStringLiteral("SELECT seq FROM entries WHERE id = ?"), {entry.id});
    if (e.isValid())
        return e;
    // When the lookup yields no row, the query's last error is returned and *added stays false.
    if (!q.next())
        return q.lastError();
    e = InsertSearchTerms(db, q.value(0).toLongLong(), entry);
    if (e.isValid())
        return e;
    // The entry's note becomes a note row with a fresh brace-less UUID and the entry's own time;
    // an empty note adds no row.
    if (!entry.note.isEmpty()) {
        e = InsertNote(q, {QUuid::createUuid().toString(QUuid::WithoutBraces), entry.id, entry.time,
                           entry.note});
        if (e.isValid())
            return e;
    }
    *added = true;
    return {};
}

QSqlError WriteEntry(const QSqlDatabase& db, Backend backend, const ArchiveEntry& entry,
                     bool* added) {
    *added = false;
    // The existence check and the inserts run inside one transaction that takes the write lock at
    // its start.
    QSqlError e = Begin(db, backend);
    if (e.isValid())
        return e;
    bool rowAdded = false;
    e = WriteEntryRows(db, entry, &rowAdded);
    // An error from the rows or from Commit ends in Rollback, so no partial entry stays; *added is
    // set only after a successful commit.
    if (!e.isValid())
        e = Commit(db);
    if (e.isValid()) {
        Rollback(db);
        return e;
    }
    *added = rowAdded;
    return {};
}

QSqlError WriteNoteRows(const QSqlDatabase& db, const ArchiveNote& note, bool needEntry,
                        NoteWrite* outcome) {
    bool noteThere = false;
    // Without needEntry the entry counts as present and its lookup is skipped.
    bool entryThere = !needEntry;
    QSqlError e = HasRow(db, QStringLiteral("notes"), note.id, &noteThere);
    if (!e.isValid() && needEntry)
        e = HasRow(db, QStringLiteral("entries"), note.entryId, &entryThere);
    if (e.isValid())
        return e;
    *outcome =
        noteThere ? NoteWrite::AlreadyThere : (entryThere ? NoteWrite::Added : NoteWrite::NoEntry);
    // An existing note wins over a missing entry: AlreadyThere is reported even when the entry is
    // gone, and nothing is inserted unless the outcome is Added.
    if (*outcome != NoteWrite::Added)
        return {};
    QSqlQuery q(db);
    return InsertNote(q, note);
}

QSqlError WriteNote(const QSqlDatabase& db, Backend backend, const ArchiveNote& note,
                    bool needEntry, NoteWrite* outcome) {
    // *outcome is left unset when Begin fails, and after a failed Commit it may still say Added,
    // so the returned error must be checked before the outcome.
    QSqlError e = Begin(db, backend);
    if (e.isValid())
        return e;
    e = WriteNoteRows(db, note, needEntry, outcome);
    if (!e.isValid())
        e = Commit(db);
    if (e.isValid())
        Rollback(db);
    return e;
}

QString SummaryColumns(int version) {
    // Eleven columns in the order EntryOfRow reads by position. The note is the newest by time,
    // with ties going to the larger id, and length(e.image) gives the image size without fetching
    // the bytes.
    return QStringLiteral(
               "e.id, e.serial, e.time_ms, e.kind, e.project_file, e.program_version, "
               "e.computer, e.login, (SELECT n.text FROM notes n WHERE n.entry_id = e.id "
               "ORDER BY n.time_ms DESC, n.id DESC LIMIT 1), length(e.image), %1")
        .arg(version >= kDigestVersion ? QStringLiteral("e.restored_from") : QStringLiteral("''"));
}

QString EntryColumns(int version) {
    // Appends image, voice and digest at positions 11 to 13; before digests the last one is an
    // empty literal.
    return SummaryColumns(version) +
           QStringLiteral(", e.image, e.voice, %1")
               .arg(version >= kDigestVersion ? QStringLiteral("e.digest") : QStringLiteral("''"));
}

ArchiveEntry EntryOfRow(const QSqlQuery& q, bool withBytes, int version) {
    ArchiveEntry e;
    e.id = q.value(0).toString();
    e.serial = q.value(1).toString();
    e.time = UtcFromMs(q.value(2).toLongLong());
    e.kind = EntryKindFromWord(q.value(3).toString());
    e.projectFile = q.value(4).toString();
    e.programVersion = q.value(5).toString();
    e.computer = q.value(6).toString();
    e.login = q.value(7).toString();
    e.note = q.value(8).toString();
    // imageSize comes from length(e.image), so it is filled even when the bytes are not read.
    e.imageSize = q.value(9).toLongLong();
    e.restoredFrom = q.value(10).toString();
    // Positions 11 to 13 exist only in EntryColumns, so withBytes must match the columns the query
    // selected.
    if (withBytes) {
        e.image = q.value(11).toByteArray();
        e.voice = q.value(12).toByteArray();
        e.digest = q.value(13).toString();
        // As the upgrade to digests would have it.
        if (version < kDigestVersion && ImageBytesProblem(e.kind, e.image, e.voice).isEmpty())
            e.digest = EntryDigest(e.image, e.voice);
        // Damage is judged only when the bytes are read, after the digest has been filled in
        // above.
        e.damage = EntryDamage(e);
    }
    return e;
}

QSqlError ReadEntries(QSqlQuery& q, bool withBytes, QList<ArchiveEntry>* out, int version) {
    // Rows are appended to *out, which is not cleared first; the loop ends at the last row or at
    // an error, which lastError then returns.
    while (q.next())
        out->append(EntryOfRow(q, withBytes, version));
    return q.lastError();
}

} // namespace kavel::archive
