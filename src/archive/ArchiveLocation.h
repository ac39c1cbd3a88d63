#pragma once
// Where an archive lives: a SQLite file on this computer, or a PostgreSQL
// database a team shares, named by a connection text as libpq reads one:
// "postgresql://user@host:port/db?passfile=/path" ("postgres://" too, in any
// letter case), or "host=... user=... dbname=... passfile=...". A text that
// starts "postgresql:" but is no such address, or names another kind of
// address, is refused, never taken for a file. Any other text is a SQLite
// file's path, kept as written.

#include <QString>

#include <optional>
#include <variant>

namespace kavel {

struct SqliteLocation {
    QString path;
};

// Empty fields (and port -1) are left to libpq, which takes them from its
// environment (PGHOST, PGPORT, PGUSER, PGDATABASE) or its defaults. A
// password comes from the passfile (or libpq's own PGPASSFILE, PGPASSWORD),
// never from the text.
struct PostgresLocation {
    QString host;
    int port = -1;
    QString user;
    QString database;
    QString passfile;
    int connectTimeoutSeconds = 5;
};

using ArchiveLocation = std::variant<SqliteLocation, PostgresLocation>;

// The location a text names, or the reason it names none (in Russian). A
// password written into the text in any form is refused, and no message
// repeats it or the text. SQLite's in-memory database, its file: addresses
// and folders are refused too: the archive must be a file that stays.
std::optional<ArchiveLocation> ParseArchiveLocation(const QString& text, QString* error);

// How messages name a parsed archive: the file's path, or the connection
// text rebuilt from its fields (with no password, since it never has one).
QString DescribeLocation(const ArchiveLocation& location);

// How messages name any text given as a location, parsed or not: a file's
// path as written; a connection text with every password in it replaced by
// "***"; a placeholder for a connection text that cannot be read, since
// where its password ends is not known.
QString MaskedLocation(const QString& text);

// The archive file in the program's data folder, the same for the window and
// kavelctl (~/.local/share/kavel, %APPDATA%\Kavel), and beside it the outbox
// of one archive (named by Archive::Destination), holding its entries while
// it cannot take them: one file an archive, so that they go nowhere else.
// (An older version kept one archive-outbox.sqlite for every server there;
// it is left as it is.)
QString DefaultArchivePath();
QString DefaultOutboxPath(const QString& destination);

} // namespace kavel
