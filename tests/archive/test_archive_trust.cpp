// What the archive vouches for: every entry carries a digest of its bytes,
// checked whenever they are read, so a changed byte, a wrong size or an
// image failing its own checks is named as damage and never copied or put
// back; an archive merged from is read, never changed; entries that cannot
// reach their archive wait in an outbox of that archive's own.
#include "archive/ArchiveFixture.h"
#include "archive/ArchiveSql.h"
#include "session/DeviceArchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kavel::test {
namespace {

QByteArray FileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A sound entry of a controller, its image holding a telephone number.
ArchiveEntry SoundEntry(const QString& serial = QStringLiteral("2587")) {
    return EntryFor(serial, Utc(2026, 12, 1, 10, 0), ImageWith({QStringLiteral("+79123456789")}));
}

struct Tampering {
    const char* name;
    // The image and voice bytes the row is given.
    std::function<void(QByteArray& image, QByteArray& voice)> change;
    // Whether the digest is made anew to match (a careful forger), or left.
    bool digestMatches;
    const char* said; // in the damage's words
};

const Tampering kTamperings[] = {
    {"OneByteOfTheImage", [](QByteArray& image, QByteArray&) { image[200] = char(image[200] ^ 1); },
     false, "проверочная сумма"},
    {"OneByteOfTheVoiceTable", [](QByteArray&, QByteArray& voice) { voice[3] = 'Z'; }, false,
     "проверочная сумма"},
    {"EmptyImage", [](QByteArray& image, QByteArray&) { image = QByteArray("", 0); }, false,
     "проверочная сумма"},
    {"FiveBytes", [](QByteArray& image, QByteArray&) { image = QByteArray(5, '\x01'); }, true,
     "длиной 5 байт"},
    {"TextOfTheRightSize",
     [](QByteArray& image, QByteArray&) {
         image = QByteArray("not a configuration ").repeated(80).left(image.size());
     },
     true, "контрольная сумма образа"},
    {"OverLong", [](QByteArray& image, QByteArray&) { image.append(QByteArray(100, '\0')); }, true,
     "длиной 1557 байт"},
    {"ShortVoiceTable", [](QByteArray&, QByteArray& voice) { voice.chop(1); }, true,
     "таблица голосовых сообщений длиной"},
};

class ArchiveTrust : public ArchiveTest {};

TEST_P(ArchiveTrust, ChangedOrMalformedBytesAreNamedAndNeverCopied) {
    const ArchiveEntry sound = SoundEntry();
    const QString soundId = Append(sound);
    {
        const auto got = archive_->Get(soundId);
        ASSERT_TRUE(got.value);
        EXPECT_TRUE(got.value->damage.isEmpty()) << got.value->damage.toStdString();
        EXPECT_EQ(got.value->digest, EntryDigest(sound.image, sound.voice));
        EXPECT_FALSE(RestoreProblem(*got.value));
    }
    QStringList tampered;
    for (const Tampering& t : kTamperings) {
        SCOPED_TRACE(t.name);
        const QString id = Append(SoundEntry());
        QByteArray image = sound.image;
        QByteArray voice = sound.voice;
        t.change(image, voice);
        const auto raw = Raw();
        raw->Run(QStringLiteral("UPDATE entries SET image = ?, voice = ? WHERE id = ?"),
                 {image, voice, id});
        if (t.digestMatches)
            raw->Run(QStringLiteral("UPDATE entries SET digest = ? WHERE id = ?"),
                     {EntryDigest(image, voice), id});
        const auto got = archive_->Get(id);
        ASSERT_TRUE(got.ok()) << got.error.toStdString();
        ASSERT_TRUE(got.value);
        EXPECT_TRUE(got.value->damage.contains(QString::fromUtf8(t.said)))
            << got.value->damage.toStdString();
        const std::optional<QString> refused = RestoreProblem(*got.value);
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->contains(id.left(8)));
        tampered << id;
    }
    // A merge takes the sound entry and names every other one.
    std::unique_ptr<Archive> other = OpenFile(QStringLiteral("other.sqlite"));
    const auto merged = other->MergeFrom(*archive_);
    ASSERT_TRUE(merged.ok()) << merged.error.toStdString();
    EXPECT_EQ(merged.value.entries, 1);
    QStringList damaged = merged.value.damaged;
    damaged.sort();
    tampered.sort();
    EXPECT_EQ(damaged, tampered);
    EXPECT_TRUE(other->Get(soundId).value);
}

TEST_P(ArchiveTrust, AnEntryWithoutAConfigurationIsNotOfferedForRestore) {
    ArchiveEntry update; // a firmware update made without a backup
    update.serial = QStringLiteral("2587");
    update.kind = EntryKind::FirmwareUpdate;
    update.time = Utc(2026, 11, 1);
    const QString id = Append(update);
    const QString read = Append(SoundEntry());
    const auto listed = archive_->ListSerial(QStringLiteral("2587"));
    ASSERT_EQ(listed.value.size(), 2);
    EXPECT_TRUE(HoldsConfiguration(listed.value[0]));  // the read, newest
    EXPECT_FALSE(HoldsConfiguration(listed.value[1])); // the update
    const auto got = archive_->Get(id);
    ASSERT_TRUE(got.value);
    EXPECT_TRUE(got.value->damage.isEmpty());
    const std::optional<QString> refused = RestoreProblem(*got.value);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains(QStringLiteral("не содержит конфигурации")));
    EXPECT_FALSE(RestoreProblem(*archive_->Get(read).value));
}

// Entries of an archive made before digests: those whose bytes pass the
// image's own checks are given one, the others read as damaged.
TEST_P(ArchiveTrust, AnUpgradeGivesDigestsOnlyToBytesThatPassTheirChecks) {
    archive_.reset();
    if (GetParam() == Store::Postgres) {
        Raw()->Run(QStringLiteral("DROP TABLE search_terms, notes, entries, schema_version"), {});
    } else {
        // Removed while nothing holds it open (Windows keeps an open file).
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(location_ + QLatin1String(suffix));
        ASSERT_FALSE(QFileInfo::exists(location_));
    }
    const auto raw = Raw();
    const auto backend =
        GetParam() == Store::Postgres ? archive::Backend::Postgres : archive::Backend::Sqlite;
    ASSERT_FALSE(archive::Migrate(raw->Db(), backend, 2).isValid());
    const ArchiveEntry e = SoundEntry();
    QByteArray badChecksum = e.image;
    badChecksum[10] = char(badChecksum[10] ^ 0x40);
    QByteArray unsummedImport = e.image;
    unsummedImport.back() = '\0'; // a project file's image carries no transfer checksum
    const struct {
        const char* id;
        const char* kind;
        QByteArray image;
        bool sound;
    } rows[] = {
        {"11111111-0000-4000-8000-000000000001", "read", e.image, true},
        {"11111111-0000-4000-8000-000000000002", "read", badChecksum, false},
        {"11111111-0000-4000-8000-000000000003", "import", unsummedImport, true},
    };
    for (const auto& row : rows)
        raw->Run(QStringLiteral("INSERT INTO entries (id, serial, time_ms, kind, image, voice, "
                                "project_file, program_version, computer, login) VALUES (?, "
                                "'2587', 1, ?, ?, ?, '', '0.1.0', 'pc', 'me')"),
                 {QString::fromLatin1(row.id), QString::fromLatin1(row.kind), row.image,
                  row.kind == QLatin1String("import") ? QByteArray("", 0) : e.voice});
    archive_ = OpenArchive();
    ASSERT_TRUE(archive_);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto got = archive_->Get(QString::fromLatin1(row.id));
        ASSERT_TRUE(got.value);
        EXPECT_EQ(got.value->damage.isEmpty(), row.sound) << got.value->damage.toStdString();
        EXPECT_EQ(got.value->digest.isEmpty(), !row.sound);
    }
}

TEST_P(ArchiveTrust, AnIdIsFoundByItsStartThroughTheIndex) {
    QStringList ids;
    for (const char* id :
         {"3fa440db-0000-4000-8000-000000000001", "3fa44aaa-0000-4000-8000-000000000002",
          "9cab0000-0000-4000-8000-000000000003"}) {
        ArchiveEntry e = SoundEntry();
        e.id = QString::fromLatin1(id);
        ids << Append(e);
    }
    const struct {
        const char* prefix;
        QStringList found;
    } cases[] = {
        {"3fa440", {ids[0]}},
        {"3FA44", {ids[0], ids[1]}}, // letter case aside
        {"9cab0000-0000-4000-8000-000000000003", {ids[2]}},
        {"3fa45", {}},
        {"%", {}}, // a pattern character is just a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const auto got = archive_->IdsStartingWith(QString::fromLatin1(c.prefix), 5);
        ASSERT_TRUE(got.ok()) << got.error.toStdString();
        EXPECT_EQ(got.value, c.found);
    }
    EXPECT_EQ(archive_->IdsStartingWith(QStringLiteral("3"), 1).value.size(), 1);
}

// Two archives that hold one id with different contents, and ids that are
// not ids: said, never taken.
TEST_P(ArchiveTrust, AMergeNamesWhatItDidNotTake) {
    ArchiveEntry here = SoundEntry();
    here.id = QStringLiteral("22222222-0000-4000-8000-000000000001");
    Append(here);
    std::unique_ptr<Archive> source = OpenFile(QStringLiteral("source.sqlite"));
    ArchiveEntry differs = EntryFor(QStringLiteral("2587"), Utc(2026, 12, 2),
                                    ImageWith({QStringLiteral("+70000000000")}));
    differs.id = here.id;
    ArchiveEntry same = here;
    same.id = QStringLiteral("22222222-0000-4000-8000-000000000002");
    ASSERT_EQ(source->Append(differs).status, AppendStatus::Stored);
    ASSERT_EQ(source->Append(same).status, AppendStatus::Stored);
    for (const char* bad : {"../../etc", "\x1b[31mred", "22222222-0000-4000-8000-00000000000G"}) {
        ArchiveEntry e = SoundEntry();
        e.id = QString::fromLatin1(bad);
        ASSERT_EQ(source->Append(e).status, AppendStatus::Stored);
    }
    const auto merged = archive_->MergeFrom(*source);
    ASSERT_TRUE(merged.ok()) << merged.error.toStdString();
    EXPECT_EQ(merged.value.entries, 1);
    EXPECT_EQ(merged.value.conflicting, QStringList{here.id});
    EXPECT_EQ(merged.value.malformed.size(), 3);
    // What was here stays as it was.
    EXPECT_EQ(archive_->Get(here.id).value->image, here.image);
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveTrust, ::testing::Values(Store::Sqlite, Store::Postgres),
                         StoreName);

class ArchiveFiles : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

// An archive to merge from is opened read-only: neither a foreign file nor
// an archive of an older schema gains a byte.
TEST_F(ArchiveFiles, AMergeSourceIsReadNeverChanged) {
    // An archive of the first schema, with one sound entry.
    const QString old = Path(QStringLiteral("old.sqlite"));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(old);
        ASSERT_TRUE(db.open());
        ASSERT_FALSE(archive::Migrate(db, archive::Backend::Sqlite, 1).isValid());
        const ArchiveEntry e = SoundEntry();
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(QStringLiteral(
            "INSERT INTO entries (id, serial, time_ms, kind, image, voice, project_file, "
            "program_version, computer, login) VALUES ('33333333-0000-4000-8000-000000000001', "
            "'2587', 5, 'read', ?, ?, '', '0.1.0', 'pc', 'me')")));
        q.addBindValue(e.image);
        q.addBindValue(e.voice);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));
    // A SQLite file of another program.
    const QString foreign = Path(QStringLiteral("foreign.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("x"));
        db.setDatabaseName(foreign);
        ASSERT_TRUE(db.open());
        ASSERT_FALSE(
            archive::Exec(db, QStringLiteral("CREATE TABLE contacts (name TEXT)")).isValid());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("x"));
    const QString text = Path(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just text\n");
    }

    ArchiveOptions target;
    target.location = Path(QStringLiteral("archive.sqlite"));
    QString error;
    std::unique_ptr<Archive> archive = Archive::Open(target, &error);
    ASSERT_TRUE(archive) << error.toStdString();

    const QByteArray oldBefore = FileHash(old);
    ArchiveOptions source;
    source.readOnly = true;
    source.location = old;
    std::unique_ptr<Archive> from = Archive::Open(source, &error);
    ASSERT_TRUE(from) << error.toStdString();
    const auto merged = archive->MergeFrom(*from);
    ASSERT_TRUE(merged.ok()) << merged.error.toStdString();
    EXPECT_EQ(merged.value.entries, 1);
    from.reset();
    EXPECT_EQ(FileHash(old), oldBefore);
    EXPECT_TRUE(archive->Get(QStringLiteral("33333333-0000-4000-8000-000000000001")).value);

    const struct {
        const char* name;
        QString path;
        const char* said;
    } refused[] = {
        {"a foreign SQLite file", foreign, "не является архивом Kavel"},
        {"a text file", text, "не является архивом Kavel"},
        {"a file that is not there", Path(QStringLiteral("missing.sqlite")), "не найден"},
        {"a folder", dir_.path(), "папка"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const QByteArray before = FileHash(r.path);
        source.location = r.path;
        error.clear();
        EXPECT_FALSE(Archive::Open(source, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(r.said))) << error.toStdString();
        EXPECT_EQ(FileHash(r.path), before);
        EXPECT_FALSE(QFileInfo::exists(r.path + QStringLiteral("-journal")));
    }
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("missing.sqlite"))));
}

#ifdef Q_OS_UNIX
// SQLite is given a regular file or a new name, never a FIFO: it would
// block, and leave a journal beside it.
TEST_F(ArchiveFiles, AFifoIsNoArchive) {
    const QString fifo = Path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    ArchiveOptions o;
    o.location = fifo;
    QString error;
    EXPECT_FALSE(Archive::Open(o, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("именованный канал (FIFO)"))) << error.toStdString();
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("pipe")});
}
#endif

// An entry that cannot reach its archive waits in that archive's outbox,
// and is given to no other.
TEST_F(ArchiveFiles, WhatWaitsGoesOnlyToItsOwnArchive) {
    const QString missingFolder = Path(QStringLiteral("not-yet"));
    ArchiveOptions a;
    a.location = missingFolder + QStringLiteral("/a.sqlite");
    a.queueWhenUnavailable = true;
    QString error;
    QString warning;
    std::unique_ptr<Archive> first = Archive::Open(a, &error, &warning);
    ASSERT_TRUE(first) << error.toStdString();
    EXPECT_FALSE(warning.isEmpty());
    const AppendResult queued = first->Append(SoundEntry());
    EXPECT_EQ(queued.status, AppendStatus::Queued) << queued.message.toStdString();
    EXPECT_EQ(first->PendingCount().value, 1);

    // Another archive: an outbox of its own, which holds nothing.
    ArchiveOptions b;
    b.location = Path(QStringLiteral("b.sqlite"));
    std::unique_ptr<Archive> second = Archive::Open(b, &error);
    ASSERT_TRUE(second) << error.toStdString();
    EXPECT_NE(second->OutboxPath(), first->OutboxPath());
    EXPECT_EQ(second->PendingCount().value, 0);
    // Even told to use the first one's outbox, it takes nothing from it.
    b.outboxPath = first->OutboxPath();
    std::unique_ptr<Archive> intruder = Archive::Open(b, &error);
    ASSERT_TRUE(intruder);
    const auto sent = intruder->SendPending();
    EXPECT_FALSE(sent.ok());
    EXPECT_TRUE(sent.error.contains(QStringLiteral("ждёт архив"))) << sent.error.toStdString();
    EXPECT_EQ(intruder->ListAll().value.size(), 0);

    // The same archive by another name of its file: the same outbox.
    ArchiveOptions again = a;
    again.location = missingFolder + QStringLiteral("/../not-yet/./a.sqlite");
    std::unique_ptr<Archive> sameFile = Archive::Open(again, &error, &warning);
    ASSERT_TRUE(sameFile) << error.toStdString();
    EXPECT_EQ(sameFile->OutboxPath(), first->OutboxPath());
    EXPECT_EQ(sameFile->PendingCount().value, 1);

    // Once its folder is there, the first archive takes what waited.
    ASSERT_TRUE(QDir().mkpath(missingFolder));
    EXPECT_TRUE(sameFile->SendPending().ok());
    sameFile.reset();
    const auto delivered = first->SendPending();
    ASSERT_TRUE(delivered.ok()) << delivered.error.toStdString();
    EXPECT_EQ(first->PendingCount().value, 0);
    EXPECT_TRUE(first->Get(queued.id).value);
}

} // namespace
} // namespace kavel::test
