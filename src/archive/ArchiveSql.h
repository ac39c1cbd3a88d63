#pragma once
// The archive's database as both back ends hold it: the schema's versions
// and the steps between them, the few SQL words that differ, and the
// transaction calls. Used by Archive; the tests build old versions with it.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>

namespace kavel::archive {

enum class Backend { Sqlite, Postgres };

// The version this program writes. Version 1 is the first: entries and
// notes. Version 2 adds the search terms, filled for the entries already
// there. Version 3 adds each entry's digest of its bytes (given to the
// entries already there whose bytes pass the image's own checks), the
// entry a restore put back, and the index of the terms by entry.
inline constexpr int kSchemaVersion = 3;
// The first version whose entries carry a digest.
inline constexpr int kDigestVersion = 3;

// The SQLite page an archive is made with: an entry's row (about 2 KB of
// image and voice table) leaves most of a 4 KB page unused, while seven of
// them fill a 16 KB page.
inline constexpr int kSqlitePageSize = 16384;

// How a failed read names the archive (%1), one text for every call.
inline const QString kMsgNotRead = QStringLiteral("Архив %1 не прочитан");

// Runs one statement; an invalid error when it succeeded.
QSqlError Exec(const QSqlDatabase& db, const QString& sql);
// Prepares, binds in order and runs; the query stays positioned for reading.
QSqlError Run(QSqlQuery& query, const QString& sql, std::initializer_list<QVariant> values);

// A transaction that takes the write lock at once (SQLite's BEGIN IMMEDIATE),
// so that two writers wait for each other instead of failing midway.
QSqlError Begin(const QSqlDatabase& db, Backend backend);
QSqlError Commit(const QSqlDatabase& db);
void Rollback(const QSqlDatabase& db);

// The version of the schema the database holds (0 when it is empty).
QSqlError ReadSchemaVersion(const QSqlDatabase& db, Backend backend, int* version);

// Brings the database to version upTo (the current by default), one
// transaction a step; a database at it or past it is left alone.
QSqlError Migrate(const QSqlDatabase& db, Backend backend, int upTo = kSchemaVersion);

} // namespace kavel::archive
