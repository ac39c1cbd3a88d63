// Copying between archives: merging one into another, exporting to a new
// file, and sending the outbox to the server. All of them go entry by entry
// and note by note, by id, so a copy cut off midway and started again takes
// nothing twice.
#include "Archive.h"
#include "ArchiveRows.h"

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <exception>
#include <filesystem>
#include <system_error>

namespace kavel {

using archive::Backend;

namespace {

// Which side a copy failed on, so the message names that archive.
struct CopyFailure {
    QSqlError error;
    bool onSource = false;
    bool failed() const { return error.isValid(); }
};

CopyFailure OnSource(const QSqlError& e) {
    return {e, true};
}
CopyFailure OnTarget(const QSqlError& e) {
    return {e, false};
}

QSqlError ReadIds(const QSqlDatabase& db, QStringList* ids) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QSqlError e = archive::Run(q, QStringLiteral("SELECT id FROM entries ORDER BY seq"), {});
    while (!e.isValid() && q.next())
        ids->append(q.value(0).toString());
    return e.isValid() ? e : q.lastError();
}

QSqlError ReadNotes(const QSqlDatabase& db, QList<ArchiveNote>* notes) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QSqlError e = archive::Run(
        q, QStringLiteral("SELECT id, entry_id, time_ms, text FROM notes ORDER BY time_ms, id"),
        {});
    while (!e.isValid() && q.next())
        notes->append(ArchiveNote{q.value(0).toString(), q.value(1).toString(),
                                  archive::UtcFromMs(q.value(2).toLongLong()),
                                  q.value(3).toString()});
    return e.isValid() ? e : q.lastError();
}

// Takes a sent entry out of the outbox; its notes go their own way.
QSqlError DropEntry(const QSqlDatabase& db, const QString& id) {
    QSqlError e = archive::Begin(db, Backend::Sqlite);
    QSqlQuery q(db);
    if (!e.isValid())
        e = archive::Run(q,
                         QStringLiteral("DELETE FROM search_terms WHERE entry_seq IN "
                                        "(SELECT seq FROM entries WHERE id = ?)"),
                         {id});
    if (!e.isValid())
        e = archive::Run(q, QStringLiteral("DELETE FROM entries WHERE id = ?"), {id});
    if (!e.isValid())
        e = archive::Commit(db);
    if (e.isValid())
        archive::Rollback(db);
    return e;
}

QSqlError DropNote(const QSqlDatabase& db, const QString& id) {
    QSqlQuery q(db);
    return archive::Run(q, QStringLiteral("DELETE FROM notes WHERE id = ?"), {id});
}

// Every entry, then every note, of from that to lacks. With drain, what to
// holds afterwards leaves from (a SQLite outbox).
CopyFailure CopyAll(const QSqlDatabase& from, const QSqlDatabase& to, Backend toBackend, bool drain,
                    MergeCounts* counts) {
    QStringList ids;
    if (const QSqlError e = ReadIds(from, &ids); e.isValid())
        return OnSource(e);
    for (const QString& id : ids) {
        bool there = false;
        if (const QSqlError e = archive::HasRow(to, QStringLiteral("entries"), id, &there);
            e.isValid())
            return OnTarget(e);
        if (!there) {
            std::optional<ArchiveEntry> entry;
            if (const QSqlError e = archive::ReadEntry(from, id, &entry); e.isValid())
                return OnSource(e);
            if (entry) {
                // The notes travel by themselves, each with its own id.
                entry->note.clear();
                bool added = false;
                if (const QSqlError e = archive::WriteEntry(to, toBackend, *entry, &added);
                    e.isValid())
                    return OnTarget(e);
                counts->entries += added ? 1 : 0;
            }
        }
        if (drain)
            if (const QSqlError e = DropEntry(from, id); e.isValid())
                return OnSource(e);
    }
    QList<ArchiveNote> notes;
    if (const QSqlError e = ReadNotes(from, &notes); e.isValid())
        return OnSource(e);
    for (const ArchiveNote& note : notes) {
        archive::NoteWrite outcome;
        if (const QSqlError e = archive::WriteNote(to, toBackend, note, true, &outcome);
            e.isValid())
            return OnTarget(e);
        counts->notes += outcome == archive::NoteWrite::Added ? 1 : 0;
        // A note on an entry the target does not hold waits for it.
        if (drain && outcome != archive::NoteWrite::NoEntry)
            if (const QSqlError e = DropNote(from, note.id); e.isValid())
                return OnSource(e);
    }
    return {};
}

std::filesystem::path FsPath(const QString& path) {
    return std::filesystem::path(reinterpret_cast<const char16_t*>(path.utf16()));
}

} // namespace

ArchiveResult<MergeCounts> Archive::MergeFrom(Archive& source) {
    ArchiveResult<MergeCounts> r;
    try {
        if (const std::optional<QString> problem = Ready()) {
            r.error = *problem;
            return r;
        }
        if (const std::optional<QString> problem = source.Ready()) {
            r.error = *problem;
            return r;
        }
        const CopyFailure f = CopyAll(source.Db(), Db(), backend_, false, &r.value);
        if (f.failed())
            r.error = f.onSource
                          ? source.Failure(QStringLiteral("Архив %1 не прочитан"), f.error)
                          : Failure(QStringLiteral("Запись в архив %1 не сохранена"), f.error);
    } catch (const std::exception& e) {
        r.error = QStringLiteral("Внутренняя ошибка архива: %1").arg(e.what());
    }
    return r;
}

std::optional<QString> Archive::ExportTo(const QString& path) {
    const QString failed = QStringLiteral("Архив не выгружен в %1: %2");
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    // Made whole beside the file it is to become, then put in its place.
    const QString part = info.absoluteDir().filePath(
        QStringLiteral(".%1.%2.part")
            .arg(info.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    try {
        {
            ArchiveOptions options = options_;
            options.location = part;
            QString error;
            std::unique_ptr<Archive> target =
                OpenAt(SqliteLocation{part}, options, &error, nullptr);
            if (target) {
                const ArchiveResult<MergeCounts> merged = target->MergeFrom(*this);
                error = merged.error;
            }
            if (!error.isEmpty()) {
                target.reset();
                QFile::remove(part);
                return failed.arg(shown, error);
            }
        }
        std::error_code ec;
        std::filesystem::rename(FsPath(part), FsPath(path), ec);
        if (ec) {
            QFile::remove(part);
            return failed.arg(shown, QString::fromLocal8Bit(ec.message().c_str()));
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        QFile::remove(part);
        return failed.arg(shown, QString::fromLocal8Bit(e.what()));
    }
}

ArchiveResult<MergeCounts> Archive::SendPending() {
    ArchiveResult<MergeCounts> r;
    try {
        if (backend_ != Backend::Postgres || (!outbox_ && !QFileInfo::exists(OutboxPath())))
            return r;
        if (const std::optional<QString> problem = Ready()) {
            r.error = *problem;
            return r;
        }
        Archive* outbox = Outbox(&r.error);
        if (!outbox)
            return r;
        const CopyFailure f = CopyAll(outbox->Db(), Db(), backend_, true, &r.value);
        if (f.failed() && f.onSource) {
            r.error = outbox->Failure(QStringLiteral("Очередь %1 не прочитана"), f.error);
        } else if (f.failed()) {
            Disconnect(); // the next call connects anew
            r.error = Failure(QStringLiteral("Очередь не отправлена в архив %1"), f.error);
        }
    } catch (const std::exception& e) {
        r.error = QStringLiteral("Внутренняя ошибка архива: %1").arg(e.what());
    }
    return r;
}

ArchiveResult<int> Archive::PendingCount() {
    ArchiveResult<int> r;
    if (backend_ != Backend::Postgres || (!outbox_ && !QFileInfo::exists(OutboxPath())))
        return r;
    Archive* outbox = Outbox(&r.error);
    if (!outbox)
        return r;
    QSqlQuery q(outbox->Db());
    const QSqlError e = archive::Run(
        q, QStringLiteral("SELECT (SELECT count(*) FROM entries) + (SELECT count(*) FROM notes)"),
        {});
    if (!e.isValid() && q.next())
        r.value = q.value(0).toInt();
    else
        r.error = outbox->Failure(QStringLiteral("Очередь %1 не прочитана"),
                                  e.isValid() ? e : q.lastError());
    return r;
}

} // namespace kavel
