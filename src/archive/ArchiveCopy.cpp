// Copying between archives: merging one into another, exporting to a new
// file, and sending the outbox to where its entries belong. All of them go
// by id, a batch of entries in one transaction, so a copy cut off midway
// (or stopped between batches) and started again takes nothing twice.
#include "Archive.h"
#include "ArchiveRows.h"
#include "ServerWatch.h"

#include "common/Platform.h"

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <exception>
#include <filesystem>
#include <system_error>

namespace kavel {

using archive::Backend;

namespace {

// Entries (about 2 KB each) and notes copied in one transaction: large
// enough that the disk's sync is paid seldom, small enough that a batch's
// rows sit in memory at once and a stop is heard soon.
constexpr int kCopyBatch = 1000;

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

struct Side {
    QSqlDatabase db;
    Backend backend;
    int version;
};

// The next entries after the id afterId, in id order, bytes included.
QSqlError ReadEntryBatch(const Side& from, const QString& afterId, QList<ArchiveEntry>* batch) {
    QSqlQuery q(from.db);
    q.setForwardOnly(true);
    const QString order =
        from.backend == Backend::Postgres ? QStringLiteral("e.id COLLATE \"C\"") : "e.id";
    const QSqlError e =
        archive::Run(q,
                     QStringLiteral("SELECT %1 FROM entries e WHERE %2 > ? ORDER BY %2 LIMIT %3")
                         .arg(archive::EntryColumns(from.version), order)
                         .arg(kCopyBatch),
                     {afterId});
    if (e.isValid())
        return e;
    return archive::ReadEntries(q, true, batch, from.version);
}

QSqlError ReadNoteBatch(const Side& from, const QString& afterId, QList<ArchiveNote>* batch) {
    QSqlQuery q(from.db);
    q.setForwardOnly(true);
    const QString order =
        from.backend == Backend::Postgres ? QStringLiteral("id COLLATE \"C\"") : "id";
    const QSqlError e = archive::Run(
        q,
        QStringLiteral("SELECT id, entry_id, time_ms, text FROM notes WHERE %1 > ? ORDER BY %1 "
                       "LIMIT %2")
            .arg(order)
            .arg(kCopyBatch),
        {afterId});
    while (!e.isValid() && q.next())
        batch->append(ArchiveNote{q.value(0).toString(), q.value(1).toString(),
                                  archive::UtcFromMs(q.value(2).toLongLong()),
                                  q.value(3).toString()});
    return e.isValid() ? e : q.lastError();
}

QSqlError CountRows(const Side& side, qint64* count) {
    QSqlQuery q(side.db);
    const QSqlError e = archive::Run(
        q, QStringLiteral("SELECT (SELECT count(*) FROM entries) + (SELECT count(*) FROM notes)"),
        {});
    if (e.isValid())
        return e;
    *count = q.next() ? q.value(0).toLongLong() : 0;
    return q.lastError();
}

// Runs body inside one transaction of db.
template <typename Body> QSqlError InTransaction(const Side& side, Body body) {
    QSqlError e = archive::Begin(side.db, side.backend);
    if (e.isValid())
        return e;
    e = body();
    if (!e.isValid())
        e = archive::Commit(side.db);
    if (e.isValid())
        archive::Rollback(side.db);
    return e;
}

QSqlError DropRows(const Side& side, const QString& table, const QStringList& ids) {
    return InTransaction(side, [&]() -> QSqlError {
        QSqlQuery q(side.db);
        for (const QString& id : ids) {
            QSqlError e;
            if (table == QLatin1String("entries"))
                e = archive::Run(q,
                                 QStringLiteral("DELETE FROM search_terms WHERE entry_seq IN "
                                                "(SELECT seq FROM entries WHERE id = ?)"),
                                 {id});
            if (!e.isValid())
                e = archive::Run(q, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {id});
            if (e.isValid())
                return e;
        }
        return {};
    });
}

// Every entry, then every note, of from that to lacks. With drain, what to
// holds afterwards leaves from (a SQLite outbox).
CopyFailure CopyAll(const Side& from, const Side& to, bool drain, const CopyControl& control,
                    MergeCounts* counts) {
    qint64 total = 0;
    qint64 done = 0;
    if (control.progress)
        if (const QSqlError e = CountRows(from, &total); e.isValid())
            return OnSource(e);
    auto stopped = [&] {
        counts->cancelled = control.cancelled && control.cancelled();
        return counts->cancelled;
    };
    // With drain, the entries the target holds leave the outbox after their
    // notes did (a note refers to its entry).
    QStringList sent;
    auto dropSent = [&]() -> CopyFailure {
        if (drain && !sent.isEmpty())
            if (const QSqlError e = DropRows(from, QStringLiteral("entries"), sent); e.isValid())
                return OnSource(e);
        return {};
    };
    QString after = QStringLiteral("");
    for (;;) {
        if (stopped())
            return {};
        QList<ArchiveEntry> batch;
        if (const QSqlError e = ReadEntryBatch(from, after, &batch); e.isValid())
            return OnSource(e);
        if (batch.isEmpty())
            break;
        after = batch.back().id;
        QStringList settled; // held by the target now, as they are here
        const QSqlError e = InTransaction(to, [&]() -> QSqlError {
            for (ArchiveEntry& entry : batch) {
                if (!IsWellFormedId(entry.id)) {
                    counts->malformed << entry.id;
                    continue;
                }
                // A merge takes nothing it cannot vouch for; the outbox's own
                // entries go to their archive as they were kept (one whose
                // controller sent odd bytes is a record all the same), unless
                // a byte changed on the way.
                const bool unsound = drain ? entry.digest != EntryDigest(entry.image, entry.voice)
                                           : !entry.damage.isEmpty();
                if (unsound) {
                    counts->damaged << entry.id;
                    continue;
                }
                bool there = false;
                QString digest;
                if (const QSqlError e = archive::EntryDigestOf(to.db, entry.id, &there, &digest);
                    e.isValid())
                    return e;
                if (there && !digest.isEmpty() && digest != entry.digest) {
                    counts->conflicting << entry.id;
                    continue;
                }
                if (!there) {
                    // The notes travel by themselves, each with its own id.
                    entry.note.clear();
                    bool added = false;
                    if (const QSqlError e = archive::WriteEntryRows(to.db, entry, &added, true);
                        e.isValid())
                        return e;
                    counts->entries += added ? 1 : 0;
                }
                settled << entry.id;
            }
            return {};
        });
        if (e.isValid())
            return OnTarget(e);
        sent << settled;
        done += batch.size();
        if (control.progress)
            control.progress(done, total);
    }
    after = QStringLiteral("");
    for (;;) {
        if (stopped())
            return dropSent();
        QList<ArchiveNote> batch;
        if (const QSqlError e = ReadNoteBatch(from, after, &batch); e.isValid())
            return OnSource(e);
        if (batch.isEmpty())
            break;
        after = batch.back().id;
        QStringList settled;
        const QSqlError e = InTransaction(to, [&]() -> QSqlError {
            for (const ArchiveNote& note : batch) {
                if (!IsWellFormedId(note.id) || !IsWellFormedId(note.entryId))
                    continue;
                archive::NoteWrite outcome;
                if (const QSqlError e = archive::WriteNoteRows(to.db, note, true, &outcome);
                    e.isValid())
                    return e;
                counts->notes += outcome == archive::NoteWrite::Added ? 1 : 0;
                // A note on an entry the target does not hold waits for it.
                if (outcome != archive::NoteWrite::NoEntry)
                    settled << note.id;
            }
            return {};
        });
        if (e.isValid())
            return OnTarget(e);
        if (drain && !settled.isEmpty())
            if (const QSqlError e = DropRows(from, QStringLiteral("notes"), settled); e.isValid())
                return OnSource(e);
        done += batch.size();
        if (control.progress)
            control.progress(done, total);
    }
    return dropSent();
}

std::filesystem::path FsPath(const QString& path) {
    return std::filesystem::path(reinterpret_cast<const char16_t*>(path.utf16()));
}

// A SQLite file and whatever it may leave beside it.
void RemoveDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

ArchiveResult<MergeCounts> Archive::MergeFrom(Archive& source, const CopyControl& control) {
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
        CopyFailure f;
        {
            // A server at either end is watched for the installer's stop.
            const auto watchTarget = WatchLongStatement();
            const auto watchSource = source.WatchLongStatement();
            f = CopyAll({source.Db(), source.backend_, source.version_}, {Db(), backend_, version_},
                        false, control, &r.value);
        }
        if (f.failed())
            r.error = f.onSource
                          ? source.Failure(archive::kMsgNotRead, f.error)
                          : Failure(QStringLiteral("Запись в архив %1 не сохранена"), f.error);
    } catch (const std::exception& e) {
        r.error = QStringLiteral("Внутренняя ошибка архива: %1").arg(e.what());
    }
    return r;
}

ArchiveResult<MergeCounts> Archive::ExportTo(const QString& path, const CopyControl& control) {
    ArchiveResult<MergeCounts> r;
    const QString failed = QStringLiteral("Архив не выгружен в %1: %2");
    const QString shown = QDir::toNativeSeparators(path);
    // Written through a link, as every other output is: the link stays.
    const QFileInfo given(path);
    // Through every link of a chain to the file at its end.
    const QString target = !given.isSymLink()                     ? path
                           : !given.canonicalFilePath().isEmpty() ? given.canonicalFilePath()
                                                                  : given.symLinkTarget();
    const platform::NodeKind kind = platform::KindOfNode(target);
    using platform::NodeKind;
    const bool intoNode = kind == NodeKind::Fifo || kind == NodeKind::CharDevice;
    if (kind != NodeKind::Missing && kind != NodeKind::Regular && !intoNode) {
        r.error =
            failed.arg(shown, kind == NodeKind::Directory ? QStringLiteral("это папка, а не файл")
                                                          : QStringLiteral("это не обычный файл"));
        return r;
    }
    // Made whole beside the file it is to become, then put in its place; for
    // a pipe or a device, made in the temporary folder and then poured in.
    const QFileInfo info(target);
    const QString folder = intoNode ? QStandardPaths::writableLocation(QStandardPaths::TempLocation)
                                    : info.absolutePath();
    const QString part = QDir(folder).filePath(
        QStringLiteral(".%1.%2.part")
            .arg(info.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    try {
        if (backend_ == Backend::Sqlite) {
            const QString error = CopyFileTo(part, control, &r.value);
            if (!error.isEmpty() || r.value.cancelled) {
                RemoveDatabaseFiles(part);
                r.error = error.isEmpty() ? QString() : failed.arg(shown, error);
                return r;
            }
        } else {
            ArchiveOptions options = options_;
            options.location = part;
            options.readOnly = false;
            options.queueWhenUnavailable = false;
            QString error;
            std::unique_ptr<Archive> copy = OpenAt(SqliteLocation{part}, options, &error, nullptr);
            if (copy) {
                r = copy->MergeFrom(*this, control);
                error = r.error;
                // A copy travels as one file: no write-ahead log beside it.
                if (error.isEmpty() && !r.value.cancelled)
                    if (const QSqlError e = archive::Exec(
                            copy->Db(), QStringLiteral("PRAGMA journal_mode = DELETE"));
                        e.isValid())
                        error = copy->Failure(QStringLiteral("Архив %1 не закрыт"), e);
            }
            copy.reset();
            if (!error.isEmpty() || r.value.cancelled) {
                RemoveDatabaseFiles(part);
                r.error = error.isEmpty() ? QString() : failed.arg(shown, error);
                return r;
            }
        }
        if (intoNode) {
            QFile file(part);
            QByteArray bytes;
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
            RemoveDatabaseFiles(part);
            if (const auto why = platform::WriteIntoNode(target, bytes))
                r.error = failed.arg(shown, *why);
            return r;
        }
        std::error_code ec;
        std::filesystem::rename(FsPath(part), FsPath(target), ec);
        if (ec) {
            RemoveDatabaseFiles(part);
            r.error = failed.arg(shown, QString::fromLocal8Bit(ec.message().c_str()));
        }
        return r;
    } catch (const std::exception& e) {
        RemoveDatabaseFiles(part);
        r.error = failed.arg(shown, QString::fromLocal8Bit(e.what()));
        return r;
    }
}

ArchiveResult<MergeCounts> Archive::SendPending() {
    ArchiveResult<MergeCounts> r;
    try {
        if (!outbox_ && !QFileInfo::exists(OutboxPath()))
            return r;
        if (const std::optional<QString> problem = Ready(true)) {
            r.error = *problem;
            return r;
        }
        Archive* outbox = Outbox(&r.error);
        if (!outbox)
            return r;
        CopyFailure f;
        {
            const auto watch = Watch();
            f = CopyAll({outbox->Db(), Backend::Sqlite, outbox->version_},
                        {Db(), backend_, version_}, true, {}, &r.value);
            if (f.failed() && !f.onSource)
                if (const std::optional<QString> cut = CutOff(watch.get())) {
                    r.error = *cut;
                    return r;
                }
        }
        if (f.failed() && f.onSource) {
            r.error = outbox->Failure(QStringLiteral("Очередь %1 не прочитана"), f.error);
        } else if (f.failed()) {
            if (backend_ == Backend::Postgres)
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
    if (!outbox_ && !QFileInfo::exists(OutboxPath()))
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
