// What kavelctl does not do with its archive: write over its files, put
// back or show bytes that cannot be vouched for, give one controller
// another's configuration unasked, change an archive it merges from, leave
// half-made copies, or keep an empty note.
#include "CliArchiveFixture.h"

#include "archive/ArchiveEntry.h"
#include "archive/ArchiveSql.h"
#include "firmware/FirmwareUpdate.h"
#include "image/Encoding.h"
#include "link/CommandCodes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace kavel::cli::test {
namespace {

QByteArray Hash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Every name in a folder, hidden ones too.
QStringList NameList(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}
// The same as one line, which a failure shows as it is.
std::string Names(const QString& folder) {
    return NameList(folder).join(QStringLiteral(" ")).toStdString();
}
std::string Text(const QStringList& list) {
    return list.join(QStringLiteral(" ")).toStdString();
}
std::string Text(const QJsonArray& entries) {
    return QJsonDocument(entries).toJson(QJsonDocument::Compact).toStdString();
}

// Whether a message names a serial number as a word of its own.
bool NamesSerial(const QString& text, const QString& serial) {
    return text.contains(
        QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(serial))));
}

// Statements on a SQLite file through a connection of the test's own, as
// another program (or a failing disk) might change it.
void Sql(const QString& file, const QString& sql, const QVariantList& values = {}) {
    static int count = 0;
    const QString name = QStringLiteral("trust-%1").arg(++count);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(sql))
            << sql.toStdString() << ": " << q.lastError().text().toStdString();
        for (const QVariant& v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        EXPECT_GT(q.numRowsAffected(), 0) << sql.toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

// The image and voice bytes an entry keeps.
std::pair<QByteArray, QByteArray> Bytes(const QString& file, const QString& id) {
    static int count = 0;
    const QString name = QStringLiteral("trust-read-%1").arg(++count);
    std::pair<QByteArray, QByteArray> bytes;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT image, voice FROM entries WHERE id = ?"));
        q.addBindValue(id);
        EXPECT_TRUE(q.exec() && q.next()) << id.toStdString();
        bytes = {q.value(0).toByteArray(), q.value(1).toByteArray()};
    }
    QSqlDatabase::removeDatabase(name);
    return bytes;
}

// The working folder for a while: "./name" and relative archive names.
class InFolder {
public:
    explicit InFolder(const QString& folder) : was_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~InFolder() { QDir::setCurrent(was_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    QString was_;
};

class CliArchiveTrust : public CliArchive {
protected:
    void SetUp() override {
        CliArchive::SetUp();
        serial = DemoSimulator()->State().serial;
    }
    void TearDown() override {
        DemoSimulator()->State().serial = serial;
        qunsetenv("KAVEL_ARCHIVE");
        CliArchive::TearDown();
    }
    std::uint16_t serial = 0;

    // What the demo controller holds and has been sent.
    struct Controller {
        int received;
        int writes;
        ConfigImage image;
        VoiceTableBlock voice;
    };
    static Controller Now() {
        Simulator& sim = *DemoSimulator();
        return {sim.ReceivedTotal(),
                sim.ReceivedCount(cmd::kWriteSection) + sim.ReceivedCount(cmd::kWriteVoicePart),
                sim.State().image, sim.State().voice};
    }
    // Nothing went over the wire at all.
    static void ExpectUntouched(const Controller& before) {
        const Controller now = Now();
        EXPECT_EQ(now.received, before.received);
        EXPECT_TRUE(now.image == before.image);
        EXPECT_TRUE(now.voice == before.voice);
    }
    // Connected to, perhaps, but nothing written.
    static void ExpectUnchanged(const Controller& before) {
        const Controller now = Now();
        EXPECT_EQ(now.writes, before.writes);
        EXPECT_TRUE(now.image == before.image);
        EXPECT_TRUE(now.voice == before.voice);
    }

    // A read of the demo controller into a project file; its entry's id.
    QString ReadEntry(const char* projectFile = "site.kvd") {
        Ok({"--port", "demo", "read", "-o", Path(projectFile)});
        return Id();
    }
};

// Any name an output may reach the archive's files by is refused before
// anything is read or connected, and the archive stays as it was.
TEST_F(CliArchiveTrust, NoOutputIsTheArchive) {
    const QString site = Path("site.kvd");
    const QString id = ReadEntry();
    Write(Path("patch.json"), "{}");
    ASSERT_TRUE(QDir().mkpath(Path("sub")));
    ASSERT_EQ(::symlink("archive.sqlite", Path("link.sqlite").toLocal8Bit().constData()), 0);
    ASSERT_EQ(
        ::link(archive.toLocal8Bit().constData(), Path("hard.sqlite").toLocal8Bit().constData()),
        0);
    const QString journal = archive + QStringLiteral("-journal");

    enum class Via { Option, Link, Relative, Environment };
    const struct {
        const char* what;
        QStringList args;
        Via via;
    } cases[] = {
        {"read -o", {"read", "--port", "demo", "-o", archive}, Via::Option},
        {"read --voice-out",
         {"read", "--port", "demo", "-o", Path("a.kvd"), "--voice-out", archive},
         Via::Option},
        {"its journal", {"read", "--port", "demo", "-o", journal}, Via::Option},
        {"its write-ahead log", {"read", "--port", "demo", "-o", archive + "-wal"}, Via::Option},
        {"its shared memory", {"new", "-o", archive + "-shm"}, Via::Option},
        {"archive show -o", {"archive", "show", id, "-o", archive}, Via::Option},
        {"archive show --voice-out",
         {"archive", "show", id, "-o", Path("a.kvd"), "--voice-out", archive + "-wal"},
         Via::Option},
        {"archive export -o", {"archive", "export", "-o", archive}, Via::Option},
        {"report -o", {"report", site, "-o", archive}, Via::Option},
        {"report of the controller",
         {"report", "device", "--port", "demo", "-o", archive},
         Via::Option},
        {"export -o", {"export", site, "-o", archive}, Via::Option},
        {"import -o", {"import", Path("patch.json"), "-o", archive}, Via::Option},
        {"schema -o", {"schema", "-o", archive}, Via::Option},
        {"audio get -o", {"audio", "get", "a.wav", "--port", "demo", "-o", archive}, Via::Option},
        {"./name", {"new", "-o", "./archive.sqlite"}, Via::Option},
        {"a folder and ..", {"new", "-o", Path("sub/../archive.sqlite")}, Via::Option},
        {"a link to it", {"new", "-o", Path("link.sqlite")}, Via::Option},
        {"a hard link to it", {"new", "-o", Path("hard.sqlite")}, Via::Option},
        {"the file a linked archive is", {"new", "-o", archive}, Via::Link},
        {"the journal beside the file a link names", {"new", "-o", journal}, Via::Link},
        {"the log beside the file a link names", {"new", "-o", archive + "-wal"}, Via::Link},
        {"a relative --archive", {"read", "--port", "demo", "-o", archive}, Via::Relative},
        {"KAVEL_ARCHIVE", {"read", "--port", "demo", "-o", archive}, Via::Environment},
        {"KAVEL_ARCHIVE, archive show",
         {"archive", "show", id, "-o", "./archive.sqlite"},
         Via::Environment},
    };
    const std::string names = Names(dir.path());
    const QStringList namesThere = NameList(dir.path());
    const QByteArray bytes = Hash(archive);
    const InFolder here(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Controller before = Now();
        QStringList args = c.args;
        if (c.via == Via::Option)
            args << "--archive" << archive;
        if (c.via == Via::Link)
            args << "--archive" << Path("link.sqlite");
        if (c.via == Via::Relative)
            args << "--archive"
                 << "archive.sqlite";
        if (c.via == Via::Environment)
            qputenv("KAVEL_ARCHIVE", archive.toLocal8Bit());
        const Result r = Ctl(args);
        qunsetenv("KAVEL_ARCHIVE");
        EXPECT_EQ(r.status, kExitUsage) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        ExpectUntouched(before);
        EXPECT_EQ(Hash(archive), bytes);
        EXPECT_EQ(Names(dir.path()), names);
        // What a run that went wrong made, gone before the next.
        for (const QString& n : NameList(dir.path())) {
            if (!namesThere.contains(n))
                QFile::remove(dir.filePath(n));
        }
    }
    EXPECT_EQ(Listed().size(), 1);
}

// An entry whose bytes changed or were never a configuration: named by its
// short id, and never written to the controller, into a file or compared.
TEST_F(CliArchiveTrust, AnEntryThatCannotBeVouchedForGoesNowhere) {
    const QString site = Path("site.kvd");
    const QString sound = ReadEntry();
    const auto [image, voice] = Bytes(archive, sound);
    ASSERT_EQ(image.size(), kImageDeviceBytes);
    ASSERT_FALSE(voice.isEmpty());
    const auto flip = [](QByteArray bytes, int at) {
        bytes[at] = char(bytes[at] ^ 0x20);
        return bytes;
    };
    const struct {
        const char* what;
        QByteArray image;
        QByteArray voice;
        bool digestMatches; // made anew for the changed bytes, or left
    } tamperings[] = {
        {"a byte of the image", flip(image, 200), voice, false},
        {"a byte of the voice table", image, flip(voice, 3), false},
        {"no image", QByteArray("", 0), voice, true},
        {"five bytes", QByteArray(5, '\x01'), voice, true},
        {"too long", image + QByteArray(100, '\0'), voice, true},
        {"the transfer checksum", flip(image, 10), voice, true},
    };
    QStringList refused;
    for (const auto& t : tamperings) {
        const QString id = ReadEntry();
        Sql(archive, "UPDATE entries SET image = ?, voice = ? WHERE id = ?",
            {t.image, t.voice, id});
        if (t.digestMatches)
            Sql(archive, "UPDATE entries SET digest = ? WHERE id = ?",
                {EntryDigest(t.image, t.voice), id});
        refused << id;
    }
    // No digest at all.
    refused << ReadEntry();
    Sql(archive, "UPDATE entries SET digest = '' WHERE id = ?", {refused.back()});
    // A firmware update made without a backup holds no configuration.
    {
        const SimFirmware firmware = DemoSimulator()->State().firmware;
        const auto quiet = DemoSimulator()->State().live.keyWhenQuietFor;
        DemoSimulator()->State().live.keyWhenQuietFor.reset();
        DemoSimulator()->SetClock(SteadySimClock());
        FirmwareFile file;
        file.text = ToCp1251(QStringLiteral("Прошивка 1.0"));
        file.image = QByteArray(600, '\x5a');
        Write(Path("new.update"), FirmwareFileBytes(file));
        Ok({"firmware", Path("new.update"), "--port", "demo", "--no-backup"});
        DemoSimulator()->State().firmware = firmware;
        DemoSimulator()->State().live.keyWhenQuietFor = quiet;
        ASSERT_EQ(Listed()[0][QStringLiteral("kind")].toString(),
                  QStringLiteral("firmware-update"));
        refused << Id();
    }
    const QStringList whys{"a byte of the image",
                           "a byte of the voice table",
                           "no image",
                           "five bytes",
                           "too long",
                           "the transfer checksum",
                           "no digest",
                           "a firmware update without a backup"};
    ASSERT_EQ(refused.size(), whys.size());
    const qsizetype entries = Listed().size();
    // A file the refused show -o would have replaced.
    const QString kept = Path("kept.kvd");
    Write(kept, "kept as it was");
    for (qsizetype i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(whys[i].toStdString());
        const QString shortId = refused[i].left(kShortIdLength);
        const struct {
            const char* what;
            QStringList args;
            int status;
        } uses[] = {
            {"restore", {"archive", "restore", shortId, "--port", "demo"}, kExitFailed},
            {"restore without a backup",
             {"archive", "restore", refused[i], "--port", "demo", "--no-backup"},
             kExitFailed},
            {"show -o", {"archive", "show", shortId, "-o", Path("shown.kvd")}, kExitFailed},
            {"show -o over a file", {"archive", "show", shortId, "-o", kept}, kExitFailed},
            {"show -o --voice-out",
             {"archive", "show", shortId, "-o", Path("shown.kvd"), "--voice-out",
              Path("shown.txt")},
             kExitFailed},
            {"diff with a file", {"archive", "diff", shortId, site}, 2},
            {"diff with a sound entry", {"archive", "diff", sound, shortId}, 2},
            {"diff with the controller",
             {"archive", "diff", shortId, "device", "--port", "demo"},
             2},
        };
        for (const auto& use : uses) {
            SCOPED_TRACE(use.what);
            const Controller before = Now();
            const Result r = Run(use.args);
            EXPECT_EQ(r.status, use.status) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(shortId)) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            ExpectUntouched(before);
            EXPECT_FALSE(QFileInfo::exists(Path("shown.kvd")));
            EXPECT_FALSE(QFileInfo::exists(Path("shown.txt")));
            EXPECT_EQ(Read(kept), QByteArray("kept as it was"));
        }
    }
    // Nothing was backed up or restored on their account.
    EXPECT_EQ(Listed().size(), entries);
    // The sound entry goes, as ever.
    Ok({"archive", "show", sound, "-o", Path("shown.kvd")});
    EXPECT_EQ(Read(Path("shown.kvd")), Read(site));
}

// A restore of another controller's entry, and a write of a project the
// archive says was read from another controller, name both serial numbers
// and write nothing unless --other-device says so.
TEST_F(CliArchiveTrust, AnotherControllersConfigurationNeedsOtherDevice) {
    const QString here = QString::number(serial);
    // Read from controller 31337 into site.kvd.
    DemoSimulator()->State().serial = 31337;
    Ok({"--port", "demo", "write", "--no-backup", Project("there.kvd", QStringLiteral("Тамбур"))});
    const QString site = Path("site.kvd");
    const QString fromThere = ReadEntry();
    DemoSimulator()->State().serial = serial;
    const QString imported = Project("imported.kvd", QStringLiteral("Гараж"));
    Ok({"archive", "import", imported, "--serial", "40404"});
    const QString fromImport = Id();
    // The controller here holds something else.
    Ok({"--port", "demo", "write", "--no-backup", Project("here.kvd", QStringLiteral("Склад"))});

    // The same settings under another name, and another site.kvd.
    QFile::copy(site, Path("copy.kvd"));
    ASSERT_TRUE(QDir().mkpath(Path("other")));
    ASSERT_TRUE(QDir().mkpath(Path("same")));
    QFile::copy(site, Path("same/site.kvd"));
    QFile::copy(Path("here.kvd"), Path("other/site.kvd"));

    const struct {
        const char* what;
        QStringList args;
        QString from; // the serial named, or empty when it goes
    } refusals[] = {
        {"restore of a read", {"archive", "restore", fromThere.left(8), "--port", "demo"}, "31337"},
        {"restore without a backup",
         {"archive", "restore", fromThere, "--port", "demo", "--no-backup"},
         "31337"},
        {"restore of an import", {"archive", "restore", fromImport, "--port", "demo"}, "40404"},
        {"write", {"write", site, "--port", "demo"}, "31337"},
        {"write --verify --no-backup",
         {"write", site, "--port", "demo", "--verify", "--no-backup"},
         "31337"},
        {"write of a copy of that name elsewhere",
         {"write", Path("same/site.kvd"), "--port", "demo"},
         "31337"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        const qsizetype entries = Listed().size();
        const Controller before = Now();
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, kExitFailed) << r.err.toStdString();
        EXPECT_TRUE(NamesSerial(r.err, c.from)) << r.err.toStdString();
        EXPECT_TRUE(NamesSerial(r.err, here)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("--other-device"))) << r.err.toStdString();
        ExpectUnchanged(before);
        EXPECT_EQ(Listed().size(), entries);
    }

    // What the archive does not tie to another controller goes.
    const struct {
        const char* what;
        QString project;
    } unbound[] = {
        {"the same settings under another name", Path("copy.kvd")},
        {"other settings of that name", Path("other/site.kvd")},
    };
    for (const auto& c : unbound) {
        SCOPED_TRACE(c.what);
        Ok({"write", c.project, "--port", "demo", "--no-backup"});
        EXPECT_EQ(Ctl({"diff", c.project, "device", "--port", "demo"}).status, 0);
        Ok({"--port", "demo", "write", "--no-backup", Path("here.kvd")});
    }

    // Told so, they go.
    Ok({"archive", "restore", fromThere.left(8), "--port", "demo", "--other-device"});
    EXPECT_EQ(Run({"archive", "diff", fromThere, "device", "--port", "demo"}).status, 0);
    Ok({"archive", "restore", fromImport, "--port", "demo", "--other-device"});
    EXPECT_EQ(Ctl({"diff", imported, "device", "--port", "demo"}).status, 0);
    Ok({"write", site, "--port", "demo", "--other-device"});
    EXPECT_EQ(Ctl({"diff", site, "device", "--port", "demo"}).status, 0);
    // Written here, the archive now says so: no flag is needed again.
    Ok({"write", site, "--port", "demo"});
}

// An archive merged from is only read: the file keeps every byte, whether
// it is taken in, is of an older schema, or is no archive at all; what is
// not taken is named.
TEST_F(CliArchiveTrust, AMergeReadsItsSourceAndNamesWhatItLeft) {
    const QString id = ReadEntry();
    const auto [image, voice] = Bytes(archive, id);

    // An archive of the first schema, one entry in it.
    const QString old = Path("old.sqlite");
    const QString oldId = QStringLiteral("33333333-0000-4000-8000-000000000001");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "schema-1");
        db.setDatabaseName(old);
        ASSERT_TRUE(db.open());
        ASSERT_FALSE(archive::Migrate(db, archive::Backend::Sqlite, 1).isValid());
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(
            "INSERT INTO entries (id, serial, time_ms, kind, image, voice, project_file, "
            "program_version, computer, login) VALUES (?, '2587', 5, 'read', ?, ?, '', '0.1.0', "
            "'pc', 'me')"));
        q.addBindValue(oldId);
        q.addBindValue(image);
        q.addBindValue(voice);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase("schema-1");
    // A current one, as export makes it.
    const QString exported = Path("exported.sqlite");
    Ok({"archive", "export", "-o", exported});

    // The same with a write-ahead log, as an archive in use may be.
    const QString logged = Path("logged.sqlite");
    ASSERT_TRUE(QFile::copy(exported, logged));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "logged");
        db.setDatabaseName(logged);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("PRAGMA journal_mode = WAL") && q.next());
        ASSERT_EQ(q.value(0).toString(), QStringLiteral("wal"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("logged");
    ASSERT_FALSE(QFileInfo::exists(logged + "-wal"));

    const QString target = Path("target.sqlite");
    const struct {
        const char* what;
        QString source;
        int status;
        QString taken; // an id the target holds after it
    } sources[] = {
        {"an archive of the first schema", old, kExitOk, oldId},
        {"an exported archive", exported, kExitOk, id},
        {"the same again", exported, kExitOk, id},
        {"an archive with a write-ahead log", logged, kExitOk, id},
    };
    for (const auto& s : sources) {
        SCOPED_TRACE(s.what);
        const QStringList names = NameList(dir.path());
        const QByteArray bytes = Hash(s.source);
        const Result r = Ctl({"archive", "merge", s.source, "--archive", target});
        EXPECT_EQ(r.status, s.status) << r.err.toStdString();
        EXPECT_EQ(Hash(s.source), bytes);
        QStringList expected = names;
        if (!expected.contains("target.sqlite"))
            expected << "target.sqlite";
        expected.sort();
        EXPECT_EQ(Names(dir.path()), Text(expected));
        EXPECT_EQ(Ctl({"archive", "show", s.taken, "--archive", target}).status, kExitOk);
    }

    // Files that are no archive of this program, none of them made one.
    const QString foreign = Path("foreign.sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "foreign");
        db.setDatabaseName(foreign);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec("CREATE TABLE contacts (name TEXT)"));
        db.close();
    }
    QSqlDatabase::removeDatabase("foreign");
    Write(Path("empty.sqlite"), QByteArray());
    Write(Path("notes.txt"), "just text\n");
    for (const char* name : {"foreign.sqlite", "empty.sqlite", "notes.txt", "site.kvd"}) {
        SCOPED_TRACE(name);
        const QString file = Path(name);
        const std::string names = Names(dir.path());
        const QByteArray bytes = Hash(file);
        const qint64 size = QFileInfo(file).size();
        const Result r = Run({"archive", "merge", file});
        EXPECT_EQ(r.status, kExitFailed) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(name)) << r.err.toStdString();
        EXPECT_EQ(Hash(file), bytes);
        EXPECT_EQ(QFileInfo(file).size(), size);
        EXPECT_EQ(Names(dir.path()), names);
    }

    // A source whose entries clash with the target's, are misnamed or are
    // damaged: those are named, the rest taken, the target's kept.
    const QString a = Project("a.kvd", QStringLiteral("Склад"));
    const QString b = Project("b.kvd", QStringLiteral("Гараж"));
    Ok({"archive", "import", a});
    const QString mine = Id();
    const QString source = Path("source.sqlite");
    ASSERT_EQ(Ctl({"archive", "import", b, b, b, b, b, "--archive", source}).status, kExitOk);
    QStringList ids;
    const Result listed = Ctl({"archive", "ls", "--json", "--archive", source});
    for (const QJsonValue& e : QJsonDocument::fromJson(listed.out.toUtf8()).array())
        ids << e[QStringLiteral("id")].toString();
    ASSERT_EQ(ids.size(), 5);
    Sql(source, "UPDATE entries SET id = ? WHERE id = ?", {mine, ids[0]});
    Sql(source, "UPDATE entries SET id = '12345' WHERE id = ?", {ids[1]});
    Sql(source, "UPDATE entries SET id = ? WHERE id = ?", {ids[2].toUpper(), ids[2]});
    const auto [sourceImage, sourceVoice] = Bytes(source, ids[3]);
    QByteArray changed = sourceImage;
    changed[100] = char(changed[100] ^ 1);
    Sql(source, "UPDATE entries SET image = ? WHERE id = ?", {changed, ids[3]});
    const QByteArray bytes = Hash(source);
    const Result r = Run({"archive", "merge", source});
    EXPECT_EQ(r.status, kExitFailed) << r.err.toStdString();
    for (const QString& named : {mine, QStringLiteral("12345"), ids[2].toUpper(), ids[3]})
        EXPECT_TRUE(r.err.contains(named)) << named.toStdString() << ": " << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(ids[4])) << r.err.toStdString();
    EXPECT_EQ(Hash(source), bytes);
    EXPECT_EQ(Run({"archive", "show", ids[4]}).status, kExitOk);
    for (const QString& left : {ids[2], ids[3]})
        EXPECT_EQ(Run({"archive", "show", left}).status, kExitFailed) << left.toStdString();
    EXPECT_EQ(Run({"archive", "diff", mine, a}).status, 0);
}

// An export writes into a pipe or a device as it stands, through a link
// that stays a link, and leaves no half-made file anywhere.
TEST_F(CliArchiveTrust, AnExportGoesWhereItIsSentAndLeavesNothingBehind) {
    ReadEntry();
    Ok({"archive", "note", Id(), "экспорт"});
    const QJsonArray entries = Listed();
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    // A half-made copy of an output of this name, in its folder or the
    // temporary one.
    const auto leftovers = [&](const QString& folder, const QString& name) {
        QStringList found;
        for (const QString& n : NameList(folder)) {
            if ((n.startsWith('.' + name) && n.contains(".part")) ||
                (n.startsWith(name) && n != name))
                found << n;
        }
        return Text(found);
    };
    const auto listedIn = [](const QString& file) {
        const Result r = Ctl({"archive", "ls", "--json", "--archive", file});
        EXPECT_EQ(r.status, kExitOk) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    };

    // A FIFO, read while the export writes into it.
    const QString fifoName = QStringLiteral("pipe-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString fifo = Path(fifoName.toLatin1().constData());
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const int readEnd = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    QByteArray piped;
    std::thread reader([&] {
        // Until a writer has come and gone.
        for (;;) {
            pollfd p{readEnd, POLLIN, 0};
            ::poll(&p, 1, -1);
            char buffer[4096];
            const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
            if (n > 0)
                piped.append(buffer, n);
            else if (n == 0)
                break;
            else if (errno != EAGAIN && errno != EINTR)
                break;
        }
    });
    const Result toFifo = Run({"archive", "export", "-o", fifo});
    // A writer of the test's own, opened and closed, ends the reader should
    // the export never have opened the pipe.
    const int writeEnd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (writeEnd >= 0)
        ::close(writeEnd);
    reader.join();
    ::close(readEnd);
    EXPECT_EQ(toFifo.status, kExitOk) << toFifo.err.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(fifo.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(piped.startsWith("SQLite format 3")) << piped.left(32).toHex().toStdString();
    Write(Path("from-pipe.sqlite"), piped);
    EXPECT_EQ(Text(listedIn(Path("from-pipe.sqlite"))), Text(entries));
    EXPECT_EQ(leftovers(dir.path(), fifoName), "");
    EXPECT_EQ(leftovers(temp, fifoName), "");

    // A character device that takes whatever it is given: a node of the
    // null device of the test's own where one can be made, never the
    // system's replaced should the export go wrong as root.
    QString device = Path("null");
    if (::mknod(device.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        device = ::geteuid() == 0 ? QString() : QStringLiteral("/dev/null");
    if (!device.isEmpty()) {
        const Result toDevice = Run({"archive", "export", "-o", device});
        EXPECT_EQ(toDevice.status, kExitOk) << toDevice.err.toStdString();
        ASSERT_EQ(::stat(device.toLocal8Bit().constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        const QString deviceName = QFileInfo(device).fileName();
        EXPECT_EQ(leftovers(QFileInfo(device).absolutePath(), deviceName), "");
        EXPECT_EQ(leftovers(temp, deviceName), "");
    }

    // Links: to a file there, to none yet, to a link, into another folder.
    ASSERT_TRUE(QDir().mkpath(Path("elsewhere")));
    for (const char* name : {"old.sqlite", "end.sqlite", "elsewhere/far.sqlite"})
        Write(Path(name), "an older export\n");
    ASSERT_EQ(::symlink("end.sqlite", Path("middle.sqlite").toLocal8Bit().constData()), 0);
    const struct {
        const char* link;
        const char* pointsTo;
        const char* file; // that holds the export after it
    } links[] = {
        {"to-old.sqlite", "old.sqlite", "old.sqlite"},
        {"to-new.sqlite", "new.sqlite", "new.sqlite"},
        {"to-middle.sqlite", "middle.sqlite", "end.sqlite"},
        {"to-far.sqlite", "elsewhere/far.sqlite", "elsewhere/far.sqlite"},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        const QString link = Path(l.link);
        ASSERT_EQ(::symlink(l.pointsTo, link.toLocal8Bit().constData()), 0);
        const bool chained = QFileInfo(Path(l.pointsTo)).isSymLink();
        const Result r = Run({"archive", "export", "-o", link});
        EXPECT_EQ(r.status, kExitOk) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFile::symLinkTarget(link), Path(l.pointsTo));
        EXPECT_EQ(QFileInfo(Path(l.pointsTo)).isSymLink(), chained);
        EXPECT_EQ(Text(listedIn(Path(l.file))), Text(entries));
        for (const QString& folder : {dir.path(), Path("elsewhere")}) {
            for (const QString& n : NameList(folder))
                EXPECT_FALSE(n.contains(".part") || n.endsWith("-journal")) << n.toStdString();
        }
    }
    // And a plain file, made anew and replaced.
    for (int i = 0; i < 2; ++i) {
        Ok({"archive", "export", "-o", Path("plain.sqlite")});
        EXPECT_EQ(Text(listedIn(Path("plain.sqlite"))), Text(entries));
        EXPECT_EQ(leftovers(dir.path(), "plain.sqlite"), "");
    }
}

TEST_F(CliArchiveTrust, AnEmptyNoteIsRefused) {
    const QString id = ReadEntry();
    Ok({"archive", "note", id, "первая"});
    for (const char* text : {"", " ", "  \t  ", "\n"}) {
        SCOPED_TRACE(text);
        const Result r = Run({"archive", "note", id, text});
        EXPECT_EQ(r.status, kExitUsage) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_EQ(Listed()[0][QStringLiteral("note")].toString(), QStringLiteral("первая"));
    EXPECT_EQ(Ok({"archive", "show", id}).out.count(QStringLiteral("note: ")), 1);
}

// The newest N by their time, whatever order they were kept in (a merge
// brings older entries in later).
TEST_F(CliArchiveTrust, LsLimitListsTheNewest) {
    QStringList ids;
    for (const char* name : {"site-a.kvd", "site-b.kvd", "site-c.kvd", "site-d.kvd"}) {
        NewProjectFile(Path(name));
        Ok({"archive", "import", Path(name), "--serial", "77"});
        ids << Id();
    }
    // Kept a, b, c, d; made c, a, d, b (b the newest).
    const qint64 base = 1765000000000;
    const int minutes[] = {2, 4, 1, 3};
    for (int i = 0; i < 4; ++i)
        Sql(archive, "UPDATE entries SET time_ms = ? WHERE id = ?",
            {base + minutes[i] * 60000, ids[i]});
    const QStringList newestFirst{ids[1], ids[3], ids[0], ids[2]};
    const auto idsOf = [](const QJsonArray& entries) {
        QStringList got;
        for (const QJsonValue& e : entries)
            got << e[QStringLiteral("id")].toString();
        return Text(got);
    };
    EXPECT_EQ(idsOf(Listed()), Text(newestFirst));
    for (int limit : {1, 2, 3, 4, 10}) {
        SCOPED_TRACE(limit);
        const QStringList expected = newestFirst.mid(0, limit);
        const QString n = QString::number(limit);
        EXPECT_EQ(idsOf(Listed({"--limit", n})), Text(expected));
        EXPECT_EQ(idsOf(Listed({"--limit", n, "--serial", "77"})), Text(expected));
        EXPECT_EQ(idsOf(Listed({"--limit", n, "--search", "site"})), Text(expected));
        const QStringList lines =
            Ok({"archive", "ls", "--limit", n}).out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), expected.size());
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(expected[i].left(8))) << lines[i].toStdString();
    }
    for (const char* bad : {"--limit=0", "--limit=-1", "--limit=x", "--limit="}) {
        SCOPED_TRACE(bad);
        const Result r = Run({"archive", "ls", bad});
        EXPECT_EQ(r.status, kExitUsage) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_EQ(Run({"archive", "show", ids[0], "--limit", "1"}).status, kExitUsage);
}

// A pipe given where a file is read is named for what it is, never waited on.
TEST_F(CliArchiveTrust, APipeGivenAsAFileSaysWhatItIs) {
    const QString fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QStringList& args :
         {QStringList{"archive", "import", fifo}, QStringList{"archive", "merge", fifo}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Result r = Run(args);
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_TRUE(r.err.contains(QStringLiteral("именованный канал (FIFO)")))
            << r.err.toStdString();
    }
}

} // namespace
} // namespace kavel::cli::test
