// The archive's own work, the same on a SQLite file and on a PostgreSQL
// database: entries come back byte for byte, newest first; the search finds
// them by each kind of term; notes are added, never replacing; merging and
// exporting copy each entry and note once; an archive of the first schema
// opens with every entry found.
#include "archive/ArchiveFixture.h"
#include "archive/ArchiveSql.h"

#include <QFile>
#include <QFileInfo>

namespace kavel::test {
namespace {

QStringList Ids(const QList<ArchiveEntry>& entries) {
    QStringList ids;
    for (const ArchiveEntry& e : entries)
        ids << e.id;
    return ids;
}

TEST_P(ArchiveTest, AnEntryComesBackAsItWasWritten) {
    ArchiveEntry e = EntryFor(QStringLiteral("KV100042"), Utc(2024, 5, 31, 9, 15),
                              ImageWith({QStringLiteral("+79123456789")}));
    // Every byte value, zeros included, in both blocks.
    for (int i = 0; i < 256; ++i)
        e.voice[i] = char(i);
    e.image[1000] = '\0';
    e.kind = EntryKind::WriteVerified;
    e.projectFile = QStringLiteral("/home/монтаж/Дача.kvd");
    e.note = QStringLiteral("Заменён аккумулятор");
    const QString id = Append(e);

    const auto got = archive_->Get(id);
    ASSERT_TRUE(got.ok()) << got.error.toStdString();
    ASSERT_TRUE(got.value);
    const ArchiveEntry& back = *got.value;
    EXPECT_EQ(back.id, id);
    EXPECT_EQ(back.serial, e.serial);
    EXPECT_EQ(back.time, e.time);
    EXPECT_EQ(back.time.timeSpec(), Qt::UTC);
    EXPECT_EQ(back.kind, EntryKind::WriteVerified);
    EXPECT_EQ(back.image, e.image);
    EXPECT_EQ(back.voice, e.voice);
    EXPECT_EQ(back.projectFile, e.projectFile);
    EXPECT_EQ(back.programVersion, e.programVersion);
    EXPECT_EQ(back.computer, e.computer);
    EXPECT_EQ(back.login, e.login);
    EXPECT_EQ(back.note, e.note);
    EXPECT_FALSE(archive_->Get(QStringLiteral("no-such-id")).value);
}

TEST_P(ArchiveTest, AnEntryWithoutIdTimeOrBytesGetsAnIdAndTheArchivesClock) {
    ArchiveOptions o = Options();
    const QDateTime now = Utc(2025, 1, 2, 3, 4);
    o.clock = [now] { return now; };
    archive_.reset();
    QString error;
    archive_ = Archive::Open(o, &error);
    ASSERT_TRUE(archive_) << error.toStdString();
    ArchiveEntry e; // a firmware update: no serial, no image, no voice table
    e.kind = EntryKind::FirmwareUpdate;
    const QString id = Append(e);
    ASSERT_FALSE(id.isEmpty());
    const auto got = archive_->Get(id);
    ASSERT_TRUE(got.value);
    EXPECT_EQ(got.value->time, now);
    EXPECT_TRUE(got.value->image.isEmpty());
    EXPECT_EQ(got.value->kind, EntryKind::FirmwareUpdate);
}

TEST_P(ArchiveTest, OneControllersEntriesListNewestFirstInPages) {
    const QString a = QStringLiteral("KV-A");
    QStringList newestFirst;
    for (int day = 1; day <= 5; ++day)
        newestFirst.prepend(Append(EntryFor(a, Utc(2024, 3, day))));
    Append(EntryFor(QStringLiteral("KV-B"), Utc(2024, 3, 3)));

    EXPECT_EQ(Ids(archive_->ListSerial(a).value), newestFirst);
    EXPECT_EQ(Ids(archive_->ListSerial(a, 2, 1).value), newestFirst.mid(1, 2));
    EXPECT_EQ(archive_->CountSerial(a).value, 5);
    EXPECT_EQ(archive_->ListAll().value.size(), 6);
    EXPECT_EQ(archive_->ListAll(1).value.front().id, newestFirst.front());
    // A listing carries no bytes; Get does.
    EXPECT_TRUE(archive_->ListSerial(a).value.front().voice.isEmpty());
}

struct SearchCase {
    const char* text;
    std::vector<int> found; // which of the entries the fixture writes, newest first
};

// The controller keeps at most 14 characters of a number, so numbers are
// stored without spaces; people search for them as they write them.
// Entry 0: KV-1, 2024-05-31 10:00 local, "+79123456789", input "Дверь",
//   key "Иван П.", file "Дача Смирновых.kvd".
// Entry 1: KV-2, 2024-06-01 10:00 local, "89123456789", input "Окно",
//   fob "Охрана".
// Entry 2: KV-3, 2024-06-02, "112", no names.
const SearchCase kSearchCases[] = {
    {"+7 912 345-67-89", {1, 0}}, // the 8 form is the same number
    {"8 (912) 345-67-89", {1, 0}},
    {"9123456789", {1, 0}},
    {"89123456789", {1, 0}},
    {"112", {2}},
    {"11", {}}, // a number matches whole, not by a part
    {"KV-2", {1}},
    {"kv-2", {}}, // serials are matched as written
    {"дверь", {0}},
    {"ДВЕ", {0}}, // the start of a name, any letter case
    {"иван", {0}},
    {"Иван П.", {0}},
    {"Охрана", {1}},
    {"дача", {0}}, // the project file's name
    {"2024-05-31", {0}},
    {"01.06.2024", {1}},
    {"2024-06-03", {}},
    {"Гараж", {}},
    {"", {}},
};

TEST_P(ArchiveTest, SearchFindsEachKindOfTerm) {
    const auto local = [](int d) {
        return QDateTime(QDate(2024, d > 31 ? 6 : 5, d > 31 ? d - 31 : d), QTime(10, 0)).toUTC();
    };
    ArchiveEntry e0 = EntryFor(QStringLiteral("KV-1"), local(31),
                               ImageWith({QStringLiteral("+79123456789")},
                                         {QStringLiteral("Дверь")}, {QStringLiteral("Иван П.")}));
    e0.projectFile = QStringLiteral("/sites/Дача Смирновых.kvd");
    const ArchiveEntry e1 =
        EntryFor(QStringLiteral("KV-2"), local(32),
                 ImageWith({QStringLiteral("89123456789")}, {QStringLiteral("Окно")}, {},
                           {QStringLiteral("Охрана")}));
    const ArchiveEntry e2 = EntryFor(QStringLiteral("KV-3"), local(33), ImageWith({"112"}));
    const QStringList ids{Append(e0), Append(e1), Append(e2)};

    for (const SearchCase& c : kSearchCases) {
        QStringList expected;
        for (int i : c.found)
            expected << ids[i];
        const auto found = archive_->Search(QString::fromUtf8(c.text));
        ASSERT_TRUE(found.ok()) << found.error.toStdString();
        EXPECT_EQ(Ids(found.value), expected) << c.text;
    }
}

TEST_P(ArchiveTest, TheNewestNoteIsTheEntrysAndEveryNoteIsKept) {
    int minute = 0;
    ArchiveOptions o = Options();
    o.clock = [&minute] { return Utc(2024, 7, 1, 12, minute++); };
    archive_.reset();
    QString error;
    archive_ = Archive::Open(o, &error);
    ASSERT_TRUE(archive_) << error.toStdString();
    ArchiveEntry e = EntryFor(QStringLiteral("KV-N"), QDateTime());
    e.note = QStringLiteral("первая");
    const QString id = Append(e);
    EXPECT_FALSE(archive_->AddNote(id, QStringLiteral("вторая")));
    EXPECT_FALSE(archive_->AddNote(id, QStringLiteral("третья")));

    EXPECT_EQ(archive_->ListSerial(QStringLiteral("KV-N")).value.front().note,
              QStringLiteral("третья"));
    QStringList texts;
    for (const ArchiveNote& n : archive_->Notes(id).value)
        texts << n.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("первая"), QStringLiteral("вторая"),
                                  QStringLiteral("третья")}));
    EXPECT_TRUE(archive_->AddNote(QStringLiteral("no-such-id"), QStringLiteral("x")));
}

TEST_P(ArchiveTest, MergingTwiceCopiesEachEntryAndNoteOnce) {
    auto other = OpenFile(QStringLiteral("other.sqlite"));
    ASSERT_TRUE(other);
    const QString shared = Append(EntryFor(QStringLiteral("KV-S"), Utc(2024, 1, 1)));
    // The same entry reached the other archive earlier (a merge the other way).
    ArchiveEntry copy = *archive_->Get(shared).value;
    copy.note.clear();
    Append(*other, copy);
    ArchiveEntry theirs = EntryFor(QStringLiteral("KV-T"), Utc(2024, 1, 2));
    theirs.note = QStringLiteral("с их ноутбука");
    const QString theirId = Append(*other, theirs);
    ASSERT_FALSE(other->AddNote(shared, QStringLiteral("их заметка")));

    const auto first = archive_->MergeFrom(*other);
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_EQ(first.value.entries, 1);
    EXPECT_EQ(first.value.notes, 2);
    const auto second = archive_->MergeFrom(*other);
    ASSERT_TRUE(second.ok()) << second.error.toStdString();
    EXPECT_EQ(second.value.entries, 0);
    EXPECT_EQ(second.value.notes, 0);

    EXPECT_EQ(archive_->ListAll().value.size(), 2);
    EXPECT_EQ(archive_->Get(theirId).value->note, QStringLiteral("с их ноутбука"));
    EXPECT_EQ(archive_->Get(shared).value->note, QStringLiteral("их заметка"));
    EXPECT_EQ(archive_->Notes(theirId).value.size(), 1);
    EXPECT_EQ(archive_->Get(theirId).value->image, theirs.image);
}

TEST_P(ArchiveTest, AnExportIsASqliteArchiveWithEveryEntryAndNote) {
    ArchiveEntry e = EntryFor(QStringLiteral("KV-E"), Utc(2024, 2, 2),
                              ImageWith({QStringLiteral("+79000000001")}));
    e.note = QStringLiteral("для выгрузки");
    const QString id = Append(e);
    const QString path = dir_.filePath(QStringLiteral("export.sqlite"));
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)); // an old file is replaced
    const auto written = archive_->ExportTo(path);
    ASSERT_TRUE(written.ok()) << written.error.toStdString();

    auto exported = OpenFile(QStringLiteral("export.sqlite"));
    ASSERT_TRUE(exported);
    const auto got = exported->Get(id);
    ASSERT_TRUE(got.value);
    EXPECT_EQ(got.value->image, e.image);
    EXPECT_EQ(got.value->note, e.note);
    EXPECT_EQ(Ids(exported->Search(QStringLiteral("79000000001")).value), QStringList{id});
    EXPECT_EQ(QDir(dir_.path())
                  .entryList(QStringList{QStringLiteral("*.part")}, QDir::Hidden | QDir::Files),
              QStringList());
}

// The tables as version 1 made them, filled by hand as a program of that
// version would have, then opened by this one.
TEST_P(ArchiveTest, AnArchiveOfTheFirstSchemaOpensWithEveryEntryFound) {
    archive_.reset();
    const bool postgres = GetParam() == Store::Postgres;
    const auto backend = postgres ? archive::Backend::Postgres : archive::Backend::Sqlite;
    const ArchiveEntry old =
        EntryFor(QStringLiteral("KV-OLD"), Utc(2023, 12, 31),
                 ImageWith({QStringLiteral("+79011112233")}, {QStringLiteral("Склад")}));
    {
        if (!postgres)
            QFile::remove(location_);
        const auto raw = Raw();
        if (postgres) // the fixture's archive made the current tables
            raw->Run(QStringLiteral("DROP TABLE search_terms, notes, entries, schema_version"), {});
        ASSERT_FALSE(archive::Migrate(raw->Db(), backend, 1).isValid());
        for (int i = 0; i < 3; ++i)
            raw->Run(QStringLiteral("INSERT INTO entries (id, serial, time_ms, kind, image, voice, "
                                    "project_file, program_version, computer, login) VALUES (?, ?, "
                                    "?, 'read', ?, ?, '', '0.1.0', 'pc', 'me')"),
                     {QStringLiteral("old-%1").arg(i), old.serial,
                      old.time.addDays(i).toMSecsSinceEpoch(), old.image, old.voice});
    }

    archive_ = OpenArchive();
    ASSERT_TRUE(archive_);
    const QStringList all{QStringLiteral("old-2"), QStringLiteral("old-1"),
                          QStringLiteral("old-0")};
    EXPECT_EQ(Ids(archive_->ListSerial(old.serial).value), all);
    EXPECT_EQ(Ids(archive_->Search(QStringLiteral("89011112233")).value), all);
    EXPECT_EQ(Ids(archive_->Search(QStringLiteral("склад")).value), all);
    EXPECT_EQ(archive_->Get(QStringLiteral("old-1")).value->voice, old.voice);
    // A new entry beside them, in the current schema.
    Append(EntryFor(old.serial, Utc(2024, 6, 1)));
    EXPECT_EQ(archive_->CountSerial(old.serial).value, 4);
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         StoreName);

} // namespace
} // namespace kavel::test
