// The texts that name an archive: a file's path, or a PostgreSQL connection
// text read as libpq reads one. A password written into a text, in any
// spelling, is refused, and neither it nor the text reaches a message; a
// text that is no file (SQLite's memory, its file: addresses, a folder) is
// refused as well.
#include "archive/ArchiveFixture.h"

#include <QDir>
#include <QTemporaryDir>

namespace kavel::test {
namespace {

// Every password below holds this word, so that a message holding any part
// of one (decoded or not) is caught.
const QString kSecretWord = QStringLiteral("SECRET");

bool HoldsSecret(const QString& message) {
    const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(message.toUtf8()));
    return message.contains(kSecretWord, Qt::CaseInsensitive) ||
           decoded.contains(kSecretWord, Qt::CaseInsensitive);
}

const char* const kPasswordSpellings[] = {
    // user:password@, as libpq splits it
    "postgresql://inst:Pa55-SECRET@db.example/kavel",
    "postgres://inst:Pa55-SECRET@db.example:5432/kavel",
    "postgresql://:Pa55-SECRET@db.example/kavel",
    "postgresql://inst:Pa55-SECRET@db.example",
    "postgresql://inst:Pa55-SECRET@db.example?passfile=/home/me/.pgpass",
    "postgresql://inst:Pa55-SECRET@/kavel?host=/run/postgresql",
    "postgresql://inst:Pa55@SECRET@db.example/kavel",
    "postgresql://inst:Pa55/SECRET@db.example/kavel",
    "postgresql://inst:@db.example/kavel",
    // the ':' percent-encoded: the user name, decoded, holds it
    "postgresql://inst%3APa55-SECRET@db.example/kavel",
    "postgresql://inst%3aPa55-SECRET@db.example/kavel",
    // a password parameter, its key in any letter case or encoded
    "postgresql://db.example/kavel?password=Pa55-SECRET",
    "postgresql://db.example/kavel?PassWord=Pa55-SECRET",
    "postgresql://db.example/kavel?pass%77ord=Pa55-SECRET",
    "postgresql://db.example/kavel?%70%61%73%73%77%6F%72%64=Pa55-SECRET",
    "postgresql://db.example/kavel?passfile=/x&password=Pa55-SECRET",
    "postgresql://db.example/kavel?password=Pa55=SECRET",
    "postgresql://db.example/kavel?password%3DPa55-SECRET",
    "postgresql://db.example/kavel?sslpassword=Pa55-SECRET",
    "postgresql://db.example/kavel?user=inst:Pa55-SECRET",
    // a connection text inside a field
    "postgresql://db.example/postgresql%3A%2F%2Finst%3APa55-SECRET%40h%2Fdb",
    // blanks, letter case and broken schemes that once passed for a file
    " postgresql://inst:Pa55-SECRET@db.example/kavel",
    "postgresql://inst:Pa55-SECRET@db.example/kavel \n",
    "\xEF\xBB\xBFpostgresql://inst:Pa55-SECRET@db.example/kavel",
    "POSTGRESQL://inst:Pa55-SECRET@db.example/kavel",
    "PostgreS://inst:Pa55-SECRET@db.example/kavel",
    "postgresql:/inst:Pa55-SECRET@db.example/kavel",
    "postgresql:inst:Pa55-SECRET@db.example/kavel",
    "postgresql:\\\\inst:Pa55-SECRET@db.example\\kavel",
    // libpq's keyword=value form
    "host=db.example user=inst password=Pa55-SECRET dbname=kavel",
    "host=db.example password = 'Pa55 SECRET' dbname=kavel",
    "host=db.example PASSWORD=Pa55-SECRET",
    "host=db.example dbname=kavel password='Pa55-SECRET",
    "user=inst:Pa55-SECRET host=db.example",
    "user=inst\\:Pa55-SECRET host=db.example",
    // other addresses, and a file's name that holds one
    "jdbc:postgresql://db.example/kavel?user=inst&password=Pa55-SECRET",
    "jdbc:postgresql://inst:Pa55-SECRET@db.example/kavel",
    "mysql://inst:Pa55-SECRET@db.example/kavel",
    "/home/u/archive password=Pa55-SECRET.sqlite",
};

TEST(ArchivePasswordInText, EverySpellingIsRefusedAndNeverRepeated) {
    for (const char* spelling : kPasswordSpellings) {
        const QString text = QString::fromUtf8(spelling);
        SCOPED_TRACE(spelling);
        QString error;
        EXPECT_FALSE(ParseArchiveLocation(text, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(HoldsSecret(error)) << error.toStdString();
        EXPECT_FALSE(error.contains(text.trimmed())) << error.toStdString();
        const QString masked = MaskedLocation(text);
        EXPECT_FALSE(HoldsSecret(masked)) << masked.toStdString();
        EXPECT_FALSE(masked.isEmpty());
    }
}

// The same texts given to the archive itself: nothing it returns or prints
// holds the password, and no file is made of them.
TEST(ArchivePasswordInText, TheArchiveNeitherOpensNorPrintsOne) {
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QStringList printed;
    static QStringList* sink = nullptr;
    sink = &printed;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { sink->append(text); });
    for (const char* spelling : kPasswordSpellings) {
        SCOPED_TRACE(spelling);
        ArchiveOptions o;
        o.location = QString::fromUtf8(spelling);
        o.outboxPath = dir.filePath(QStringLiteral("outbox.sqlite"));
        QString error;
        QString warning;
        EXPECT_FALSE(Archive::Open(o, &error, &warning));
        EXPECT_FALSE(HoldsSecret(error + warning)) << error.toStdString();
    }
    qInstallMessageHandler(previous);
    sink = nullptr;
    QDir::setCurrent(before);
    EXPECT_FALSE(HoldsSecret(printed.join(QLatin1Char('\n'))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

struct ServerCase {
    const char* text;
    const char* host;
    int port;
    const char* user;
    const char* database;
    const char* passfile;
    int timeout;
};

const ServerCase kServers[] = {
    {"postgresql://installer@db.example/kavel?passfile=/home/me/.pgpass", "db.example", -1,
     "installer", "kavel", "/home/me/.pgpass", 5},
    {"postgresql:///kavel?host=/var/run/postgresql", "/var/run/postgresql", -1, "", "kavel", "", 5},
    {"postgresql://kavel@db.example:5433/archive?passfile=/home/u/.pgpass&connect_timeout=12",
     "db.example", 5433, "kavel", "archive", "/home/u/.pgpass", 12},
    {"POSTGRES://db/archive", "db", -1, "", "archive", "", 5},
    {"postgresql://", "", -1, "", "", "", 5}, // everything from libpq's environment
    {"postgresql://kavel@localhost/a?host=/run/postgresql", "/run/postgresql", -1, "kavel", "a", "",
     5},
    {"  postgresql://kavel@db.example/archive \t", "db.example", -1, "kavel", "archive", "", 5},
    {"postgresql://db.example:/kavel", "db.example", -1, "", "kavel", "", 5},
    {"postgresql://[::1]:5433/kavel", "::1", 5433, "", "kavel", "", 5},
    // decoded wherever libpq decodes
    {"postgresql://%2Fvar%2Frun%2Fpostgresql/kavel", "/var/run/postgresql", -1, "", "kavel", "", 5},
    {"postgresql://Ivan%20Petrov@db.example/%D0%B0%D1%80%D1%85%D0%B8%D0%B2?pass%66ile=/a%20b",
     "db.example", -1, "Ivan Petrov", "архив", "/a b", 5},
    {"postgresql://db.example/kavel?user=installer&dbname=other&port=6000", "db.example", 6000,
     "installer", "other", "", 5},
    // libpq's keyword=value form
    {"host=db.example port=5433 user=installer dbname=kavel passfile=/home/me/.pgpass "
     "connect_timeout=7",
     "db.example", 5433, "installer", "kavel", "/home/me/.pgpass", 7},
    {"host = /var/run/postgresql dbname='архив Kavel'", "/var/run/postgresql", -1, "",
     "архив Kavel", "", 5},
    {"dbname=kavel passfile='C:\\\\Users\\\\me\\\\pgpass'", "", -1, "", "kavel",
     "C:\\Users\\me\\pgpass", 5},
};

// Files are kept as written, blanks and all.
const char* const kFiles[] = {
    "/home/u/archive.sqlite", "C:/Users/u/archive.sqlite", "/home/Иван/Мой архив/архив 2024.sqlite",
    "archive.sqlite ",        "postgres-archive.sqlite",   "/home/u/my@work/archive.sqlite",
};

TEST(ArchiveLocationText, NamesAFile) {
    for (const char* path : kFiles) {
        SCOPED_TRACE(path);
        QString error;
        const auto location = ParseArchiveLocation(QString::fromUtf8(path), &error);
        ASSERT_TRUE(location) << error.toStdString();
        ASSERT_TRUE(std::holds_alternative<SqliteLocation>(*location));
        EXPECT_EQ(std::get<SqliteLocation>(*location).path, QString::fromUtf8(path));
    }
}

TEST(ArchiveLocationText, NamesAServer) {
    for (const ServerCase& c : kServers) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto location = ParseArchiveLocation(QString::fromUtf8(c.text), &error);
        ASSERT_TRUE(location) << error.toStdString();
        ASSERT_TRUE(std::holds_alternative<PostgresLocation>(*location));
        const auto& pg = std::get<PostgresLocation>(*location);
        EXPECT_EQ(pg.host, QString::fromUtf8(c.host));
        EXPECT_EQ(pg.port, c.port);
        EXPECT_EQ(pg.user, QString::fromUtf8(c.user));
        EXPECT_EQ(pg.database, QString::fromUtf8(c.database));
        EXPECT_EQ(pg.passfile, QString::fromUtf8(c.passfile));
        EXPECT_EQ(pg.connectTimeoutSeconds, c.timeout);
    }
}

struct RefusedCase {
    const char* text;
    const char* said; // in the message
};

const RefusedCase kRefused[] = {
    {"", "Не указан"},
    {" \t ", "Не указан"},
    {"postgresql://db/archive?sslmode=require", "sslmode"},
    {"postgresql://db/a?passfile=/x;host=evil", "имя=значение"},
    {"postgresql://db/a?passfile=/x;y", "';'"},
    {"postgresql:", "postgresql://"},
    {"postgres:/db/kavel", "postgresql://"},
    {"POSTGRESQL:db", "postgresql://"},
    {"postgresql://db:port/kavel", "Порт"},
    {"postgresql://db:70000/kavel", "Порт"},
    {"postgresql://db:0/kavel", "Порт"},
    {"postgresql://a,b/kavel", "один сервер"},
    {"postgresql://db/kavel?host=a,b", "один сервер"},
    {"postgresql://[::1/kavel", "postgresql://"},
    {"postgresql://db/ka%ZZvel", "%"},
    {"postgresql://db/ka%00vel", "%"},
    {"postgresql://db/kavel?x", "имя=значение"},
    {"postgresql://db/kavel?a=1&&b=2", "имя=значение"},
    {"postgresql://db/kavel?connect_timeout=0", "connect_timeout"},
    {"host=db dbname", "имя=значение"},
    {"host=db dbname='kavel", "кавычка"},
    {"host=db sslmode=require", "sslmode"},
    {"mysql://db/kavel", "postgresql://"},
    // SQLite's own names for what is no file
    {":memory:", "файлом"},
    {" :memory: ", "файлом"},
    {"file:archive.sqlite?mode=memory", "файлом"},
    {"FILE:///tmp/archive.sqlite", "файлом"},
    {"/tmp/kavel-archives/", "это папка, а не файл архива"},
#ifdef Q_OS_WIN
    {"C:\\archives\\", "это папка, а не файл архива"},
#endif
};

TEST(ArchiveLocationText, RefusesWhatNamesNoArchive) {
    for (const RefusedCase& c : kRefused) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_FALSE(ParseArchiveLocation(QString::fromUtf8(c.text), &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.said))) << error.toStdString();
    }
}

TEST(ArchiveLocationText, AFolderIsNoArchiveFile) {
    QTemporaryDir dir;
    for (const QString& folder :
         {dir.path(), dir.path() + QStringLiteral("/"), dir.path() + QStringLiteral("/.")}) {
        SCOPED_TRACE(folder.toStdString());
        QString error;
        EXPECT_FALSE(ParseArchiveLocation(folder, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("это папка, а не файл архива")))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(folder))) << error.toStdString();
    }
    // Nothing was made in it.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

struct MaskCase {
    const char* text;
    const char* shown; // nullptr: neither the password nor the text is shown
};

const MaskCase kMasks[] = {
    {"/home/Иван/Мой архив/archive.sqlite", "/home/Иван/Мой архив/archive.sqlite"},
    {"archive.sqlite ", "archive.sqlite "},
    {":memory:", ":memory:"},
    {"postgresql://installer@db.example/kavel?passfile=/home/me/.pgpass",
     "postgresql://installer@db.example/kavel?passfile=/home/me/.pgpass"},
    {" postgresql://installer@db.example/kavel\n", "postgresql://installer@db.example/kavel"},
    {"host=db.example dbname=kavel", "host=db.example dbname=kavel"},
    {"postgresql://inst:Pa55-SECRET@db.example/kavel", "postgresql://inst:***@db.example/kavel"},
    {"postgresql://inst:@db.example/kavel", "postgresql://inst:***@db.example/kavel"},
    {"postgresql://inst%3APa55-SECRET@db.example/kavel",
     "postgresql://inst%3A***@db.example/kavel"},
    {"postgresql://db.example/kavel?passfile=/x&pass%77ord=Pa55-SECRET",
     "postgresql://db.example/kavel?passfile=/x&pass%77ord=***"},
    {"postgresql://db.example/kavel?password=Pa55-SECRET&connect_timeout=3",
     "postgresql://db.example/kavel?password=***&connect_timeout=3"},
    {"host=db.example password = 'Pa55 SECRET' dbname=kavel",
     "host=db.example password = *** dbname=kavel"},
    {"user=inst:Pa55-SECRET host=db.example", "user=inst:*** host=db.example"},
    {"user='inst:Pa55 SECRET' host=db.example", "user=*** host=db.example"},
    {"postgresql:/inst:Pa55-SECRET@db.example/kavel", nullptr},
    {"postgresql://inst:Pa55/SECRET@db.example/kavel", nullptr},
    {"postgresql://inst:Pa55@SECRET@db.example/kavel", nullptr},
    {"postgresql://db.example/kavel?password=Pa55=SECRET", nullptr},
    {"host=db.example password='Pa55-SECRET", nullptr},
    {"postgresql://db.example/kavel?sslmode=require&x=Pa55-SECRET", nullptr},
    {"mysql://inst:Pa55-SECRET@db.example/kavel", nullptr},
    {"file:/tmp/a.sqlite?x=Pa55-SECRET", nullptr},
    {"/home/u/archive password=Pa55-SECRET.sqlite", nullptr},
};

TEST(ArchiveLocationMask, ShowsFilesAsWrittenAndHidesPasswords) {
    for (const MaskCase& c : kMasks) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const QString masked = MaskedLocation(text);
        if (c.shown) {
            EXPECT_EQ(masked, QString::fromUtf8(c.shown));
            continue;
        }
        EXPECT_FALSE(HoldsSecret(masked)) << masked.toStdString();
        EXPECT_FALSE(masked.contains(text.trimmed())) << masked.toStdString();
        EXPECT_FALSE(masked.isEmpty());
    }
    EXPECT_FALSE(MaskedLocation(QString()).isEmpty()); // says that none is given
}

} // namespace
} // namespace kavel::test
