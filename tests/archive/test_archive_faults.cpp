// What goes wrong with an archive file reaches the caller as a message in
// Russian naming the file, never as a crash or a silent loss: a damaged
// file, a lock another program holds, a folder that cannot be written, a
// full disk. And the connection texts: a password written into one is
// refused, and no message repeats it.
#include "archive/ArchiveFixture.h"

#include "common/FullDisk.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

#include <unistd.h>

namespace kavel::test {
namespace {

// Makes the place of the archive ready for its fault; the reason to skip
// when this machine cannot make the fault.
using Prepare = std::function<std::optional<QString>(const QString& path)>;

struct FaultCase {
    const char* name;
    Prepare prepare;
    const char* reason; // the words the message must hold
    // As root, where permissions do not bind and a read-only mount makes
    // the fault: the words for that.
    const char* rootReason = nullptr;
};

std::unique_ptr<Archive> OpenAt(const QString& path, QString* error) {
    ArchiveOptions o;
    o.location = path;
    o.busyTimeoutMs = 20;
    return Archive::Open(o, error);
}

bool MakeArchive(const QString& path) {
    QString error;
    auto archive = OpenAt(path, &error);
    return archive && archive->Append(EntryFor(QStringLiteral("KV-1"), Utc(2024, 1, 1))).status ==
                          AppendStatus::Stored;
}

// A second connection holding the write lock, as another program would.
class Locker {
public:
    void Lock(const QString& path) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        locked_ = db.open() && !archive::Exec(db, QStringLiteral("BEGIN EXCLUSIVE")).isValid();
    }
    ~Locker() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    bool locked_ = false;

private:
    QString name_ = QStringLiteral("locker");
};

Locker* theLocker = nullptr;
FullDisk* theDisk = nullptr;
// Taken down at the end of each case.
std::unique_ptr<ReadOnlyFolder> theReadOnly;

const FaultCase kFaults[] = {
    {"Damaged",
     [](const QString& path) -> std::optional<QString> {
         QFile f(path);
         if (!f.open(QIODevice::WriteOnly))
             return QStringLiteral("cannot write the file");
         QByteArray garbage(64 * 1024, '\0');
         for (int i = 0; i < garbage.size(); ++i)
             garbage[i] = char((i * 7919) ^ (i >> 3));
         f.write(garbage);
         return std::nullopt;
     },
     "база данных повреждена"},
    {"Locked",
     [](const QString& path) -> std::optional<QString> {
         if (!MakeArchive(path))
             return QStringLiteral("cannot make the archive");
         theLocker->Lock(path);
         return std::nullopt;
     },
     "база данных занята другой программой"},
    {"ReadOnlyFolder",
     [](const QString& path) -> std::optional<QString> {
         const QString folder = QFileInfo(path).absolutePath();
         if (::geteuid() != 0) {
             QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return std::nullopt;
         }
         // Permissions do not bind root; a read-only file system does.
         theReadOnly = std::make_unique<ReadOnlyFolder>(folder);
         if (!theReadOnly->Mounted())
             return QStringLiteral("running as root without the right to mount: no folder can "
                                   "be made unwritable");
         return std::nullopt;
     },
     "нет права записи в папку", "доступен только для чтения"},
    {"ReadOnlyFile",
     [](const QString& path) -> std::optional<QString> {
         if (::geteuid() == 0)
             return QStringLiteral("running as root: a file's permissions do not bind");
         if (!MakeArchive(path))
             return QStringLiteral("cannot make the archive");
         QFile::setPermissions(path, QFileDevice::ReadOwner);
         return std::nullopt;
     },
     "файл доступен только для чтения"},
    {"FullDisk",
     [](const QString&) -> std::optional<QString> {
         if (!theDisk->Mounted())
             return QStringLiteral("cannot mount a small file system here (needs root)");
         // Made where there is room, then copied onto the small disk.
         QTemporaryDir roomy;
         const QString made = roomy.filePath(QStringLiteral("archive.sqlite"));
         if (!MakeArchive(made))
             return QStringLiteral("cannot make the archive");
         QFile f(made);
         if (!f.open(QIODevice::ReadOnly) ||
             !theDisk->Put(QStringLiteral("archive.sqlite"), f.readAll()))
             return QStringLiteral("no room for the archive");
         theDisk->Fill();
         return std::nullopt;
     },
     "на диске нет места"},
};

class ArchiveFault : public ::testing::TestWithParam<FaultCase> {};

// The archive opens and takes an entry, or the first that fails says why,
// naming the file; the operation's result is the caller's still.
TEST_P(ArchiveFault, IsReportedInWordsNamingTheFile) {
    QTemporaryDir dir;
    // Room for the archive before the disk fills.
    FullDisk disk(1024);
    Locker locker;
    theDisk = &disk;
    theLocker = &locker;
    const bool onDisk = std::string(GetParam().name) == "FullDisk";
    const QString path = onDisk ? disk.Path(QStringLiteral("archive.sqlite"))
                                : dir.filePath(QStringLiteral("archive.sqlite"));
    if (const auto skip = GetParam().prepare(path))
        GTEST_SKIP() << skip->toStdString();

    QString message;
    QString error;
    auto archive = OpenAt(path, &error);
    if (!archive) {
        message = error;
    } else {
        const AppendResult r = archive->Append(
            EntryFor(QStringLiteral("KV-2"), Utc(2024, 2, 2), ImageWith({"+79001234567"})));
        EXPECT_EQ(r.status, AppendStatus::Failed);
        message = r.message;
    }
    theReadOnly.reset();
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path))) << message.toStdString();
    const char* reason =
        ::geteuid() == 0 && GetParam().rootReason ? GetParam().rootReason : GetParam().reason;
    EXPECT_TRUE(message.contains(QString::fromUtf8(reason))) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, ArchiveFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveLock, AWriterWaitsOutAShortLockAndThenStores) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    ASSERT_TRUE(MakeArchive(path));
    QString error;
    auto archive = OpenAt(path, &error);
    ASSERT_TRUE(archive) << error.toStdString();
    {
        Locker locker;
        locker.Lock(path);
        ASSERT_TRUE(locker.locked_);
        EXPECT_EQ(archive->Append(EntryFor(QStringLiteral("KV-3"), Utc(2024, 3, 3))).status,
                  AppendStatus::Failed);
    }
    // The lock gone, the same archive object writes again.
    EXPECT_EQ(archive->Append(EntryFor(QStringLiteral("KV-3"), Utc(2024, 3, 3))).status,
              AppendStatus::Stored);
    EXPECT_EQ(archive->ListAll().value.size(), 2);
}

// Every message the program and Qt print while the test runs.
class PrintedMessages {
public:
    PrintedMessages() {
        all_ = &lines_;
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { all_->append(text); });
    }
    ~PrintedMessages() {
        qInstallMessageHandler(previous_);
        all_ = nullptr;
    }
    QString Joined() const { return lines_.join(QLatin1Char('\n')); }

private:
    static inline QStringList* all_ = nullptr;
    QStringList lines_;
    QtMessageHandler previous_;
};

const char kSecret[] = "Секрет-42-пароль";

TEST(ArchivePassword, WrittenIntoTheTextIsRefusedAndNeverRepeated) {
    PrintedMessages printed;
    for (const char* text : {"postgresql://kavel:Секрет-42-пароль@db.example/archive",
                             "postgres://kavel:Секрет-42-пароль@db.example:5432/archive",
                             "postgresql://kavel@db.example/archive?password=Секрет-42-пароль"}) {
        SCOPED_TRACE(text);
        QString error;
        ArchiveOptions o;
        o.location = QString::fromUtf8(text);
        EXPECT_FALSE(Archive::Open(o, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("passfile"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QString::fromUtf8(kSecret))) << error.toStdString();
    }
    EXPECT_FALSE(printed.Joined().contains(QString::fromUtf8(kSecret)));
}

// A password from a passfile that the server refuses: the archive keeps
// the entry in its outbox, and neither its messages nor anything printed
// holds the password.
TEST(ArchiveOnPostgres, ARefusedPasswordFromAPassfileIsNeverShown) {
    const auto server = TestServer();
    if (!server) {
        if (PostgresRequired())
            FAIL() << "KAVEL_TEST_POSTGRES names no PostgreSQL server";
        GTEST_SKIP() << "no PostgreSQL server: set KAVEL_TEST_POSTGRES (scripts/pg-tests.sh)";
    }
    QTemporaryDir dir;
    const QString passfile = dir.filePath(QStringLiteral("pgpass"));
    {
        QFile f(passfile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("*:*:*:*:") + kSecret + "\n");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QByteArray environment = qgetenv("PGPASSWORD");
    qunsetenv("PGPASSWORD");
    PostgresLocation pg = *server;
    pg.host = pg.host.isEmpty() ? QStringLiteral("localhost") : pg.host; // a password asked
    pg.user = QStringLiteral("kavel_nobody");
    pg.passfile = passfile;
    ArchiveOptions o;
    o.location = TextOf(pg);
    o.outboxPath = dir.filePath(QStringLiteral("outbox.sqlite"));
    QString error;
    QString warning;
    QString appended;
    {
        PrintedMessages printed;
        auto archive = Archive::Open(o, &error, &warning);
        ASSERT_TRUE(archive) << error.toStdString();
        const AppendResult r = archive->Append(EntryFor(QStringLiteral("KV-P"), Utc(2024, 4, 4)));
        EXPECT_EQ(r.status, AppendStatus::Queued) << r.message.toStdString();
        appended = r.message + printed.Joined();
    }
    qputenv("PGPASSWORD", environment);
    EXPECT_FALSE(warning.isEmpty());
    for (const QString& text : {error, warning, appended})
        EXPECT_FALSE(text.contains(QString::fromUtf8(kSecret))) << text.toStdString();
}

} // namespace
} // namespace kavel::test
