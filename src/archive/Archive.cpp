/*
 * Keeps an archive of entries and their notes in a SQLite file or on a PostgreSQL server, behind
 * one Archive per location with its own named Qt connection. Nothing connects until a method calls
 * Ready, which connects through Connect, migrating writable archives and checking read-only ones.
 * For servers, Ready also keeps a process-wide table of failed servers so that later calls return
 * the stored failure until a pause ends. Writes (Append, AddNote) fall back to an outbox, a second
 * SQLite Archive opened on demand, when the destination cannot take them. Reads stream rows
 * through Walk or read single results. Each statement that may hang is covered by a ServerWatch
 * whose cut is turned by CutOff into an unavailability message that also marks the server
 * unreachable.
 */
#include "Archive.h"

#include "ArchiveRows.h"
#include "SearchTerms.h"
#include "ServerWatch.h"

#include "files/LocalFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#include <sys/socket.h>
#endif

namespace kavel {

using archive::Backend;

namespace {

// Numbers the Qt connection names, so every Archive in the process gets its own, the first one
// being "kavel-archive-1". It is atomic because archives may be made on different threads.
std::atomic<int> connectionCount{0};

// SQLite's result codes the messages tell apart.
enum SqliteCode {
    // Reason masks the native code with 0xff before matching these, so SQLite's extended codes
    // fall into their primary code: 266 & 0xff = 10, which is kIoError.
    kBusy = 5,
    kLocked = 6,
    kReadOnly = 8,
    kIoError = 10,
    kCorrupt = 11,
    kFull = 13,
    kCantOpen = 14,
    kNotADatabase = 26,
};

// The longest a statement or a silent connection may keep the program
// waiting on the server.
constexpr int kServerWaitMs = 15000;

// Gives an id to entries that arrive without one and to every note.
QString NewId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Servers that did not answer lately, by name, with when they failed and
// why: every archive of the process asks them again only after a pause, so
// a run that keeps ten entries pays one connect timeout, not ten.
struct Unreachable {
    // After this deadline, Ready tries the server again. Until then it returns why, the message of
    // the failure, without connecting.
    QDeadlineTimer retry;
    QString why;
};
// Held for every read or write of the unreachable table, which archives on any thread share.
QMutex unreachableLock;
// A function-local static, built on first use.
QHash<QString, Unreachable>& UnreachableServers() {
    static QHash<QString, Unreachable> servers;
    return servers;
}

// Lets the outer methods (Open, Append, AddNote) catch a std::exception and return its text as an
// archive error instead of letting it escape.
QString Unexpected(const std::exception& e) {
    return QStringLiteral("Внутренняя ошибка архива: %1").arg(QString::fromLocal8Bit(e.what()));
}

// The socket of a PostgreSQL connection, asked of the client library the
// driver loaded (none is linked here): -1 where it cannot be had.
int SocketOf(const QSqlDatabase& db) {
#ifdef Q_OS_UNIX
    // A closed connection has no client handle to ask.
    if (!db.isOpen() || !db.driver())
        return -1;
    // For PostgreSQL, the driver's handle is a QVariant holding a pointer, checked by its type
    // name before use.
    const QVariant handle = db.driver()->handle();
    // The driver hands out libpq's PGconn, whose type is named pg_conn.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return -1;
    // The variant's data is the pointer itself, read here as an untyped void*.
    void* connection = *static_cast<void* const*>(handle.constData());
    using SocketFn = int (*)(const void*);
    // Resolved once per process. RTLD_NOLOAD only finds libpq when the driver has already loaded
    // it and never loads it itself. When the library or symbol is missing, SocketOf returns -1 on
    // every call.
    static const SocketFn socketOf = []() -> SocketFn {
        void* library = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        return library ? reinterpret_cast<SocketFn>(::dlsym(library, "PQsocket")) : nullptr;
    }();
    // -1 makes Watch return no watch, so the statement then runs without one.
    return connection && socketOf ? socketOf(connection) : -1;
#else
    Q_UNUSED(db);
    return -1;
#endif
}

// What stops a SQLite connection's statement from another thread
// (sqlite3_interrupt of the library the driver loaded); empty where it
// cannot be had (a SQLite built into the driver).
std::function<void()> InterruptOf(const QSqlDatabase& db) {
#ifdef Q_OS_UNIX
    // Same path as SocketOf, but for the sqlite3 handle and sqlite3_interrupt, looked up in an
    // already loaded libsqlite3.
    if (!db.isOpen() || !db.driver())
        return {};
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return {};
    void* connection = *static_cast<void* const*>(handle.constData());
    using InterruptFn = void (*)(void*);
    // Resolved once per process. A null result, as with a driver that has SQLite built in, makes
    // every later call return an empty function.
    static const InterruptFn interrupt = []() -> InterruptFn {
        void* library = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        return library ? reinterpret_cast<InterruptFn>(::dlsym(library, "sqlite3_interrupt"))
                       : nullptr;
    }();
    if (!connection || !interrupt)
        return {};
    // The lambda captures the raw connection handle. It is only handed to the watch made in
    // WatchLongStatement, which lives inside the block of the statement it covers.
    return [connection] { interrupt(connection); };
#else
    Q_UNUSED(db);
    return {};
#endif
}

} // namespace

// Gives a watch only for a connected PostgreSQL archive. Its cut shuts the connection's socket in
// both directions, which makes a libpq call blocked on that socket fail, and it is given the
// options' server wait and cancel check. SQLite archives get none here.
std::unique_ptr<Archive::ServerWatch> Archive::Watch() {
    if (backend_ != Backend::Postgres || !ready_)
        return nullptr;
    const int socket = SocketOf(Db());
    if (socket < 0)
        return nullptr;
    return std::make_unique<ServerWatch>(
        [socket] {
#ifdef Q_OS_UNIX
            ::shutdown(socket, SHUT_RDWR);
#endif
        },
        options_.serverWaitMs, options_.cancelled);
}

// For PostgreSQL it returns Watch's watch. For SQLite it returns a watch only when the options
// carry a cancel check and sqlite3_interrupt could be found, and it passes -1 for the wait where
// Watch passes serverWaitMs.
std::unique_ptr<Archive::ServerWatch> Archive::WatchLongStatement() {
    if (backend_ == Backend::Postgres)
        return Watch();
    if (!ready_ || !options_.cancelled)
        return nullptr;
    std::function<void()> interrupt = InterruptOf(Db());
    if (!interrupt)
        return nullptr;
    return std::make_unique<ServerWatch>(std::move(interrupt), -1, options_.cancelled);
}

// Cut returns empty when the watch did not cut, and then nothing changes. Otherwise the connection
// is closed and the server's name is stored with a retry deadline, so every Ready for that name
// until unreachableRetryMs has passed returns this message without connecting.
std::optional<QString> Archive::CutOff(const ServerWatch* watch) {
    if (!watch)
        return std::nullopt;
    const QString why = watch->Cut();
    if (why.isEmpty())
        return std::nullopt;
    // The connection is gone; the server is not asked again for a while.
    Disconnect();
    const QString said = QStringLiteral("Архив %1 недоступен: %2").arg(name_, why);
    const QMutexLocker lock(&unreachableLock);
    UnreachableServers().insert(name_, {QDeadlineTimer(options_.unreachableRetryMs), said});
    return said;
}

// Names the files a SQLite archive may consist of, or none for a server location or text that does
// not parse. Example: a link b.sqlite leading to /data/real.sqlite gives eight names, four
// suffixes ("", -journal, -wal, -shm) on each of the two bases.
QStringList ArchiveFilesOf(const QString& locationText) {
    QString error;
    const std::optional<ArchiveLocation> location = ParseArchiveLocation(locationText, &error);
    const auto* file = location ? std::get_if<SqliteLocation>(&*location) : nullptr;
    if (!file)
        return {};
    // SQLite keeps its journal beside the file a link leads to.
    QStringList bases{file->path};
    const QString canonical = QFileInfo(file->path).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != file->path)
        bases << canonical;
    // Every base gets all four suffixes, whether or not those files exist now.
    QStringList files;
    for (const QString& base : bases)
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            files << base + QLatin1String(suffix);
    return files;
}

// The backend follows the location's variant. The connection is only registered here under its
// unique name; it is opened later by Connect, through Ready.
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

// The outbox goes first, closing its own connection. The QSqlDatabase copy lives in an inner block
// so that no handle to the connection remains when removeDatabase runs, as Qt requires.
Archive::~Archive() {
    outbox_.reset();
    {
        QSqlDatabase db = Db();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

// A location that does not parse returns null with ParseArchiveLocation's message in error.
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

// An invalid Db means no driver plugin could be had for the backend.
std::unique_ptr<Archive> Archive::OpenAt(const ArchiveLocation& location,
                                         const ArchiveOptions& options, QString* error,
                                         QString* warning) {
    std::unique_ptr<Archive> archive(new Archive(location, options));
    if (!archive->Db().isValid()) {
        *error = QStringLiteral("Архив %1 недоступен: нет драйвера базы данных %2")
                     .arg(archive->name_, archive->Db().driverName());
        return nullptr;
    }
    // A connect failure is fatal only when the archive cannot queue. Otherwise the archive is
    // returned, with the problem as a warning when the caller asks for one, and later writes go to
    // the outbox.
    if (const std::optional<QString> problem = archive->Ready()) {
        // A server out of reach (or, when asked, a file) leaves the outbox to
        // keep the entries.
        if (!archive->Queues()) {
            *error = *problem;
            return nullptr;
        }
        if (warning)
            *warning = *problem;
    }
    return archive;
}

// false: only looks up the connection and never opens it.
QSqlDatabase Archive::Db() const {
    return QSqlDatabase::database(connection_, false);
}

// Uses the options' clock when one is set, otherwise the system clock, always converted to UTC.
QDateTime Archive::Now() const {
    return (options_.clock ? options_.clock() : QDateTime::currentDateTimeUtc()).toUTC();
}

// Without an explicit path, the outbox path is derived from Destination, so two names for one file
// share one outbox.
QString Archive::OutboxPath() const {
    return options_.outboxPath.isEmpty() ? DefaultOutboxPath(Destination()) : options_.outboxPath;
}

// Example: in the current folder /data, "b.sqlite" and "./b.sqlite" both give /data/b.sqlite. A
// server is known by its described name.
QString Archive::Destination() const {
    // A file by where it is, whichever name reached it ("b.sqlite", "./b.sqlite").
    if (const auto* file = std::get_if<SqliteLocation>(&location_))
        return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(file->path).absoluteFilePath()));
    return name_;
}

QString Archive::FilePath() const {
    if (const auto* file = std::get_if<SqliteLocation>(&location_))
        return file->path;
    return {};
}

// Servers always queue; a file queues only when the options ask for it.
bool Archive::Queues() const {
    return backend_ == Backend::Postgres || options_.queueWhenUnavailable;
}

std::optional<QString> Archive::Connect() {
    QSqlDatabase db = Db();
    if (const auto* file = std::get_if<SqliteLocation>(&location_)) {
        const QFileInfo info(file->path);
        // SQLite is given a regular file or a new name, nothing else: on a
        // FIFO or a device it would block or leave a journal beside it.
        if (info.exists() && !info.isFile())
            return QStringLiteral("Архив %1 недоступен: %2").arg(name_, NotAFileWords(file->path));
        // Read-only must not create a file, so a missing file is reported as not found instead of
        // being opened by SQLite.
        if (options_.readOnly && !info.exists())
            return QStringLiteral("Архив %1 не найден").arg(name_);
        // The program's data folder is made on first use; any other folder
        // must be there.
        if (!options_.readOnly &&
            info.absolutePath() == QFileInfo(DefaultArchivePath()).absolutePath())
            QDir().mkpath(info.absolutePath());
        // A file read as it is that nobody is writing (no write-ahead log
        // beside it) is read as unchanging: SQLite then makes no files
        // beside it either.
        const bool still =
            options_.readOnly && !QFileInfo::exists(file->path + QStringLiteral("-wal"));
        db.setDatabaseName(
            still ? QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                        QStringLiteral("?immutable=1")
                  : file->path);
        // Example: that same still file gets
        // "QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=" followed by
        // busyTimeoutMs. A writable file gets only the busy timeout.
        db.setConnectOptions(
            QStringLiteral("%1QSQLITE_BUSY_TIMEOUT=%2")
                .arg(still               ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;")
                     : options_.readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;")
                                         : QString())
                .arg(options_.busyTimeoutMs));
    } else {
        // Host, port, user and database come straight from the parsed location.
        const auto& pg = std::get<PostgresLocation>(location_);
        db.setHostName(pg.host);
        db.setPort(pg.port);
        db.setUserName(pg.user);
        db.setDatabaseName(pg.database);
        // Bounds on every wait that the server can end: the connect, a
        // statement, a lock another client holds, and a connection whose
        // peer went away (keepalives, unacknowledged data).
        QString connectOptions =
            QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=10;"
                           "keepalives_interval=3;keepalives_count=3;tcp_user_timeout=%2;"
                           "options='-c statement_timeout=%3 -c lock_timeout=%3'")
                .arg(pg.connectTimeoutSeconds)
                .arg(kServerWaitMs)
                .arg(kServerWaitMs);
        // The passfile is quoted for the connect options. Backslashes are doubled before quotes
        // are escaped: reversed, the backslash added before a quote would be doubled too and end
        // the quoted value early. Example: O'x becomes O\'x.
        if (!pg.passfile.isEmpty()) {
            QString quoted = pg.passfile;
            quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                .replace(QLatin1Char('\''), QLatin1String("\\'"));
            connectOptions += QStringLiteral(";passfile='%1'").arg(quoted);
        }
        db.setConnectOptions(connectOptions);
    }
    // %1 is left for Failure to fill with the archive's name.
    const QString unavailable = QStringLiteral("Архив %1 недоступен");
    if (!db.open())
        return Failure(unavailable, db.lastError());
    if (options_.readOnly)
        return ConnectReadOnly();
    // Foreign keys are off in the outbox, where QueueNote writes notes whose entry may be only in
    // the destination, and on everywhere else.
    if (backend_ == Backend::Sqlite) {
        // The page size takes effect only while the file is empty, before the
        // first table. The window, its archive thread and kavelctl share the
        // file: with the write-ahead log, readers never wait for a writer.
        for (const QString& pragma :
             {QStringLiteral("PRAGMA page_size = %1").arg(archive::kSqlitePageSize),
              QStringLiteral("PRAGMA journal_mode = WAL"),
              QStringLiteral("PRAGMA foreign_keys = %1")
                  .arg(options_.isOutbox ? QStringLiteral("OFF") : QStringLiteral("ON"))}) {
            const QSqlError e = archive::Exec(db, pragma);
            if (e.isValid()) {
                db.close();
                return Failure(unavailable, e);
            }
        }
    }
    int version = 0;
    QSqlError e = archive::ReadSchemaVersion(db, backend_, &version);
    // A schema newer than this program's is refused before Migrate, so an older program never
    // changes it.
    if (!e.isValid() && version > archive::kSchemaVersion) {
        db.close();
        return QStringLiteral("Архив %1 создан более новой версией программы; обновите "
                              "программу")
            .arg(name_);
    }
    // Migrate runs only when the version could be read; otherwise that read's error is the one
    // reported.
    if (!e.isValid())
        e = archive::Migrate(db, backend_);
    if (e.isValid()) {
        db.close();
        return Failure(unavailable, e);
    }
    // After Migrate the schema is at this program's version, which Walk, Get and the other reads
    // pass on.
    version_ = archive::kSchemaVersion;
    ready_ = true;
    return std::nullopt;
}

// Checks a read-only archive without changing it: the version must be at least 1 and an entries
// table must exist.
std::optional<QString> Archive::ConnectReadOnly() {
    QSqlDatabase db = Db();
    int version = 0;
    bool entries = false;
    QSqlError e = archive::ReadSchemaVersion(db, backend_, &version);
    if (!e.isValid() && version > 0) {
        QSqlQuery q(db);
        // WHERE 1 = 0 returns no rows, so the query only fails when the entries table is missing.
        // Its error is then cleared, and the missing table is recorded in entries.
        e = archive::Run(q, QStringLiteral("SELECT count(*) FROM entries WHERE 1 = 0"), {});
        entries = !e.isValid();
        e = QSqlError();
    }
    if (e.isValid() || version < 1 || !entries) {
        db.close();
        return QStringLiteral("%1 не является архивом Kavel").arg(name_);
    }
    if (version > archive::kSchemaVersion) {
        db.close();
        return QStringLiteral("Архив %1 создан более новой версией программы; обновите "
                              "программу")
            .arg(name_);
    }
    // An older schema is accepted as it is and its version kept, so reads use the columns that
    // version has.
    version_ = version;
    ready_ = true;
    return std::nullopt;
}

// The next Ready connects anew.
void Archive::Disconnect() {
    QSqlDatabase db = Db();
    db.close();
    ready_ = false;
}

// Returns at once once connected. For PostgreSQL without askAgain, a stored failure whose retry
// deadline has not passed is returned without connecting. SQLite never uses the table.
std::optional<QString> Archive::Ready(bool askAgain) {
    if (ready_)
        return std::nullopt;
    if (backend_ == Backend::Postgres && !askAgain) {
        const QMutexLocker lock(&unreachableLock);
        const auto it = UnreachableServers().constFind(name_);
        if (it != UnreachableServers().cend() && !it->retry.hasExpired())
            return it->why;
    }
    // Each connect to a server records its outcome: a failure is stored with a new deadline, and a
    // success removes the name, so other archives of that server stop waiting.
    std::optional<QString> problem = Connect();
    if (backend_ == Backend::Postgres) {
        const QMutexLocker lock(&unreachableLock);
        if (problem)
            UnreachableServers().insert(name_,
                                        {QDeadlineTimer(options_.unreachableRetryMs), *problem});
        else
            UnreachableServers().remove(name_);
    }
    return problem;
}

// what carries %1 for the name; the reason follows a colon.
QString Archive::Failure(const QString& what, const QSqlError& error) const {
    return what.arg(name_) + QStringLiteral(": ") + Reason(error);
}

// For a server, the message is chosen from the SQLSTATE code or the server's text. Refused
// credentials, missing rights and a missing database are tested first, so only a connection error
// that matches none of them is reported as a server that does not answer.
QString Archive::Reason(const QSqlError& error) const {
    if (backend_ == Backend::Postgres) {
        const QString text = error.databaseText().trimmed();
        const QString code = error.nativeErrorCode();
        // The server answered and said no: not a server out of reach.
        if (code == QLatin1String("28P01") || code == QLatin1String("28000") ||
            text.contains(QLatin1String("password authentication failed")) ||
            text.contains(QLatin1String("no password supplied")))
            return QStringLiteral("сервер не принял пароль пользователя (проверьте файл паролей) "
                                  "(%1)")
                .arg(text);
        if (code == QLatin1String("42501") || text.contains(QLatin1String("permission denied")))
            return QStringLiteral("у пользователя нет прав на архив (%1)").arg(text);
        if (code == QLatin1String("3D000") || text.contains(QLatin1String("does not exist")))
            return QStringLiteral("на сервере нет такой базы данных (%1)").arg(text);
        if (error.type() == QSqlError::ConnectionError)
            return QStringLiteral("сервер не отвечает (%1)").arg(text);
        return QStringLiteral("ошибка базы данных (%1)").arg(text);
    }
    // For a file, the message is chosen from SQLite's primary result code.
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
    // The first cause that matches is reported, checked in this order: folder missing, folder is a
    // file, read-only disk, read-only file, folder not writable, disk full. Otherwise SQLite's own
    // text is shown.
    case kIoError: {
        // Which of them: the folder, the disk, the file, the room.
        const QString folderPath = QFileInfo(path).absolutePath();
        if (!QFileInfo::exists(folderPath))
            return QStringLiteral("папка %1 не найдена").arg(folder);
        if (!QFileInfo(folderPath).isDir())
            return QStringLiteral("%1 — не папка, а файл").arg(folder);
        const QStorageInfo disk(folderPath);
        if (disk.isValid() && disk.isReadOnly())
            return QStringLiteral("диск с папкой %1 доступен только для чтения").arg(folder);
        if (QFileInfo::exists(path) && !QFileInfo(path).isWritable())
            return QStringLiteral("файл доступен только для чтения");
        if (!QFileInfo(folderPath).isWritable())
            return QStringLiteral("нет права записи в папку %1").arg(folder);
        if (disk.bytesAvailable() == 0)
            return QStringLiteral("на диске нет места");
        return QStringLiteral("ошибка чтения или записи (%1)").arg(error.databaseText());
    }
    default:
        return QStringLiteral("ошибка базы данных (%1)").arg(error.databaseText());
    }
}

// Opened once, on first need, and kept in outbox_. The outbox inherits this archive's options but
// is always writable, never queues into another outbox, and has foreign keys off. A failed open
// leaves outbox_ null, so the next call tries again.
Archive* Archive::Outbox(QString* error) {
    if (!outbox_) {
        ArchiveOptions options = options_;
        options.location = OutboxPath();
        options.readOnly = false;
        options.queueWhenUnavailable = false;
        options.isOutbox = true;
        // The data folder is made for it, wherever the archive is.
        QDir().mkpath(QFileInfo(OutboxPath()).absolutePath());
        std::unique_ptr<Archive> outbox =
            OpenAt(SqliteLocation{OutboxPath()}, options, error, nullptr);
        if (!outbox)
            return nullptr;
        // An outbox file that waits for another destination is refused, and its entries stay
        // there.
        if (const std::optional<QString> problem = OutboxDestinationProblem(*outbox)) {
            *error = *problem;
            return nullptr;
        }
        outbox_ = std::move(outbox);
    }
    return outbox_.get();
}

// An outbox names the archive its entries wait for, and gives them to no other.
std::optional<QString> Archive::OutboxDestinationProblem(Archive& outbox) {
    // On the first use of an outbox file, the destination is written into outbox_for. From then
    // on, opening it for any other Destination fails. Example: an outbox first used for
    // /data/a.sqlite cannot be opened for a server archive.
    const QSqlDatabase db = outbox.Db();
    QSqlError e = archive::Exec(
        db, QStringLiteral("CREATE TABLE IF NOT EXISTS outbox_for (location TEXT NOT NULL)"));
    QSqlQuery q(db);
    if (!e.isValid())
        e = archive::Run(q, QStringLiteral("SELECT location FROM outbox_for"), {});
    QString destination;
    if (!e.isValid() && q.next())
        destination = q.value(0).toString();
    else if (!e.isValid())
        e = q.lastError();
    // Ends the SELECT before the same query object runs the INSERT.
    q.finish();
    if (!e.isValid() && destination.isEmpty())
        e = archive::Run(q, QStringLiteral("INSERT INTO outbox_for VALUES (?)"), {Destination()});
    if (e.isValid())
        return outbox.Failure(QStringLiteral("Очередь %1 недоступна"), e);
    if (!destination.isEmpty() && destination != Destination())
        return QStringLiteral("Очередь %1 ждёт архив %2, а не %3")
            .arg(outbox.name_, destination, name_);
    return std::nullopt;
}

// Returns Queued only when the outbox stored the entry. Otherwise the status stays AppendResult's
// default, and the message joins the original reason with the outbox's own.
AppendResult Archive::Queue(const ArchiveEntry& entry, const QString& why) {
    AppendResult r;
    r.id = entry.id;
    QString error;
    Archive* outbox = Outbox(&error);
    if (outbox) {
        const AppendResult queued = outbox->Append(entry);
        if (queued.status == AppendStatus::Stored) {
            r.status = AppendStatus::Queued;
            r.message =
                why + QStringLiteral(". Запись оставлена в очереди %1 и будет отправлена, когда "
                                     "%2 станет доступен")
                          .arg(QDir::toNativeSeparators(OutboxPath()),
                               backend_ == Backend::Postgres ? QStringLiteral("сервер")
                                                             : QStringLiteral("архив"));
            return r;
        }
        error = queued.message;
    }
    r.message = why + QStringLiteral("; очередь тоже недоступна: ") + error;
    return r;
}

// The id is fixed first, so an entry queued now keeps the same id when it is sent later. The
// digest is always recomputed from the image and voice bytes.
AppendResult Archive::Append(ArchiveEntry entry) {
    AppendResult r;
    try {
        if (entry.id.isEmpty())
            entry.id = NewId();
        // Made here from the bytes, whatever the caller said.
        entry.digest = EntryDigest(entry.image, entry.voice);
        // An invalid time means now; any other time is stored in UTC.
        entry.time = entry.time.isValid() ? entry.time.toUTC() : Now();
        r.id = entry.id;
        const QString notStored = QStringLiteral("Запись в архив %1 не сохранена");
        if (const std::optional<QString> problem = Ready()) {
            if (Queues())
                return Queue(entry, *problem);
            r.message = *problem;
            return r;
        }
        if (options_.readOnly) {
            r.message = QStringLiteral("Архив %1 открыт только для чтения").arg(name_);
            return r;
        }
        bool added = false;
        QSqlError e;
        {
            // The watch covers only this write. A cut turns into an unavailability message and the
            // entry goes to the outbox.
            const auto watch = Watch();
            e = archive::WriteEntry(Db(), backend_, entry, &added);
            if (e.isValid())
                if (const std::optional<QString> cut = CutOff(watch.get()))
                    return Queue(entry, *cut);
        }
        if (!e.isValid()) {
            r.status = AppendStatus::Stored;
            return r;
        }
        // A file gets no second try; its failure is queued when queueing is allowed, and reported
        // otherwise.
        if (backend_ == Backend::Sqlite) {
            if (Queues())
                return Queue(entry, Failure(notStored, e));
            r.message = Failure(notStored, e);
            return r;
        }
        // The server may have gone since the last call: once more on a new
        // connection, which finds the entry there when only the reply was lost.
        Disconnect();
        // askAgain bypasses the unreachable table, so the retry really connects even if another
        // archive just marked the server.
        if (const std::optional<QString> problem = Ready(true))
            return Queue(entry, *problem);
        {
            const auto watch = Watch();
            e = archive::WriteEntry(Db(), backend_, entry, &added);
            if (e.isValid())
                if (const std::optional<QString> cut = CutOff(watch.get()))
                    return Queue(entry, *cut);
        }
        if (!e.isValid()) {
            r.status = AppendStatus::Stored;
            return r;
        }
        // A second failure on a fresh connection goes to the outbox with the server's reason.
        return Queue(entry, Failure(notStored, e));
    } catch (const std::exception& e) {
        // Only an exception sets Failed; the other failures return either Queued or the default
        // status, with a message.
        r.status = AppendStatus::Failed;
        r.message = Unexpected(e);
        return r;
    }
}

// Writes the note straight into the outbox's SQLite connection. Returns a message only when that
// also fails; an empty why from AddNote therefore never shows.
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

// The note's id and time are fixed once, so the retry and the outbox carry the same note.
std::optional<QString> Archive::AddNote(const QString& entryId, const QString& text) {
    try {
        const ArchiveNote note{NewId(), entryId, Now(), text};
        if (const std::optional<QString> problem = Ready()) {
            if (Queues())
                return QueueNote(note, *problem);
            return problem;
        }
        archive::NoteWrite outcome;
        QSqlError e;
        {
            const auto watch = Watch();
            e = archive::WriteNote(Db(), backend_, note, true, &outcome);
            if (e.isValid())
                if (const std::optional<QString> cut = CutOff(watch.get()))
                    return QueueNote(note, *cut);
        }
        if (e.isValid() && backend_ == Backend::Postgres) {
            Disconnect();
            if (const std::optional<QString> problem = Ready(true))
                return QueueNote(note, *problem);
            // The retry on a fresh server connection runs without a watch, unlike the first write.
            e = archive::WriteNote(Db(), backend_, note, true, &outcome);
        }
        if (e.isValid())
            return Failure(QStringLiteral("Заметка в архив %1 не сохранена"), e);
        // Notes for an entry missing from the destination go to the outbox only when this Archive
        // has already opened its outbox and the entry is found there. Otherwise the missing entry
        // is reported.
        if (outcome == archive::NoteWrite::NoEntry) {
            // An entry still waiting in the outbox takes its notes there.
            if (Queues() && outbox_) {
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

// Binds the condition's values first, then limit and offset, in the order of the placeholders.
// Example: limit 20, offset 40 gives the third page of 20, newest first, with seq breaking ties of
// equal time.
std::optional<QString> Archive::Walk(const QString& where, const QVariantList& values, int limit,
                                     int offset, const EntrySink& sink) {
    if (const std::optional<QString> problem = Ready())
        return problem;
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM entries e WHERE %2 ORDER BY e.time_ms DESC, e.seq "
                             "DESC LIMIT ? OFFSET ?")
                  .arg(archive::SummaryColumns(version_), where));
    for (const QVariant& v : values)
        q.addBindValue(v);
    // A negative limit means no limit (INT_MAX rows); a negative offset counts as 0.
    q.addBindValue(limit < 0 ? std::numeric_limits<int>::max() : limit);
    q.addBindValue(std::max(offset, 0));
    const auto watch = Watch();
    QSqlError e = q.exec() ? QSqlError() : q.lastError();
    // Row by row: a listing of a million entries never sits in memory.
    while (!e.isValid() && q.next())
        if (!sink(archive::EntryOfRow(q, false, version_)))
            return std::nullopt;
    if (!e.isValid())
        e = q.lastError();
    if (!e.isValid())
        return std::nullopt;
    if (const std::optional<QString> cut = CutOff(watch.get()))
        return cut;
    // After a server error, the connection is dropped so the next Ready connects anew. This
    // happens even without a watch cut.
    if (backend_ == Backend::Postgres)
        Disconnect(); // the next call connects anew
    return Failure(archive::kMsgNotRead, e);
}

// Collects every row. On error the list is emptied, so rows read before the failure never come
// with an error.
ArchiveResult<QList<ArchiveEntry>> Archive::Select(const QString& where, const QVariantList& values,
                                                   int limit, int offset) {
    ArchiveResult<QList<ArchiveEntry>> r;
    const std::optional<QString> problem =
        Walk(where, values, limit, offset, [&r](const ArchiveEntry& e) {
            r.value.append(e);
            return true;
        });
    if (problem) {
        r.value.clear();
        r.error = *problem;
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
    ArchiveResult<QList<ArchiveEntry>> r;
    QString where;
    QVariantList values;
    if (const std::optional<QString> problem = SearchCondition(text, limit, &where, &values)) {
        r.error = *problem;
        return r;
    }
    // Text that gives no condition (blank) returns an empty list with no error, not every entry.
    if (where.isEmpty())
        return r;
    return Select(where, values, limit, offset);
}

// A serial wins over search. A null search lists everything. A non-null search goes through
// SearchCondition, whose empty condition walks nothing.
std::optional<QString> Archive::WalkListing(const QString& serial, const QString& search, int limit,
                                            const EntrySink& sink) {
    if (!serial.isEmpty())
        return Walk(QStringLiteral("e.serial = ?"), {serial}, limit, 0, sink);
    if (search.isNull())
        return Walk(QStringLiteral("1 = 1"), {}, limit, 0, sink);
    QString where;
    QVariantList values;
    if (const std::optional<QString> problem = SearchCondition(search, limit, &where, &values))
        return problem;
    if (where.isEmpty())
        return std::nullopt;
    return Walk(where, values, limit, 0, sink);
}

// A day read from the text becomes a time range. Otherwise the text is matched against the serial
// exactly, against the phone term when it looks like a phone, and against the start of name and
// file terms.
std::optional<QString> Archive::SearchCondition(const QString& text, int limit, QString* where,
                                                QVariantList* values) {
    // From the start of that local day up to the start of the next, in milliseconds since the
    // epoch.
    if (const std::optional<QDate> day = SearchDay(text)) {
        *where = QStringLiteral("e.time_ms >= ? AND e.time_ms < ?");
        *values = {day->startOfDay().toMSecsSinceEpoch(),
                   day->addDays(1).startOfDay().toMSecsSinceEpoch()};
        return std::nullopt;
    }
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QString phone = LooksLikePhone(t) ? PhoneTerm(t) : QString();
    const QString name = NameTerm(t);
    // The names that start with it: a range of the index, up to the text
    // with its last character one further.
    QString past = name;
    // Example: name "ка" gives past "кб". term >= "ка" AND term < "кб" then covers every term
    // starting with "ка", using the index.
    if (!past.isEmpty())
        past.back() = QChar(char16_t(past.back().unicode() + 1));
    const QString nameKinds =
        QStringLiteral("%1, %2").arg(int(TermKind::Name)).arg(int(TermKind::File));

    // A start that many names share ("К") is best found walking the entries
    // newest first and stopping at the limit; a rare one, by its terms.
    bool common = false;
    // Counts matching terms, but the inner LIMIT stops at max(2000, limit) rows, so a common start
    // costs at most that many. A count that reaches the cap marks the start as common.
    if (!name.isEmpty() && limit > 0) {
        if (const std::optional<QString> problem = Ready())
            return problem;
        constexpr int kCommon = 2000;
        QSqlQuery q(Db());
        const QSqlError e = archive::Run(
            q,
            QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM search_terms WHERE term >= ? AND "
                           "term < ? AND kind IN (%1) LIMIT %2) AS found")
                .arg(nameKinds)
                .arg(std::max(kCommon, limit)),
            {name, past});
        if (e.isValid())
            return Failure(archive::kMsgNotRead, e);
        common = q.next() && q.value(0).toInt() >= std::max(kCommon, limit);
    }
    // For a common start, the condition is tested entry by entry as Walk reads newest first, so it
    // stops after limit matches. The values follow the placeholders: serial, name, past, then
    // phone.
    if (common) {
        QString terms =
            QStringLiteral("(t.kind IN (%1) AND t.term >= ? AND t.term < ?)").arg(nameKinds);
        *values = {t, name, past};
        if (!phone.isEmpty()) {
            terms += QStringLiteral(" OR (t.kind = %1 AND t.term = ?)").arg(int(TermKind::Phone));
            *values << phone;
        }
        *where = QStringLiteral("e.serial = ? OR EXISTS (SELECT 1 FROM search_terms t WHERE "
                                "t.entry_seq = e.seq AND (%1))")
                     .arg(terms);
        return std::nullopt;
    }
    // For a rare start, the matching seqs are gathered by a UNION of index lookups. The values
    // again follow the parts: serial, phone, then name and past.
    QStringList parts{QStringLiteral("SELECT seq FROM entries WHERE serial = ?")};
    *values = {t};
    if (!phone.isEmpty()) {
        parts << QStringLiteral("SELECT entry_seq FROM search_terms WHERE term = ? AND kind = %1")
                     .arg(int(TermKind::Phone));
        *values << phone;
    }
    if (!name.isEmpty()) {
        parts << QStringLiteral("SELECT entry_seq FROM search_terms WHERE term >= ? AND term < ? "
                                "AND kind IN (%1)")
                     .arg(nameKinds);
        *values << name << past;
    }
    *where = QStringLiteral("e.seq IN (%1)").arg(parts.join(QStringLiteral(" UNION ")));
    return std::nullopt;
}

// Finds the serial of the newest entry saved from the same project file whose settings bytes equal
// those of image. It checks at most the 50 newest entries of that name that have a serial. No
// match, or a name with no term, gives an empty value and no error.
ArchiveResult<QString> Archive::SerialOfProject(const QString& fileName, const QByteArray& image) {
    ArchiveResult<QString> r;
    const QString term = NameTerm(fileName);
    if (term.isEmpty())
        return r;
    if (const std::optional<QString> problem = Ready()) {
        r.error = *problem;
        return r;
    }
    // The settings are the bytes before the transfer checksum.
    constexpr int kSettingsBytes = kImageChecksumOffset;
    constexpr int kLooked = 50; // the newest of that name; older ones are history
    const auto watch = Watch();
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    QSqlError e = archive::Run(q,
                               QStringLiteral("SELECT e.serial, e.image FROM entries e JOIN "
                                              "search_terms t ON t.entry_seq = e.seq WHERE "
                                              "t.term = ? AND t.kind = %1 AND e.project_file = ? "
                                              "AND e.serial <> '' ORDER BY e.time_ms DESC LIMIT %2")
                                   .arg(int(TermKind::File))
                                   .arg(kLooked),
                               {term, fileName});
    while (!e.isValid() && q.next()) {
        const QByteArray bytes = q.value(1).toByteArray();
        // Both images must hold at least the settings bytes; shorter ones never match.
        if (bytes.size() >= kSettingsBytes && image.size() >= kSettingsBytes &&
            bytes.left(kSettingsBytes) == image.left(kSettingsBytes)) {
            r.value = q.value(0).toString();
            return r;
        }
    }
    if (!e.isValid())
        e = q.lastError();
    if (e.isValid())
        r.error = CutOff(watch.get()).value_or(Failure(archive::kMsgNotRead, e));
    return r;
}

// The else branch covers both a failed statement and a count that returned no row.
ArchiveResult<int> Archive::CountSerial(const QString& serial) {
    ArchiveResult<int> r;
    if (const std::optional<QString> problem = Ready()) {
        r.error = *problem;
        return r;
    }
    const auto watch = Watch();
    QSqlQuery q(Db());
    QSqlError e =
        archive::Run(q, QStringLiteral("SELECT count(*) FROM entries WHERE serial = ?"), {serial});
    if (!e.isValid() && q.next())
        r.value = q.value(0).toInt();
    else
        r.error = CutOff(watch.get())
                      .value_or(Failure(archive::kMsgNotRead, e.isValid() ? e : q.lastError()));
    return r;
}

ArchiveResult<std::optional<ArchiveEntry>> Archive::Get(const QString& id) {
    ArchiveResult<std::optional<ArchiveEntry>> r;
    if (const std::optional<QString> problem = Ready()) {
        r.error = *problem;
        return r;
    }
    const auto watch = Watch();
    // version_ tells ReadEntry which columns this archive's schema has.
    if (const QSqlError e = archive::ReadEntry(Db(), id, &r.value, version_); e.isValid())
        r.error = CutOff(watch.get()).value_or(Failure(archive::kMsgNotRead, e));
    return r;
}

ArchiveResult<QStringList> Archive::IdsStartingWith(const QString& prefix, int limit) {
    ArchiveResult<QStringList> r;
    // The prefix is lowered to match ids as NewId writes them: QUuid text is lowercase hex. An
    // empty prefix returns nothing rather than every id.
    const QString from = prefix.toLower();
    if (from.isEmpty())
        return r;
    if (const std::optional<QString> problem = Ready()) {
        r.error = *problem;
        return r;
    }
    // The ids from the prefix up to the prefix with its last character one
    // further: a range of the id's index.
    QString past = from;
    // Example: prefix "3f" gives past "3g", the range of ids starting with "3f".
    past.back() = QChar(char16_t(past.back().unicode() + 1));
    // COLLATE "C" makes PostgreSQL compare ids byte by byte, as SQLite does, so the range holds
    // exactly the ids with that prefix whatever the database's collation. The limit is at least 1.
    const QString column =
        backend_ == Backend::Postgres ? QStringLiteral("id COLLATE \"C\"") : QStringLiteral("id");
    const auto watch = Watch();
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    QSqlError e = archive::Run(q,
                               QStringLiteral("SELECT id FROM entries WHERE %1 >= ? AND %1 < ? "
                                              "ORDER BY %1 LIMIT ?")
                                   .arg(column),
                               {from, past, std::max(limit, 1)});
    while (!e.isValid() && q.next())
        r.value << q.value(0).toString();
    if (!e.isValid())
        e = q.lastError();
    if (e.isValid()) {
        r.value.clear();
        r.error = CutOff(watch.get()).value_or(Failure(archive::kMsgNotRead, e));
    }
    return r;
}

ArchiveResult<QList<ArchiveNote>> Archive::Notes(const QString& entryId) {
    ArchiveResult<QList<ArchiveNote>> r;
    if (const std::optional<QString> problem = Ready()) {
        r.error = *problem;
        return r;
    }
    const auto watch = Watch();
    QSqlQuery q(Db());
    // Ordered by time, then id, so notes written in the same millisecond keep a fixed order.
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
        r.error = CutOff(watch.get()).value_or(Failure(archive::kMsgNotRead, e));
    return r;
}

// Copies a SQLite archive to part and checks every entry as it goes. Returns empty both on success
// and on a stop; counts->cancelled tells the two apart. The VACUUM INTO runs under
// WatchLongStatement's watch, so a cancel can interrupt it.
QString Archive::CopyFileTo(const QString& part, const CopyControl& control, MergeCounts* counts) {
    if (const std::optional<QString> problem = Ready())
        return *problem;
    // SQLite copies its own file whole, page by page: every entry as it is
    // kept, a damaged one with the digest that tells it.
    QSqlError e;
    {
        const auto watch = WatchLongStatement();
        QSqlQuery q(Db());
        if (!q.prepare(QStringLiteral("VACUUM INTO ?"))) {
            e = q.lastError();
        } else {
            q.addBindValue(part);
            if (!q.exec())
                e = q.lastError();
        }
        // Counts as a stop when the watch cut the statement or the cancel check says so now. Any
        // statement error is then not reported.
        counts->cancelled =
            (watch && !watch->Cut().isEmpty()) || (control.cancelled && control.cancelled());
    }
    if (counts->cancelled)
        return {};
    if (e.isValid())
        return Failure(QStringLiteral("Архив %1 не скопирован"), e);
    // A copy travels as one file: no write-ahead log beside it.
    {
        // A unique connection name, so the copy's connection never meets another one.
        const QString name = QStringLiteral("kavel-copy-%1").arg(QUuid::createUuid().toString());
        {
            QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            copy.setDatabaseName(part);
            if (!copy.open())
                e = copy.lastError();
            else
                e = archive::Exec(copy, QStringLiteral("PRAGMA journal_mode = DELETE"));
            // Closed, and the QSqlDatabase destroyed at the end of the block, before
            // removeDatabase drops the connection.
            copy.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (e.isValid())
            return Failure(QStringLiteral("Копия архива %1 не закрыта"), e);
    }
    // Every entry's bytes looked at as they are read, so the damaged ones are named.
    qint64 total = 0;
    // Counted only when progress is reported; otherwise total stays 0.
    if (control.progress) {
        QSqlQuery count(Db());
        if (!archive::Run(count, QStringLiteral("SELECT count(*) FROM entries"), {}).isValid() &&
            count.next())
            total = count.value(0).toLongLong();
    }
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    // Reads the source archive, of which part is a page-for-page copy, so both hold the same
    // entries.
    e = archive::Run(q, QStringLiteral("SELECT id, kind, image, voice, digest FROM entries"), {});
    constexpr int kLookEvery = 1000; // entries between two looks at a stop
    qint64 done = 0;
    while (!e.isValid() && q.next()) {
        ArchiveEntry entry;
        entry.id = q.value(0).toString();
        entry.kind = EntryKindFromWord(q.value(1).toString());
        entry.image = q.value(2).toByteArray();
        entry.voice = q.value(3).toByteArray();
        entry.digest = q.value(4).toString();
        // EntryDamage gives non-empty text for an entry whose bytes do not agree with its stored
        // digest; its id is recorded.
        if (!EntryDamage(entry).isEmpty())
            counts->damaged << entry.id;
        ++counts->entries;
        // Progress and the cancel check come every 1000 entries. Example: with 2500 entries,
        // progress is reported at 1000 and 2000, then once as (2500, 2500) at the end.
        if (++done % kLookEvery == 0) {
            if (control.progress)
                control.progress(done, total);
            if (control.cancelled && control.cancelled()) {
                counts->cancelled = true;
                return {};
            }
        }
    }
    if (!e.isValid())
        e = q.lastError();
    if (e.isValid())
        return Failure(archive::kMsgNotRead, e);
    if (control.progress)
        control.progress(total, total);
    return {};
}

} // namespace kavel
