// A PostgreSQL server that goes away in the middle of the work: the entries
// written meanwhile wait in the outbox, and once the server is back
// SendPending puts each on it exactly once, a resend after a cut-off
// included. The test runs a server of its own (initdb, pg_ctl), since
// stopping the shared one would pull it from under the other cases.
#include "archive/ArchiveFixture.h"

#include <QDir>
#include <QProcess>

#include <atomic>
#include <csignal>

#include <pwd.h>
#include <unistd.h>

namespace kavel::test {
namespace {

// A server in a folder of the test, listening on a socket there only. As
// root, it runs as the postgres user, since the server refuses root.
class LocalServer {
public:
    LocalServer() {
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& v : versions)
            if (QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/pg_ctl").arg(v)))
                bin_ = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(v);
        if (bin_.isEmpty() || !dir_.isValid())
            return;
        if (::geteuid() == 0) {
            const passwd* pw = ::getpwnam("postgres");
            if (!pw ||
                ::chown(QFile::encodeName(dir_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0)
                return;
            runAs_ = QStringLiteral("postgres");
        }
        user_ = runAs_.isEmpty() ? QString::fromLocal8Bit(qgetenv("USER")) : runAs_;
        if (user_.isEmpty())
            user_ = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        made_ = Run(QStringLiteral("initdb"),
                    {QStringLiteral("-D"), Data(), QStringLiteral("-A"), QStringLiteral("trust"),
                     QStringLiteral("-U"), user_, QStringLiteral("--no-sync")});
    }
    ~LocalServer() {
        if (made_)
            Stop();
    }

    bool Made() const { return made_; }
    bool Start() {
        return Run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), Data(), QStringLiteral("-w"), QStringLiteral("-l"),
                    dir_.filePath(QStringLiteral("log")), QStringLiteral("-o"),
                    QStringLiteral("-k %1 -c listen_addresses=''").arg(dir_.path()),
                    QStringLiteral("start")});
    }
    bool Stop() {
        return Run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), Data(), QStringLiteral("-w"), QStringLiteral("-m"),
                    QStringLiteral("fast"), QStringLiteral("stop")});
    }
    // Every process of the server stopped (SIGSTOP) or let go on
    // (SIGCONT): a frozen server keeps its connections open and silent.
    bool Signal(int signal) {
        QFile pidFile(Data() + QStringLiteral("/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return false;
        const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toLong());
        if (postmaster <= 0)
            return false;
        QList<pid_t> pids{postmaster};
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) state ppid ...": the name may hold blanks.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (rest.size() > 1 && pid_t(rest[1].toLong()) == postmaster)
                pids << pid_t(entry.toLong());
        }
        for (pid_t pid : pids)
            if (::kill(pid, signal) != 0)
                return false;
        return true;
    }
    QString Location() const {
        return QStringLiteral("postgresql://%1@localhost/postgres?host=%2").arg(user_, dir_.path());
    }
    QString Log() const {
        QFile f(dir_.filePath(QStringLiteral("log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

private:
    QString Data() const { return dir_.filePath(QStringLiteral("data")); }
    bool Run(const QString& program, const QStringList& args) {
        QProcess p;
        if (runAs_.isEmpty())
            p.start(bin_ + program, args);
        else
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), runAs_,
                                                           QStringLiteral("--"), bin_ + program} +
                                                   args);
        // A bound, not a pace: initdb and a start take a few seconds.
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
                        p.exitCode() == 0;
        EXPECT_TRUE(ok) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
        return ok;
    }

    QTemporaryDir dir_;
    QString bin_;
    QString runAs_;
    QString user_;
    bool made_ = false;
};

// A server of the test's own, started; the case skips (or fails, when the
// PostgreSQL cases are required) where none can be run.
class ArchiveOnOwnPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestServer()) {
            if (PostgresRequired())
                FAIL() << "KAVEL_TEST_POSTGRES names no PostgreSQL server";
            GTEST_SKIP() << "no PostgreSQL server: set KAVEL_TEST_POSTGRES (scripts/pg-tests.sh)";
        }
        server = std::make_unique<LocalServer>();
        ASSERT_TRUE(server->Made());
        ASSERT_TRUE(server->Start()) << server->Log().toStdString();
    }
    std::unique_ptr<LocalServer> server;
};

TEST_F(ArchiveOnOwnPostgres, EntriesWrittenWhileTheServerIsDownReachItOnceWhenItIsBack) {
    LocalServer& server = *this->server;
    QTemporaryDir dir;
    ArchiveOptions o;
    o.location = server.Location();
    o.outboxPath = dir.filePath(QStringLiteral("outbox.sqlite"));
    QString error;
    auto archive = Archive::Open(o, &error);
    ASSERT_TRUE(archive) << error.toStdString();
    const QString before = archive->Append(EntryFor(QStringLiteral("KV-1"), Utc(2024, 5, 1))).id;
    EXPECT_EQ(archive->PendingCount().value, 0);

    ASSERT_TRUE(server.Stop());
    QStringList during;
    for (int i = 0; i < 3; ++i) {
        const AppendResult r = archive->Append(
            EntryFor(QStringLiteral("KV-1"), Utc(2024, 5, 2 + i), ImageWith({"+79005550000"})));
        EXPECT_EQ(r.status, AppendStatus::Queued) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(o.outboxPath)) << r.message.toStdString();
        during << r.id;
    }
    // A note on an entry the server holds, and one on an entry still queued.
    EXPECT_FALSE(archive->AddNote(before, QStringLiteral("заметка без сети")));
    EXPECT_FALSE(archive->AddNote(during[0], QStringLiteral("к записи в очереди")));
    EXPECT_EQ(archive->PendingCount().value, 5);
    EXPECT_FALSE(archive->SendPending().ok());
    EXPECT_EQ(archive->PendingCount().value, 5);

    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    const auto sent = archive->SendPending();
    ASSERT_TRUE(sent.ok()) << sent.error.toStdString();
    EXPECT_EQ(sent.value.entries, 3);
    EXPECT_EQ(sent.value.notes, 2);
    EXPECT_EQ(archive->PendingCount().value, 0);

    // A send cut off after the server took an entry, before the outbox let
    // it go: the next send finds it there and skips it.
    ArchiveEntry cut = EntryFor(QStringLiteral("KV-1"), Utc(2024, 5, 9));
    cut.id = QStringLiteral("c0770ff0-0000-4000-8000-000000000001");
    {
        ArchiveOptions outboxOptions;
        outboxOptions.location = o.outboxPath;
        outboxOptions.isOutbox = true;
        auto outbox = Archive::Open(outboxOptions, &error);
        ASSERT_TRUE(outbox) << error.toStdString();
        EXPECT_EQ(outbox->Append(cut).status, AppendStatus::Stored);
    }
    EXPECT_EQ(archive->Append(cut).status, AppendStatus::Stored);
    const auto resent = archive->SendPending();
    ASSERT_TRUE(resent.ok()) << resent.error.toStdString();
    EXPECT_EQ(resent.value.entries, 0);
    EXPECT_EQ(archive->PendingCount().value, 0);

    QStringList ids;
    for (const ArchiveEntry& e : archive->ListSerial(QStringLiteral("KV-1")).value)
        ids << e.id;
    EXPECT_EQ(ids, (QStringList{cut.id, during[2], during[1], during[0], before}));
    EXPECT_EQ(archive->Get(before).value->note, QStringLiteral("заметка без сети"));
    EXPECT_EQ(archive->Get(during[0]).value->note, QStringLiteral("к записи в очереди"));
    EXPECT_EQ(archive->Search(QStringLiteral("+7 900 555-00-00")).value.size(), 3);
}

// A server that stops answering (every process of it stopped) holds no
// call up past its bound, and the installer's stop ends a wait at once; the
// entries wait in the outbox and reach the server once it goes on.
TEST_F(ArchiveOnOwnPostgres, AFrozenServerHoldsNothingUp) {
    LocalServer& server = *this->server;
    QTemporaryDir dir;
    std::atomic<bool> stop{false};
    auto open = [&](int waitMs, const QString& outbox) {
        ArchiveOptions o;
        o.location = server.Location();
        o.outboxPath = dir.filePath(outbox);
        o.serverWaitMs = waitMs;
        o.unreachableRetryMs = 0; // each call asks the server again
        o.cancelled = [&stop] { return stop.load(); };
        QString error;
        auto archive = Archive::Open(o, &error);
        EXPECT_TRUE(archive) << error.toStdString();
        return archive;
    };
    // One waits a fraction of a second, the other ten minutes unless stopped.
    auto bounded = open(300, QStringLiteral("a.sqlite"));
    auto patient = open(600000, QStringLiteral("b.sqlite"));
    ASSERT_TRUE(bounded && patient);
    ASSERT_EQ(bounded->Append(EntryFor(QStringLiteral("KV-F"), Utc(2024, 7, 1))).status,
              AppendStatus::Stored);
    ASSERT_EQ(patient->Append(EntryFor(QStringLiteral("KV-F"), Utc(2024, 7, 2))).status,
              AppendStatus::Stored);

    ASSERT_TRUE(server.Signal(SIGSTOP));
    // Whatever fails below, the server goes on, so that it can be stopped.
    struct GoOn {
        LocalServer& server;
        ~GoOn() { server.Signal(SIGCONT); }
    } goOn{server};
    const AppendResult late = bounded->Append(EntryFor(QStringLiteral("KV-F"), Utc(2024, 7, 3)));
    EXPECT_EQ(late.status, AppendStatus::Queued) << late.message.toStdString();
    EXPECT_TRUE(late.message.contains(QStringLiteral("не ответил"))) << late.message.toStdString();
    stop = true;
    const AppendResult stopped = patient->Append(EntryFor(QStringLiteral("KV-F"), Utc(2024, 7, 4)));
    EXPECT_EQ(stopped.status, AppendStatus::Queued) << stopped.message.toStdString();
    EXPECT_TRUE(stopped.message.contains(QStringLiteral("прервано")))
        << stopped.message.toStdString();
    stop = false;
    ASSERT_TRUE(server.Signal(SIGCONT));

    for (Archive* a : {bounded.get(), patient.get()}) {
        const auto sent = a->SendPending();
        ASSERT_TRUE(sent.ok()) << sent.error.toStdString();
        EXPECT_EQ(sent.value.entries, 1);
    }
    EXPECT_EQ(bounded->CountSerial(QStringLiteral("KV-F")).value, 4);
}

} // namespace
} // namespace kavel::test
