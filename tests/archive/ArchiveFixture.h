#pragma once
// What the archive tests share: entries with telephone numbers and names in
// their images, a SQLite archive in a folder of the test, and a PostgreSQL
// database of the test's own on the server KAVEL_TEST_POSTGRES names.
//
// KAVEL_TEST_POSTGRES is a connection text whose server the PostgreSQL
// cases use (scripts/pg-tests.sh sets it under pg_virtualenv). Without it
// those cases skip, unless KAVEL_TEST_POSTGRES_REQUIRED is set, as it is
// when scripts/test.sh runs them: then they fail.

#include "archive/Archive.h"
#include "image/Checksums.h"
#include "project/Project.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

// Texts in failure messages as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace kavel::test {

inline QByteArray Sent(QByteArray bytes);

// The image (the bytes that travel) of a default configuration with these
// telephone numbers and input, key and fob names (the controller keeps 14
// characters of a number and 9 of a name).
inline QByteArray ImageWith(const QStringList& phones, const QStringList& inputNames = {},
                            const QStringList& keyNames = {}, const QStringList& fobNames = {}) {
    ConfigImage image{};
    VoiceTableBlock voice{};
    DeviceSettings s;
    NewProject(image, voice, s);
    for (int i = 0; i < phones.size(); ++i) {
        s.connections[i].cbLinkEn = true;
        s.connections[i].eTelNumLink = phones[i];
    }
    for (int i = 0; i < inputNames.size(); ++i)
        s.inputs[i].eInpName = inputNames[i];
    for (int i = 0; i < keyNames.size(); ++i) {
        s.touchKeys[i].code = QStringLiteral("01 02 03 04 05 06 07 %1").arg(10 + i);
        s.touchKeys[i].name = keyNames[i];
        s.touchKeys[i].ResetForNewKey();
    }
    for (int i = 0; i < fobNames.size(); ++i)
        s.fobs[i] = {fobNames[i], true};
    const auto error = BuildImage(s, image);
    EXPECT_FALSE(error) << (error ? error->message.toStdString() : std::string());
    return Sent(WireImageBytes(image));
}

// Bytes as a transfer sends them: the last one the checksum of the others.
inline QByteArray Sent(QByteArray bytes) {
    bytes.back() = char(TransferChecksum(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         std::size_t(bytes.size() - 1)));
    return bytes;
}

inline QByteArray DefaultVoice() {
    VoiceTableBlock voice{};
    LoadDefaultVoiceTable(voice);
    return Sent(WireVoiceBytes(voice));
}

inline ArchiveEntry EntryFor(const QString& serial, const QDateTime& time,
                             const QByteArray& image = {}) {
    ArchiveEntry e;
    e.serial = serial;
    e.time = time;
    e.kind = EntryKind::Read;
    e.image = image;
    e.voice = DefaultVoice();
    e.programVersion = QStringLiteral("0.1.0");
    e.computer = QStringLiteral("laptop");
    e.login = QStringLiteral("installer");
    return e;
}

inline QDateTime Utc(int y, int mo, int d, int h = 12, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// The server the PostgreSQL cases use, or nothing (the case skips or fails).
inline std::optional<PostgresLocation> TestServer() {
    const QString text = qEnvironmentVariable("KAVEL_TEST_POSTGRES");
    if (text.isEmpty())
        return std::nullopt;
    QString error;
    const auto location = ParseArchiveLocation(text, &error);
    if (!location || !std::holds_alternative<PostgresLocation>(*location))
        return std::nullopt;
    return std::get<PostgresLocation>(*location);
}

inline bool PostgresRequired() {
    return !qEnvironmentVariableIsEmpty("KAVEL_TEST_POSTGRES_REQUIRED");
}

// The connection text of a location's database.
inline QString TextOf(const PostgresLocation& pg) {
    QString text = DescribeLocation(pg);
    QStringList query;
    if (pg.host.startsWith(QLatin1Char('/')))
        query << QStringLiteral("host=") + pg.host;
    if (!pg.passfile.isEmpty())
        query << QStringLiteral("passfile=") + pg.passfile;
    return query.isEmpty() ? text : text + QLatin1Char('?') + query.join(QLatin1Char('&'));
}

// Runs statements on a server's maintenance database (creating and
// dropping the tests' databases), on a connection of its own.
inline bool OnServer(const PostgresLocation& server, const QStringList& statements) {
    const QString name = QStringLiteral("kavel-test-admin-") + QUuid::createUuid().toString();
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(server.user);
        db.setDatabaseName(server.database.isEmpty() ? QStringLiteral("postgres")
                                                     : server.database);
        ok = db.open();
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            ok = ok && q.exec(sql);
            EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        }
        EXPECT_TRUE(ok) << db.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A PostgreSQL database made for one test and dropped after it.
class TestDatabase {
public:
    explicit TestDatabase(const PostgresLocation& server)
        : server_(server),
          name_(QStringLiteral("kavel_test_") + QUuid::createUuid().toString(QUuid::Id128)) {
        made_ = OnServer(server_, {QStringLiteral("CREATE DATABASE ") + name_});
    }
    ~TestDatabase() {
        if (made_)
            OnServer(server_,
                     {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_)});
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool Made() const { return made_; }
    PostgresLocation Location() const {
        PostgresLocation pg = server_;
        pg.database = name_;
        return pg;
    }

private:
    PostgresLocation server_;
    QString name_;
    bool made_ = false;
};

enum class Store { Sqlite, Postgres };

// A connection of the test's own to the archive's database, to do to its
// rows what another program (or a failing disk) might.
class RawDb {
public:
    RawDb(Store store, const QString& sqlitePath, const TestDatabase* pg) {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            store == Store::Postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name_);
        if (store == Store::Postgres) {
            const PostgresLocation l = pg->Location();
            db.setHostName(l.host);
            db.setPort(l.port);
            db.setUserName(l.user);
            db.setDatabaseName(l.database);
        } else {
            db.setDatabaseName(sqlitePath);
        }
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    ~RawDb() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase Db() const { return QSqlDatabase::database(name_, false); }
    void Run(const QString& sql, const QVariantList& values) const {
        QSqlQuery q(Db());
        if (values.isEmpty()) { // PostgreSQL prepares no table changes
            ASSERT_TRUE(q.exec(sql))
                << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return;
        }
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

private:
    QString name_ = QStringLiteral("raw-") + QUuid::createUuid().toString();
};

inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
    return info.param == Store::Sqlite ? "Sqlite" : "Postgres";
}

// A fresh, empty archive of the test's back end: a file in a folder of the
// test, or a database of its own.
class ArchiveTest : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        if (GetParam() == Store::Postgres) {
            const auto server = TestServer();
            if (!server) {
                if (PostgresRequired())
                    FAIL() << "KAVEL_TEST_POSTGRES names no PostgreSQL server";
                GTEST_SKIP()
                    << "no PostgreSQL server: set KAVEL_TEST_POSTGRES (scripts/pg-tests.sh)";
            }
            database_ = std::make_unique<TestDatabase>(*server);
            ASSERT_TRUE(database_->Made());
            location_ = TextOf(database_->Location());
        } else {
            location_ = dir_.filePath(QStringLiteral("archive.sqlite"));
        }
        archive_ = OpenArchive();
        ASSERT_TRUE(archive_);
    }
    void TearDown() override {
        archive_.reset();
        database_.reset();
    }

    ArchiveOptions Options() const {
        ArchiveOptions o;
        o.location = location_;
        o.outboxPath = dir_.filePath(QStringLiteral("outbox.sqlite"));
        o.busyTimeoutMs = 50;
        return o;
    }
    std::unique_ptr<Archive> OpenArchive() {
        QString error;
        auto archive = Archive::Open(Options(), &error);
        EXPECT_TRUE(archive) << error.toStdString();
        return archive;
    }
    // A second SQLite archive in the test's folder.
    std::unique_ptr<Archive> OpenFile(const QString& name) {
        QString error;
        ArchiveOptions o;
        o.location = dir_.filePath(name);
        auto archive = Archive::Open(o, &error);
        EXPECT_TRUE(archive) << error.toStdString();
        return archive;
    }
    QString Append(Archive& archive, const ArchiveEntry& entry) {
        const AppendResult r = archive.Append(entry);
        EXPECT_EQ(r.status, AppendStatus::Stored) << r.message.toStdString();
        return r.id;
    }
    QString Append(const ArchiveEntry& entry) { return Append(*archive_, entry); }
    // A connection of the test's own to the archive's database.
    std::unique_ptr<RawDb> Raw() const {
        return std::make_unique<RawDb>(GetParam(), location_, database_.get());
    }

    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> database_;
    QString location_;
    std::unique_ptr<Archive> archive_;
};

} // namespace kavel::test
