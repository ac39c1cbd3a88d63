#pragma once
// Where an archive lives: a SQLite file on this computer, or a PostgreSQL
// database a team shares, named by a connection text
// "postgresql://user@host:port/db?passfile=/path" ("postgres://" too). Any
// other text is a SQLite file's path.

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

// The location a text names, or the reason it names none (in Russian; a
// password written into the text is refused, and the message never repeats
// it).
std::optional<ArchiveLocation> ParseArchiveLocation(const QString& text, QString* error);

// How messages name the archive: the file's path, or the connection text
// rebuilt from its fields (with no password, since it never has one).
QString DescribeLocation(const ArchiveLocation& location);

// The archive file in the program's data folder, the same for the window and
// kavelctl (~/.local/share/kavel, %APPDATA%\Kavel), and the outbox beside it
// that holds entries for a server that cannot be reached.
QString DefaultArchivePath();
QString DefaultOutboxPath();

} // namespace kavel
