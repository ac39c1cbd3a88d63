#include "Archive.h"

#include "ArchiveRows.h"
#include "SearchTerms.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QUuid>

#include <atomic>
#include <exception>
#include <limits>

namespace kavel {

using archive::Backend;

namespace {

std::atomic<int> connectionCount{0};

// SQLite's result codes the messages tell apart.
enum SqliteCode {
    kBusy = 5,
    kLocked = 6,
    kReadOnly = 8,
    kIoError = 10,
    kCorrupt = 11,
    kFull = 13,
    kCantOpen = 14,
    kNotADatabase = 26,
};

QString NewId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString Unexpected(const std::exception& e) {
    return QStringLiteral("Внутренняя ошибка архива: %1").arg(QString::fromLocal8Bit(e.what()));
}

} // namespace

Archive::Archive(const ArchiveLocation& location, const ArchiveOptions& options)
    : location_(location), options_(options),
      backend_(std::holds_alternative<PostgresLocation>(location) ? Backend::Postgres
                                                                  : Backend::Sqlite),
      name_(DescribeLocation(location)),
      connection_(QStringLiteral("kavel-archive-%1").arg(++connectionCount)) {
    QSqlDatabase::addDatabase(backend_ == Backend::Postgres ? QStringLiteral("QPSQL")
                                                            : QStringLiteral("QSQLITE"),
                              connection_);
}

Archive::~Archive() {
    outbox_.reset();
    {
        QSqlDatabase db = Db();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

std::unique_ptr<Archive> Archive::Open(const ArchiveOptions& options, QString* error,
                                       QString* warning) {
    try {
        const std::optional<ArchiveLocation> location =
            ParseArchiveLocation(options.location, error);
        if (!location)
            return nullptr;
        return OpenAt(*location, options, error, warning);
    } catch (const std::exception& e) {
        *error = Unexpected(e);
        return nullptr;
    }
}

std::unique_ptr<Archive> Archive::OpenAt(const ArchiveLocation& location,
                                         const ArchiveOptions& options, QString* error,
                                         QString* warning) {
    std::unique_ptr<Archive> archive(new Archive(location, options));
    if (!archive->Db().isValid()) {
        *error = QStringLiteral("Архив %1 недоступен: нет драйвера базы данных %2")
                     .arg(archive->name_, archive->Db().driverName());
        return nullptr;
    }
    if (const std::optional<QString> problem = archive->Connect()) {
        // A server out of reach leaves the outbox to keep the entries.
        if (archive->backend_ != Backend::Postgres) {
            *error = *problem;
            return nullptr;
        }
        if (warning)
            *warning = *problem;
    }
    return archive;
}

QSqlDatabase Archive::Db() const {
    return QSqlDatabase::database(connection_, false);
}

QDateTime Archive::Now() const {
    return (options_.clock ? options_.clock() : QDateTime::currentDateTimeUtc()).toUTC();
}

QString Archive::OutboxPath() const {
    return options_.outboxPath.isEmpty() ? DefaultOutboxPath() : options_.outboxPath;
}

std::optional<QString> Archive::Connect() {
    QSqlDatabase db = Db();
    if (const auto* file = std::get_if<SqliteLocation>(&location_)) {
        const QFileInfo info(file->path);
        // The program's data folder is made on first use; any other folder
        // must be there.
        if (file->path == DefaultArchivePath() || file->path == DefaultOutboxPath())
            QDir().mkpath(info.absolutePath());
        db.setDatabaseName(file->path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options_.busyTimeoutMs));
    } else {
        const auto& pg = std::get<PostgresLocation>(location_);
        db.setHostName(pg.host);
        db.setPort(pg.port);
        db.setUserName(pg.user);
        db.setDatabaseName(pg.database);
        QString connectOptions = QStringLiteral("connect_timeout=%1").arg(pg.connectTimeoutSeconds);
        if (!pg.passfile.isEmpty()) {
            QString quoted = pg.passfile;
            quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                .replace(QLatin1Char('\''), QLatin1String("\\'"));
            connectOptions += QStringLiteral(";passfile='%1'").arg(quoted);
        }
        db.setConnectOptions(connectOptions);
    }
    const QString unavailable = QStringLiteral("Архив %1 недоступен");
    if (!db.open())
        return Failure(unavailable, db.lastError());
    if (backend_ == Backend::Sqlite) {
        // Takes effect only while the file is empty, before the first table.
        const QSqlError e = archive::Exec(
            db, QStringLiteral("PRAGMA page_size = %1").arg(archive::kSqlitePageSize));
        if (e.isValid()) {
            db.close();
            return Failure(unavailable, e);
        }
    }
    int version = 0;
    QSqlError e = archive::ReadSchemaVersion(db, backend_, &version);
    if (!e.isValid() && version > archive::kSchemaVersion) {
        db.close();
        return QStringLiteral("Архив %1 создан более новой версией программы; обновите "
                              "программу")
            .arg(name_);
    }
    if (!e.isValid())
        e = archive::Migrate(db, backend_);
    if (e.isValid()) {
        db.close();
        return Failure(unavailable, e);
    }
    ready_ = true;
    return std::nullopt;
}

void Archive::Disconnect() {
    QSqlDatabase db = Db();
    db.close();
    ready_ = false;
}

std::optional<QString> Archive::Ready() {
    if (ready_)
        return std::nullopt;
    return Connect();
}

QString Archive::Failure(const QString& what, const QSqlError& error) const {
    return what.arg(name_) + QStringLiteral(": ") + Reason(error);
}

QString Archive::Reason(const QSqlError& error) const {
    if (backend_ == Backend::Postgres) {
        const QString text = error.databaseText().trimmed();
        if (error.type() == QSqlError::ConnectionError)
            return QStringLiteral("сервер не отвечает (%1)").arg(text);
        return QStringLiteral("ошибка базы данных (%1)").arg(text);
    }
    const QString path = std::get<SqliteLocation>(location_).path;
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    switch (error.nativeErrorCode().toInt() & 0xff) {
    case kBusy:
    case kLocked:
        return QStringLiteral("база данных занята другой программой");
    case kCorrupt:
    case kNotADatabase:
        return QStringLiteral("база данных повреждена");
    case kFull:
        return QStringLiteral("на диске нет места");
    case kReadOnly:
    case kCantOpen:
    case kIoError:
        if (!QFileInfo::exists(QFileInfo(path).absolutePath()))
            return QStringLiteral("папка %1 не найдена").arg(folder);
        if (!QFileInfo(QFileInfo(path).absolutePath()).isWritable() ||
            (QFileInfo::exists(path) && !QFileInfo(path).isWritable()))
            return QStringLiteral("нет права записи в папку %1").arg(folder);
        if (QStorageInfo(QFileInfo(path).absolutePath()).bytesAvailable() == 0)
            return QStringLiteral("на диске нет места");
        return QStringLiteral("ошибка чтения или записи (%1)").arg(error.databaseText());
    default:
        return QStringLiteral("ошибка базы данных (%1)").arg(error.databaseText());
    }
}

Archive* Archive::Outbox(QString* error) {
    if (!outbox_) {
        ArchiveOptions options = options_;
        options.location = OutboxPath();
        outbox_ = OpenAt(SqliteLocation{OutboxPath()}, options, error, nullptr);
    }
    return outbox_.get();
}

AppendResult Archive::Queue(const ArchiveEntry& entry, const QString& why) {
    AppendResult r;
    r.id = entry.id;
    QString error;
    Archive* outbox = Outbox(&error);
    if (outbox) {
        const AppendResult queued = outbox->Append(entry);
        if (queued.status == AppendStatus::Stored) {
            r.status = AppendStatus::Queued;
            r.message = why + QStringLiteral(". Запись оставлена в очереди %1 и будет отправлена, "
                                             "когда сервер станет доступен")
                                  .arg(QDir::toNativeSeparators(OutboxPath()));
            return r;
        }
        error = queued.message;
    }
    r.message = why + QStringLiteral("; очередь тоже недоступна: ") + error;
    return r;
}

AppendResult Archive::Append(ArchiveEntry entry) {
    AppendResult r;
    try {
        if (entry.id.isEmpty())
            entry.id = NewId();
        entry.time = entry.time.isValid() ? entry.time.toUTC() : Now();
        r.id = entry.id;
        const QString notStored = QStringLiteral("Запись в архив %1 не сохранена");
        if (const std::optional<QString> problem = Ready()) {
            if (backend_ == Backend::Postgres)
                return Queue(entry, *problem);
            r.message = *problem;
            return r;
        }
        bool added = false;
        QSqlError e = archive::WriteEntry(Db(), backend_, entry, &added);
        if (!e.isValid()) {
            r.status = AppendStatus::Stored;
            return r;
        }
        if (backend_ == Backend::Sqlite) {
            r.message = Failure(notStored, e);
            return r;
        }
        // The server may have gone since the last call: once more on a new
        // connection, which finds the entry there when only the reply was lost.
        Disconnect();
        if (const std::optional<QString> problem = Ready())
            return Queue(entry, *problem);
        e = archive::WriteEntry(Db(), backend_, entry, &added);
        if (!e.isValid()) {
            r.status = AppendStatus::Stored;
            return r;
        }
        return Queue(entry, Failure(notStored, e));
    } catch (const std::exception& e) {
        r.status = AppendStatus::Failed;
        r.message = Unexpected(e);
        return r;
    }
}

std::optional<QString> Archive::QueueNote(const ArchiveNote& note, const QString& why) {
    QString error;
    Archive* outbox = Outbox(&error);
    if (!outbox)
        return why + QStringLiteral("; очередь тоже недоступна: ") + error;
    archive::NoteWrite outcome;
    const QSqlError e = archive::WriteNote(outbox->Db(), Backend::Sqlite, note, false, &outcome);
    if (e.isValid())
        return why + QStringLiteral("; очередь тоже недоступна: ") +
               outbox->Failure(QStringLiteral("Архив %1"), e);
    return std::nullopt;
}

std::optional<QString> Archive::AddNote(const QString& entryId, const QString& text) {
    try {
        const ArchiveNote note{NewId(), entryId, Now(), text};
        if (const std::optional<QString> problem = Ready()) {
            if (backend_ == Backend::Postgres)
                return QueueNote(note, *problem);
            return problem;
        }
        archive::NoteWrite outcome;
        QSqlError e = archive::WriteNote(Db(), backend_, note, true, &outcome);
        if (e.isValid() && backend_ == Backend::Postgres) {
            Disconnect();
            if (const std::optional<QString> problem = Ready())
                return QueueNote(note, *problem);
            e = archive::WriteNote(Db(), backend_, note, true, &outcome);
        }
        if (e.isValid())
            return Failure(QStringLiteral("Заметка в архив %1 не сохранена"), e);
        if (outcome == archive::NoteWrite::NoEntry) {
            // An entry still waiting in the outbox takes its notes there.
            if (backend_ == Backend::Postgres && outbox_) {
                bool queued = false;
                if (!archive::HasRow(outbox_->Db(), QStringLiteral("entries"), entryId, &queued)
                         .isValid() &&
                    queued)
                    return QueueNote(note, QString());
            }
            return QStringLiteral("В архиве %1 нет записи %2").arg(name_, entryId);
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        return Unexpected(e);
    }
}

ArchiveResult<QList<ArchiveEntry>> Archive::Select(const QString& where, const QVariantList& values,
                                                   int limit, int offset) {
    ArchiveResult<QList<ArchiveEntry>> r;
    if (const std::optional<QString> problem = Ready()) {
        r.error = *problem;
        return r;
    }
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM entries e WHERE %2 ORDER BY e.time_ms DESC, e.seq "
                             "DESC LIMIT ? OFFSET ?")
                  .arg(archive::SummaryColumns(), where));
    for (const QVariant& v : values)
        q.addBindValue(v);
    q.addBindValue(limit < 0 ? std::numeric_limits<int>::max() : limit);
    q.addBindValue(std::max(offset, 0));
    QSqlError e = q.exec() ? QSqlError() : q.lastError();
    if (!e.isValid())
        e = archive::ReadEntries(q, false, &r.value);
    if (e.isValid()) {
        if (backend_ == Backend::Postgres)
            Disconnect(); // the next call connects anew
        r.value.clear();
        r.error = Failure(QStringLiteral("Архив %1 не прочитан"), e);
    }
    return r;
}

ArchiveResult<QList<ArchiveEntry>> Archive::ListSerial(const QString& serial, int limit,
                                                       int offset) {
    return Select(QStringLiteral("e.serial = ?"), {serial}, limit, offset);
}

ArchiveResult<QList<ArchiveEntry>> Archive::ListAll(int limit, int offset) {
    return Select(QStringLiteral("1 = 1"), {}, limit, offset);
}

ArchiveResult<QList<ArchiveEntry>> Archive::Search(const QString& text, int limit, int offset) {
    if (const std::optional<QDate> day = SearchDay(text)) {
        const qint64 from = day->startOfDay().toMSecsSinceEpoch();
        const qint64 to = day->addDays(1).startOfDay().toMSecsSinceEpoch();
        return Select(QStringLiteral("e.time_ms >= ? AND e.time_ms < ?"), {from, to}, limit,
                      offset);
    }
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QStringList parts{QStringLiteral("SELECT seq FROM entries WHERE serial = ?")};
    QVariantList values{t};
    if (LooksLikePhone(t) && !PhoneTerm(t).isEmpty()) {
        parts << QStringLiteral("SELECT entry_seq FROM search_terms WHERE term = ? AND kind = %1")
                     .arg(int(TermKind::Phone));
        values << PhoneTerm(t);
    }
    const QString name = NameTerm(t);
    if (!name.isEmpty()) {
        // The names that start with it: a range of the index, up to the
        // text with its last character one further.
        QString past = name;
        past.back() = QChar(char16_t(past.back().unicode() + 1));
        parts << QStringLiteral("SELECT entry_seq FROM search_terms WHERE term >= ? AND term < ? "
                                "AND kind IN (%1, %2)")
                     .arg(int(TermKind::Name))
                     .arg(int(TermKind::File));
        values << name << past;
    }
    return Select(QStringLiteral("e.seq IN (%1)").arg(parts.join(QStringLiteral(" UNION "))),
                  values, limit, offset);
}

ArchiveResult<int> Archive::CountSerial(const QString& serial) {
    ArchiveResult<int> r;
    if (const std::optional<QString> problem = Ready()) {
        r.error = *problem;
        return r;
    }
    QSqlQuery q(Db());
    QSqlError e =
        archive::Run(q, QStringLiteral("SELECT count(*) FROM entries WHERE serial = ?"), {serial});
    if (!e.isValid() && q.next())
        r.value = q.value(0).toInt();
    else
        r.error = Failure(QStringLiteral("Архив %1 не прочитан"), e.isValid() ? e : q.lastError());
    return r;
}

ArchiveResult<std::optional<ArchiveEntry>> Archive::Get(const QString& id) {
    ArchiveResult<std::optional<ArchiveEntry>> r;
    if (const std::optional<QString> problem = Ready()) {
        r.error = *problem;
        return r;
    }
    if (const QSqlError e = archive::ReadEntry(Db(), id, &r.value); e.isValid())
        r.error = Failure(QStringLiteral("Архив %1 не прочитан"), e);
    return r;
}

ArchiveResult<QList<ArchiveNote>> Archive::Notes(const QString& entryId) {
    ArchiveResult<QList<ArchiveNote>> r;
    if (const std::optional<QString> problem = Ready()) {
        r.error = *problem;
        return r;
    }
    QSqlQuery q(Db());
    QSqlError e = archive::Run(q,
                               QStringLiteral("SELECT id, time_ms, text FROM notes WHERE "
                                              "entry_id = ? ORDER BY time_ms, id"),
                               {entryId});
    while (!e.isValid() && q.next())
        r.value.append(ArchiveNote{q.value(0).toString(), entryId,
                                   archive::UtcFromMs(q.value(1).toLongLong()),
                                   q.value(2).toString()});
    if (!e.isValid())
        e = q.lastError();
    if (e.isValid())
        r.error = Failure(QStringLiteral("Архив %1 не прочитан"), e);
    return r;
}

} // namespace kavel
