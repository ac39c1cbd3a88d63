// The archive as installers live with it, timed through kavelctl as a
// process, each figure beside its floor: the same SQL run straight on the
// same file by the sqlite3 shell in the same run.
//
//   bench_archive [--dir FOLDER] [--sizes 10000,100000[,1000000]] [--runs N]
//                 [--heavy-runs N] [--export-up-to N] [--cold] [--kavelctl PATH]
//                 [--sqlite3 PATH]
//
// --heavy-runs: counted runs of the whole-archive figures at 10^6 and more;
// --export-up-to: no export timed above that size (at 10^6 a run takes
// minutes).
//
// The archives hold 800 controllers, a few visited far more often than the
// rest (Zipf), each with telephone numbers, input, key and fob names of its
// own that change now and then, notes on some entries and times spread over
// six years. They are written in large transactions through the archive's
// own row writer and kept in --dir (default: a temporary folder, removed at
// the end), so a second run takes them as they are. Disk: about 2.5 KB an
// entry, so 10^6 entries take ~2.5 GB and its export as much again; 10^6
// takes several minutes to build on two cores.
//
// Each command runs once first (warm cache, unless --cold evicts the files'
// pages before every run), then --runs times, kavelctl and the floor in
// turn; min and median wall time are printed, and the process start-up
// (kavelctl --version, sqlite3 -version) is a figure of its own. The peak
// memory of a child is its max RSS from wait4.
//
// Last, a write with its backup and check against a team's server out of
// reach (a socket that takes the connection and never answers), beside the
// same with an archive file: what is paid beyond one connect timeout.
//
// Left out: the window's list and its paging, a PostgreSQL archive, a
// truly cold disk (--cold drops only this file's pages from the page
// cache), appends one at a time, and the terminal that would draw the lines
// (output goes to a pipe that is read and counted).
#include "archive/Archive.h"
#include "archive/ArchiveRows.h"
#include "archive/ArchiveSql.h"
#include "archive/SearchTerms.h"
#include "project/Project.h"
#include "session/DeviceArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace kavel;

constexpr int kControllers = 800;
constexpr double kZipf = 1.0;       // a controller's share falls as 1/rank
constexpr int kBuildBatch = 20000;  // entries a transaction
constexpr int kFormat = 2;          // in the cached files' names: a new one when the data changes
constexpr int kYears = 6;           // the span of the entries' times
constexpr int kMergeSource = 10000; // the archive merged into the next larger one

// ---------------------------------------------------------------- the data

const QStringList kInputNames{
    "Дверь",   "Окно",     "Гараж",    "Подвал",  "Котёл",    "Склад",   "Периметр",  "Ворота",
    "Калитка", "Дым",      "Протечка", "Баня",    "Кухня",    "Спальня", "Холл",      "Крыльцо",
    "Сарай",   "Теплица",  "Кабинет",  "Офис",    "Касса",    "Витрина", "Коридор",   "Лестница",
    "Чердак",  "Мансарда", "Веранда",  "Беседка", "Насосная", "Щитовая", "Серверная", "Архив",
    "Сейф",    "Тамбур",   "Лифт",     "Бассейн", "Двор",     "Забор",   "Балкон",    "Детская"};
const QStringList kPeople{"Иван",     "Мария",    "Пётр",    "Анна",     "Олег",     "Ольга",
                          "Сергей",   "Елена",    "Павел",   "Нина",     "Охрана",   "Сторож",
                          "Алексей",  "Дмитрий",  "Татьяна", "Юрий",     "Галина",   "Виктор",
                          "Светлана", "Николай",  "Людмила", "Андрей",   "Ирина",    "Михаил",
                          "Наталья",  "Егор",     "Вера",    "Борис",    "Зоя",      "Роман",
                          "Кирилл",   "Ксения",   "Тимур",   "Фёдор",    "Жанна",    "Глеб",
                          "Лидия",    "Директор", "Кассир",  "Водитель", "Бухгалтер"};
const QStringList kInitials{"А", "Б", "В", "Г", "Д", "Е", "К", "Л", "М", "Н", "П", "С", "Т"};
const QStringList kNotes{"Заменён аккумулятор",
                         "Добавлен номер охраны",
                         "Клиент просил не звонить ночью",
                         "Перенастроен вход после ремонта",
                         "Датчик протечки заменён",
                         "Старая SIM-карта, номер сменится",
                         "Ключ утерян, удалён",
                         "Проверено с хозяином объекта",
                         "Сработка по периметру, проверить кабель",
                         "Настройки до выезда на объект"};

QString Pick(const QStringList& list, QRandomGenerator& r) {
    return list[int(r.bounded(quint32(list.size())))];
}

QString Phone(QRandomGenerator& r) {
    return QStringLiteral("+79%1%2")
        .arg(r.bounded(10, 100))
        .arg(r.bounded(10000000u), 7, 10, QLatin1Char('0'));
}

// As a person types the number in a search: "+7 912 123-45-67".
QString Typed(const QString& tenDigits) {
    return QStringLiteral("+7 %1 %2-%3-%4")
        .arg(tenDigits.left(3), tenDigits.mid(3, 3), tenDigits.mid(6, 2), tenDigits.mid(8, 2));
}

// A name no longer than the controller keeps, with an initial when it fits.
QString Person(QRandomGenerator& r) {
    const QString name = Pick(kPeople, r);
    const QString withInitial = name + QLatin1Char(' ') + Pick(kInitials, r) + QLatin1Char('.');
    return r.bounded(2) != 0 && withInitial.size() <= kNameChars ? withInitial : name;
}

// Names of one controller's inputs, each once ("Окно", "Окно 2").
QString InputName(QStringList& taken, QRandomGenerator& r) {
    const QString base = Pick(kInputNames, r);
    QString name = base;
    for (int n = 2; taken.contains(name); ++n)
        name = base.left(kNameChars - 2) + QStringLiteral(" %1").arg(n);
    taken << name;
    return name;
}

struct Controller {
    QString serial;
    QString projectFile;
    QList<QByteArray> images; // its configuration as it changed, oldest first
};

QByteArray Image(const DeviceSettings& s) {
    ConfigImage image{};
    VoiceTableBlock unusedVoice{};
    DeviceSettings base;
    NewProject(image, unusedVoice, base);
    if (const auto error = BuildImage(s, image)) {
        std::fprintf(stderr, "image: %s (%s)\n", qPrintable(error->message),
                     qPrintable(error->field));
        std::exit(1);
    }
    return SentImageBytes(image); // closed by its transfer checksum, as it travels
}

Controller MakeController(int index, QRandomGenerator& r) {
    ConfigImage image{};
    VoiceTableBlock unusedVoice{};
    DeviceSettings s;
    NewProject(image, unusedVoice, s);
    Controller c;
    c.serial = QStringLiteral("KV%1").arg(100000 + index * 7);
    QStringList taken;
    const int inputs = int(r.bounded(3, kInputCount + 1));
    for (int i = 0; i < inputs; ++i)
        s.inputs[i].eInpName = InputName(taken, r);
    c.projectFile = QStringLiteral("C:/Объекты/%1 %2.kvd").arg(s.inputs[0].eInpName, c.serial);
    const int phones = int(r.bounded(2, 7));
    for (int p = 0; p < phones; ++p) {
        s.connections[p].cbLinkEn = true;
        s.connections[p].eTelNumLink = Phone(r);
    }
    const int keys = int(r.bounded(1, 9));
    for (int k = 0; k < keys; ++k) {
        s.touchKeys[k].code = QStringLiteral("01 %1 %2 04 05 06 07 08")
                                  .arg(index % 256, 2, 16, QLatin1Char('0'))
                                  .arg(k * 29 % 256, 2, 16, QLatin1Char('0'))
                                  .toUpper();
        s.touchKeys[k].name = Person(r);
        s.touchKeys[k].ResetForNewKey();
    }
    const int fobs = int(r.bounded(4));
    for (int f = 0; f < fobs; ++f)
        s.fobs[f] = {Person(r), true};
    c.images << Image(s);
    // Now and then a number changes, a key is added or renamed, an input renamed.
    const int changes = int(r.bounded(4));
    for (int v = 0; v < changes; ++v) {
        switch (r.bounded(3)) {
        case 0:
            s.connections[r.bounded(phones)].eTelNumLink = Phone(r);
            break;
        case 1: {
            const int k = int(r.bounded(kTouchKeyCount));
            if (s.touchKeys[k].code.isEmpty()) {
                s.touchKeys[k].code = QStringLiteral("02 %1 %2 04 05 06 07 08")
                                          .arg(index % 256, 2, 16, QLatin1Char('0'))
                                          .arg(v, 2, 16, QLatin1Char('0'))
                                          .toUpper();
                s.touchKeys[k].ResetForNewKey();
            }
            s.touchKeys[k].name = Person(r);
            break;
        }
        default:
            taken.removeAll(s.inputs[0].eInpName);
            s.inputs[0].eInpName = InputName(taken, r);
        }
        c.images << Image(s);
    }
    return c;
}

// A UUID (version 4) from the seeded generator, so an archive is the same
// each time it is built.
QString SeededId(QRandomGenerator& r) {
    QByteArray bytes(16, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(r.bounded(256));
    bytes[6] = char((bytes[6] & 0x0f) | 0x40);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

QString ArchivePath(const QString& dir, int size) {
    return QDir(dir).filePath(QStringLiteral("archive-f%1-%2.sqlite").arg(kFormat).arg(size));
}

// Builds the archive of this many entries into path (through a .part file,
// so a build cut off is never taken for a whole one).
bool Build(const QString& path, int size) {
    const QString part = path + QStringLiteral(".part");
    for (const QString& f : ArchiveFilesOf(part))
        QFile::remove(f);
    {
        ArchiveOptions options;
        options.location = part;
        QString error;
        if (!Archive::Open(options, &error)) { // the schema, as the program makes it
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
    }
    QRandomGenerator r(quint32(20240531 + size));
    std::vector<Controller> controllers;
    for (int i = 0; i < kControllers; ++i)
        controllers.push_back(MakeController(i, r));
    // Zipf over a shuffled order, so the busiest is not the first serial.
    std::vector<int> order(kControllers);
    for (int i = 0; i < kControllers; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), r);
    std::vector<double> cumulative(kControllers);
    double total = 0;
    for (int rank = 0; rank < kControllers; ++rank)
        cumulative[rank] = total += 1.0 / std::pow(rank + 1, kZipf);

    VoiceTableBlock voiceBlock{};
    LoadDefaultVoiceTable(voiceBlock);
    const QByteArray voice = SentVoiceBytes(voiceBlock);
    const QStringList computers{"МОНТАЖ-1",    "МОНТАЖ-2", "НОУТ-ИВАНОВ",
                                "НОУТ-ПЕТРОВ", "ОФИС-3",   "СЕРВИС-7"};
    const QStringList logins{"ivanov", "petrov", "sidorova", "montazh", "service", "admin"};
    const QStringList versions{"1.0.0", "1.1.0", "1.2.3", "1.3.0", "1.4.2"};
    const EntryKind kinds[] = {EntryKind::Read,          EntryKind::Read,
                               EntryKind::Read,          EntryKind::Read,
                               EntryKind::WriteVerified, EntryKind::WriteVerified,
                               EntryKind::Write,         EntryKind::BackupBeforeWrite};
    const qint64 start = QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 span = qint64(kYears) * 365 * 24 * 3600 * 1000;

    QElapsedTimer timer;
    timer.start();
    const QString connection = QStringLiteral("bench-build");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(part);
        if (!db.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
            return false;
        }
        // For the build alone: the file is remade whole when it is cut off.
        archive::Exec(db, QStringLiteral("PRAGMA synchronous = OFF"));
        archive::Exec(db, QStringLiteral("PRAGMA cache_size = -262144"));
        for (int done = 0; ok && done < size;) {
            QSqlError e = archive::Begin(db, archive::Backend::Sqlite);
            const int end = std::min(size, done + kBuildBatch);
            for (; !e.isValid() && done < end; ++done) {
                const double pick = r.generateDouble() * total;
                const int rank = int(std::lower_bound(cumulative.begin(), cumulative.end(), pick) -
                                     cumulative.begin());
                const Controller& c = controllers[order[std::min(rank, kControllers - 1)]];
                const double when = (double(done) + r.generateDouble()) / double(size);
                ArchiveEntry entry;
                entry.id = SeededId(r);
                entry.serial = c.serial;
                entry.time = archive::UtcFromMs(start + qint64(when * double(span)));
                entry.kind = kinds[r.bounded(8)];
                entry.image =
                    c.images[std::min(int(when * c.images.size()), int(c.images.size()) - 1)];
                entry.voice = r.bounded(10) < 7 ? voice : QByteArray("", 0);
                entry.projectFile = r.bounded(2) != 0 ? c.projectFile : QString();
                entry.programVersion = versions[std::min(int(when * versions.size()), 4)];
                const int who = int(r.bounded(quint32(computers.size())));
                entry.computer = computers[who];
                entry.login = logins[who];
                if (r.bounded(20) == 0)
                    entry.note = Pick(kNotes, r);
                bool added = false;
                e = archive::WriteEntryRows(db, entry, &added);
            }
            if (!e.isValid())
                e = archive::Commit(db);
            if (e.isValid()) {
                std::fprintf(stderr, "build: %s\n", qPrintable(e.text()));
                ok = false;
            }
            std::fprintf(stderr, "\rbuilding %d entries: %d (%.0f s)", size, done,
                         double(timer.elapsed()) / 1000);
        }
        std::fprintf(stderr, "\n");
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok && QFile::rename(part, path);
}

// ------------------------------------------------------- what is looked up

// Chosen from the archive itself, so a cached one needs nothing else.
struct Probes {
    QString busiest; // the controller with the most entries
    int busiestCount = 0;
    QString typical; // the controller in the middle by entries
    int typicalCount = 0;
    QString phone;  // one of the busiest controller's numbers, as typed
    QString newest; // the busiest controller's newest entry
    QString oldest; // and its oldest: another configuration, for the diff
    QString day;    // a day in the middle of the archive
    QString sqliteVersion;
};

std::optional<Probes> FindProbes(const QString& path) {
    const QString connection = QStringLiteral("bench-probe");
    std::optional<Probes> p = Probes{};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery q(db);
        auto one = [&](const QString& sql, const QVariantList& values = {}) -> QVariant {
            q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (!q.exec() || !q.next()) {
                std::fprintf(stderr, "probe: %s: %s\n", qPrintable(sql),
                             qPrintable(q.lastError().text()));
                p.reset();
                return {};
            }
            return q.value(0);
        };
        if (!db.open())
            return std::nullopt;
        p->sqliteVersion = one(QStringLiteral("SELECT sqlite_version()")).toString();
        q.exec(QStringLiteral("SELECT serial, count(*) AS n FROM entries GROUP BY serial "
                              "ORDER BY n DESC, serial"));
        QList<std::pair<QString, int>> counts;
        while (q.next())
            counts.append({q.value(0).toString(), q.value(1).toInt()});
        if (counts.isEmpty())
            return std::nullopt;
        std::tie(p->busiest, p->busiestCount) = counts.front();
        std::tie(p->typical, p->typicalCount) = counts[counts.size() / 2];
        p->phone = Typed(one(QStringLiteral("SELECT t.term FROM search_terms t JOIN entries e ON "
                                            "e.seq = t.entry_seq WHERE e.serial = ? AND t.kind = "
                                            "%1 ORDER BY e.time_ms DESC LIMIT 1")
                                 .arg(int(TermKind::Phone)),
                             {p->busiest})
                             .toString());
        p->newest = one(QStringLiteral("SELECT id FROM entries WHERE serial = ? AND image <> '' "
                                       "ORDER BY time_ms DESC LIMIT 1"),
                        {p->busiest})
                        .toString();
        p->oldest = one(QStringLiteral("SELECT id FROM entries WHERE serial = ? AND image <> '' "
                                       "ORDER BY time_ms LIMIT 1"),
                        {p->busiest})
                        .toString();
        const qint64 middle =
            one(QStringLiteral("SELECT (min(time_ms) + max(time_ms)) / 2 FROM entries"))
                .toLongLong();
        p->day = archive::UtcFromMs(middle).toLocalTime().date().toString(Qt::ISODate);
        // The short ids must each name one entry.
        for (const QString& id : {p->newest, p->oldest})
            if (p && one(QStringLiteral("SELECT count(*) FROM entries WHERE id >= ? AND id < ?"),
                         {id.left(kShortIdLength),
                          id.left(kShortIdLength - 1) +
                              QChar(char16_t(id[kShortIdLength - 1].unicode() + 1))})
                             .toInt() != 1)
                std::fprintf(stderr, "probe: %s is not unique\n", qPrintable(id.left(8)));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return p;
}

// The SQL the archive runs for these calls, to give the shell.
QString Quoted(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

QString ListSql(const QString& where) {
    return QStringLiteral("SELECT %1 FROM entries e WHERE %2 ORDER BY e.time_ms DESC, e.seq DESC "
                          "LIMIT %3 OFFSET 0;")
        .arg(archive::SummaryColumns(), where);
}
QString ListSql(const QString& where, int limit) {
    return ListSql(where).arg(limit);
}

QString PastPrefix(const QString& prefix) {
    QString past = prefix;
    past.back() = QChar(char16_t(past.back().unicode() + 1));
    return past;
}

// An id's start resolved through the index, the whole entry read, its notes.
QString ShowSql(const QString& id) {
    const QString prefix = id.left(kShortIdLength);
    return QStringLiteral("SELECT id FROM entries WHERE id >= %1 AND id < %2 ORDER BY id LIMIT "
                          "11; SELECT %3 FROM entries e WHERE e.id = %4;")
               .arg(Quoted(prefix), Quoted(PastPrefix(prefix)), archive::EntryColumns(),
                    Quoted(id)) +
           QStringLiteral("SELECT id, time_ms, text FROM notes WHERE entry_id = %1 ORDER BY "
                          "time_ms, id;")
               .arg(Quoted(id));
}

QString SearchSql(const QString& text) {
    if (const std::optional<QDate> day = SearchDay(text))
        return ListSql(QStringLiteral("e.time_ms >= %1 AND e.time_ms < %2")
                           .arg(day->startOfDay().toMSecsSinceEpoch())
                           .arg(day->addDays(1).startOfDay().toMSecsSinceEpoch()),
                       std::numeric_limits<int>::max());
    const QString t = text.trimmed();
    QStringList parts{QStringLiteral("SELECT seq FROM entries WHERE serial = %1").arg(Quoted(t))};
    if (LooksLikePhone(t) && !PhoneTerm(t).isEmpty())
        parts << QStringLiteral("SELECT entry_seq FROM search_terms WHERE term = %1 AND kind = %2")
                     .arg(Quoted(PhoneTerm(t)))
                     .arg(int(TermKind::Phone));
    const QString name = NameTerm(t);
    if (!name.isEmpty())
        parts << QStringLiteral("SELECT entry_seq FROM search_terms WHERE term >= %1 AND term < %2 "
                                "AND kind IN (%3, %4)")
                     .arg(Quoted(name), Quoted(PastPrefix(name)))
                     .arg(int(TermKind::Name))
                     .arg(int(TermKind::File));
    return ListSql(QStringLiteral("e.seq IN (%1)").arg(parts.join(QStringLiteral(" UNION "))),
                   std::numeric_limits<int>::max());
}

const char* kEntryColumnsWritten = "id, serial, time_ms, kind, image, voice, project_file, "
                                   "program_version, computer, login, digest, restored_from";

// Every entry, search term and note of source the target lacks: one
// INSERT ... SELECT a table, in one transaction.
QString MergeSql(const QString& source) {
    return QStringLiteral(
               "ATTACH %1 AS s; BEGIN IMMEDIATE; "
               "CREATE TEMP TABLE mark AS SELECT coalesce(max(seq), 0) AS seq FROM main.entries; "
               "INSERT INTO main.entries (%2) SELECT %2 FROM s.entries WHERE id NOT IN "
               "(SELECT id FROM main.entries) ORDER BY id; "
               "INSERT INTO main.search_terms (term, kind, entry_seq) SELECT t.term, t.kind, "
               "m.seq FROM s.search_terms t JOIN s.entries se ON se.seq = t.entry_seq JOIN "
               "main.entries m ON m.id = se.id WHERE m.seq > (SELECT seq FROM mark); "
               "INSERT INTO main.notes (id, entry_id, time_ms, text) SELECT id, entry_id, "
               "time_ms, text FROM s.notes WHERE id NOT IN (SELECT id FROM main.notes); COMMIT;")
        .arg(Quoted(source), QLatin1String(kEntryColumnsWritten));
}

// ---------------------------------------------------------- running them

struct Run {
    double wall = 0; // seconds
    long maxRssKb = 0;
    int status = -1;
    qint64 lines = 0; // of its standard output
};

struct Options {
    QString dir;
    QList<int> sizes{10000, 100000};
    int runs = 5;
    int heavyRuns = 3;
    bool cold = false;
    int exportUpTo = std::numeric_limits<int>::max(); // export timed up to this size
    QString ctl = QStringLiteral(KAVEL_CTL_PATH);
    QString sqlite = QStringLiteral("/usr/bin/sqlite3");
    QString errFile;
};

Options options;

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Drops a file's pages from the page cache (what --cold asks).
void Evict(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The launcher of one timed command: this program started anew, small, so
// the child it forks does not carry the bench's memory into its peak (a
// child's max RSS counts what it inherited from its parent). It times the
// child itself and writes "wall maxrss status" to fd 3.
constexpr char kSpawn[] = "--spawn";
QByteArray selfPath;

int Spawn(char** command) {
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(3);
        execv(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double wall = Now() - start;
    dprintf(3, "%.9f %ld %d\n", wall, usage.ru_maxrss,
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}

Run RunOnce(const QStringList& argv) {
    std::vector<QByteArray> args{selfPath, QByteArray(kSpawn)};
    for (const QString& a : argv)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> raw;
    for (QByteArray& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    const QByteArray errPath = QFile::encodeName(options.errFile);
    int out[2];
    int result[2];
    if (pipe(out) != 0 || pipe(result) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // Out of the way of 1, 2 and 3 first.
        const int o = fcntl(out[1], F_DUPFD, 10);
        const int r = fcntl(result[1], F_DUPFD, 10);
        const int err = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(err, 2);
        dup2(r, 3);
        execv(raw[0], raw.data());
        _exit(127);
    }
    ::close(out[1]);
    ::close(result[1]);
    Run run;
    char buffer[65536];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        run.lines += std::count(buffer, buffer + n, '\n');
    }
    ::close(out[0]);
    QByteArray reply;
    for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;)
        reply.append(buffer, n);
    ::close(result[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const QList<QByteArray> fields = reply.trimmed().split(' ');
    if (fields.size() == 3) {
        run.wall = fields[0].toDouble();
        run.maxRssKb = fields[1].toLong();
        run.status = fields[2].toInt();
    }
    return run;
}

struct Stats {
    double min = 0, median = 0;
    long rssKb = 0; // median
    qint64 lines = 0;
    bool failed = false;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Stats Summarize(const std::vector<Run>& runs, bool failed) {
    Stats s;
    std::vector<double> walls, rss;
    for (const Run& r : runs) {
        walls.push_back(r.wall);
        rss.push_back(double(r.maxRssKb));
    }
    s.min = *std::min_element(walls.begin(), walls.end());
    s.median = Median(walls);
    s.rssKb = long(Median(rss));
    s.lines = runs.back().lines;
    s.failed = failed;
    return s;
}

// One side of a figure: a command, what it needs done before each run (not
// timed), and the exit statuses that mean it did its work.
struct Side {
    Side(QStringList args, std::function<void()> before = {}, QList<int> ok = {0})
        : argv(std::move(args)), prepare(std::move(before)), okStatus(std::move(ok)) {}
    QStringList argv;
    std::function<void()> prepare;
    QList<int> okStatus;
    QStringList evict; // what --cold drops from the page cache first
};

struct Pair {
    Stats ctl, floor;
};

// Both sides in turn, A B A B, after a run of each not counted.
Pair Measure(const Side& a, const Side& b, int runs) {
    std::vector<Run> ra, rb;
    bool failedA = false, failedB = false;
    for (int i = 0; i <= runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            const Side& s = side == 0 ? a : b;
            if (s.prepare)
                s.prepare();
            if (options.cold)
                for (const QString& f : s.evict)
                    Evict(f);
            const Run r = RunOnce(s.argv);
            if (!s.okStatus.contains(r.status)) {
                (side == 0 ? failedA : failedB) = true;
                QFile err(options.errFile);
                err.open(QIODevice::ReadOnly);
                std::fprintf(stderr, "exit %d: %s\n%s\n", r.status,
                             qPrintable(s.argv.join(QLatin1Char(' ')).left(300)),
                             err.readAll().left(2000).constData());
            }
            if (i > 0)
                (side == 0 ? ra : rb).push_back(r);
        }
    }
    return {Summarize(ra, failedA), Summarize(rb, failedB)};
}

// ------------------------------------------------------------- the table

struct Row {
    QString figure;
    int size = 0;
    Pair pair;
    bool memory = false; // a figure of peak memory, not of time
    double target = 0;   // the ratio aimed for; 0: none
    QString note;
};

QList<Row> rows;
Pair startup;

QString Seconds(double s) {
    return s < 1 ? QStringLiteral("%1 ms").arg(s * 1000, 0, 'f', s < 0.1 ? 1 : 0)
                 : QStringLiteral("%1 s").arg(s, 0, 'f', 2);
}

QString Mb(long kb) {
    return QStringLiteral("%1 MB").arg(double(kb) / 1024, 0, 'f', 1);
}

void PrintRow(const Row& r) {
    QString ctl, floor, ratio, net, verdict;
    if (r.memory) {
        ctl = Mb(r.pair.ctl.rssKb);
        floor = Mb(r.pair.floor.rssKb);
        ratio = QStringLiteral("%1").arg(double(r.pair.ctl.rssKb) / double(r.pair.floor.rssKb), 0,
                                         'f', 1);
        // Flat: against the same figure at the smallest size.
        for (const Row& first : rows)
            if (first.figure == r.figure) {
                const double growth = double(r.pair.ctl.rssKb) / double(first.pair.ctl.rssKb);
                verdict = QStringLiteral("flat? x%1 of %2").arg(growth, 0, 'f', 2).arg(first.size);
                break;
            }
    } else {
        ctl = Seconds(r.pair.ctl.min) + QStringLiteral(" / ") + Seconds(r.pair.ctl.median);
        floor = Seconds(r.pair.floor.min) + QStringLiteral(" / ") + Seconds(r.pair.floor.median);
        const double x = r.pair.ctl.median / r.pair.floor.median;
        ratio = QStringLiteral("%1").arg(x, 0, 'f', 1);
        const double ctlNet = r.pair.ctl.median - startup.ctl.median;
        const double floorNet = r.pair.floor.median - startup.floor.median;
        net = floorNet > 0.0005 && ctlNet > 0
                  ? QStringLiteral("%1").arg(ctlNet / floorNet, 0, 'f', 1)
                  : QStringLiteral("-");
        if (r.target > 0)
            verdict = QStringLiteral("<=%1x: %2")
                          .arg(r.target, 0, 'f', 0)
                          .arg(x <= r.target ? QStringLiteral("met") : QStringLiteral("MISSED"));
    }
    if (r.pair.ctl.failed || r.pair.floor.failed)
        verdict += QStringLiteral(" (a run failed)");
    // Padded as characters, not bytes: a figure may hold Cyrillic.
    const QString line = r.figure.leftJustified(30) + QStringLiteral(" %1 ").arg(r.size, 8) +
                         ctl.rightJustified(22) + QLatin1Char(' ') + floor.rightJustified(22) +
                         QLatin1Char(' ') + ratio.rightJustified(6) + QLatin1Char(' ') +
                         net.rightJustified(6) + QStringLiteral("  ") + verdict + r.note;
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void PrintHeader() {
    std::printf("%-30s %8s %22s %22s %6s %6s  %s\n", "figure", "entries", "kavelctl min / median",
                "floor min / median", "ratio", "net", "target");
}

void Add(Row row) {
    rows << row;
    PrintRow(rows.back());
}

QStringList Ctl(const QString& archive, const QStringList& args) {
    return QStringList{options.ctl, QStringLiteral("--archive"), archive} + args;
}
QStringList Shell(const QString& file, const QString& sql, const QStringList& flags = {}) {
    return QStringList{options.sqlite, QStringLiteral("-batch")} + flags + QStringList{file, sql};
}

// A listing and its floor, their line counts compared.
void Listing(const QString& figure, int size, const QString& file, const QStringList& args,
             const QString& sql, double target, int runs) {
    Side a{Ctl(file, QStringList{QStringLiteral("archive"), QStringLiteral("ls")} + args)};
    Side b{Shell(file, sql)};
    a.evict = b.evict = {file};
    Row row{figure, size, Measure(a, b, runs), false, target, {}};
    row.note = QStringLiteral("  [%1 rows]").arg(row.pair.ctl.lines);
    if (row.pair.ctl.lines != row.pair.floor.lines)
        row.note += QStringLiteral(" floor %1 rows!").arg(row.pair.floor.lines);
    Add(row);
}

QString Counts(const QString& path) {
    const QString connection = QStringLiteral("bench-count");
    QString text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT (SELECT count(*) FROM entries), (SELECT count(*) FROM "
                                  "search_terms), (SELECT count(*) FROM notes)"));
            if (q.next())
                text = QStringLiteral("%1 entries, %2 terms, %3 notes")
                           .arg(q.value(0).toLongLong())
                           .arg(q.value(1).toLongLong())
                           .arg(q.value(2).toLongLong());
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return text;
}

void RemoveFiles(const QString& path) {
    for (const QString& f : ArchiveFilesOf(path))
        QFile::remove(f);
}

void Figures(int size, const QString& file, const Probes& p) {
    const int runs = options.runs;
    const int heavy = size >= 1000000 ? options.heavyRuns : options.runs;
    auto pair = [&](const QString& figure, const QStringList& ctlArgs, const QString& sql,
                    double target, QList<int> okStatus = {0}) {
        Side a{Ctl(file, ctlArgs), {}, okStatus};
        Side b{Shell(file, sql)};
        a.evict = b.evict = {file};
        Add(Row{figure, size, Measure(a, b, runs), false, target, {}});
    };
    pair(QStringLiteral("show ID8"), {"archive", "show", p.newest.left(kShortIdLength)},
         ShowSql(p.newest), 3);
    pair(QStringLiteral("diff ID8 ID8"),
         {"archive", "diff", p.oldest.left(kShortIdLength), p.newest.left(kShortIdLength)},
         ShowSql(p.oldest) + ShowSql(p.newest), 3, {0, 1});
    Listing(QStringLiteral("ls --serial (busiest)"), size, file, {"--serial", p.busiest},
            ListSql(QStringLiteral("e.serial = %1").arg(Quoted(p.busiest)),
                    std::numeric_limits<int>::max()),
            3, runs);
    Listing(QStringLiteral("ls --serial (typical)"), size, file, {"--serial", p.typical},
            ListSql(QStringLiteral("e.serial = %1").arg(Quoted(p.typical)),
                    std::numeric_limits<int>::max()),
            3, runs);
    Listing(QStringLiteral("ls --search telephone"), size, file, {"--search", p.phone},
            SearchSql(p.phone), 3, runs);
    Listing(QStringLiteral("ls --search day"), size, file, {"--search", p.day}, SearchSql(p.day), 3,
            runs);
    Listing(QStringLiteral("ls --search К (name start)"), size, file,
            {"--search", QStringLiteral("К")}, SearchSql(QStringLiteral("К")), 3, heavy);
    Listing(QStringLiteral("ls --limit 50"), size, file, {"--limit", "50"},
            ListSql(QStringLiteral("1 = 1"), 50), 0, runs);

    // The whole archive listed: time, and peak memory as it grows.
    const QString all = ListSql(QStringLiteral("1 = 1"), std::numeric_limits<int>::max());
    {
        Side a{Ctl(file, {"archive", "ls"})};
        Side b{Shell(file, all)};
        a.evict = b.evict = {file};
        const Pair m = Measure(a, b, heavy);
        Add(Row{QStringLiteral("ls (all)"), size, m, false, 0,
                QStringLiteral("  [%1 rows]").arg(m.ctl.lines)});
        Add(Row{QStringLiteral("ls (all): peak memory"), size, m, true, 0, {}});
    }
    {
        Side a{Ctl(file, {"archive", "ls", "--json"})};
        Side b{Shell(file, all, {QStringLiteral("-json")})};
        a.evict = b.evict = {file};
        const Pair m = Measure(a, b, heavy);
        Add(Row{QStringLiteral("ls --json (all)"), size, m, false, 0, {}});
        Add(Row{QStringLiteral("ls --json (all): peak memory"), size, m, true, 0, {}});
    }

    // Export into a new file, against VACUUM INTO; the file is removed first.
    if (size > options.exportUpTo)
        return;
    const QString out = QDir(options.dir).filePath(QStringLiteral("export.sqlite"));
    {
        Side a{Ctl(file, {"archive", "export", "-o", out}), [&] { RemoveFiles(out); }};
        Side b{Shell(file, QStringLiteral("VACUUM INTO %1;").arg(Quoted(out))),
               [&] { RemoveFiles(out); }};
        a.evict = b.evict = {file};
        Add(Row{QStringLiteral("export -o / VACUUM INTO"), size, Measure(a, b, heavy), false, 3,
                QStringLiteral("  [%1]").arg(Counts(out))});
        RemoveFiles(out);
    }
}

// The small archive merged into a copy of the larger (made anew before each
// run, not timed).
void MergeFigure(int sourceSize, const QString& source, int targetSize, const QString& target) {
    const QString copy = QDir(options.dir).filePath(QStringLiteral("merge-target.sqlite"));
    auto fresh = [&] {
        RemoveFiles(copy);
        QFile::copy(target, copy);
    };
    Side a{Ctl(copy, {"archive", "merge", source}), fresh};
    Side b{Shell(copy, MergeSql(source)), fresh};
    a.evict = b.evict = {copy, source};
    const Pair m = Measure(a, b, options.runs);
    Add(Row{QStringLiteral("merge %1 in").arg(sourceSize), targetSize, m, false, 3,
            QStringLiteral("  [after the floor: %1]").arg(Counts(copy))});
    RemoveFiles(copy);
}

// A server out of reach as a stopped one looks from here: the system takes
// the connection and nobody ever answers. The listening socket's number, or
// -1; *port is where it listens.
int SilentServer(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    *port = ntohs(address.sin_port);
    return fd;
}

// A write with its backup and check (three entries) against a team's server
// out of reach, beside the same with an archive file here: the first entry
// pays one connect timeout, the others go to the outbox at once.
void OutOfReachFigure() {
    int port = 0;
    const int server = SilentServer(&port);
    if (server < 0) {
        std::printf("out of reach: no listening socket could be made\n");
        return;
    }
    // The outboxes go into the bench's folder, not the user's.
    qputenv("XDG_DATA_HOME", QDir(options.dir).filePath(QStringLiteral("data")).toLocal8Bit());
    const QString site = QDir(options.dir).filePath(QStringLiteral("site.kvd"));
    RunOnce({options.ctl, QStringLiteral("new"), QStringLiteral("-o"), site});
    constexpr int kConnectTimeoutS = 1;
    const QString far = QStringLiteral("postgresql://bench@127.0.0.1:%1/kavel?connect_timeout=%2")
                            .arg(port)
                            .arg(kConnectTimeoutS);
    const QString local = QDir(options.dir).filePath(QStringLiteral("out-of-reach-local.sqlite"));
    auto write = [&](const QString& archive) {
        return QStringList{options.ctl,
                           QStringLiteral("--archive"),
                           archive,
                           QStringLiteral("--port"),
                           QStringLiteral("demo"),
                           QStringLiteral("write"),
                           site,
                           QStringLiteral("--verify")};
    };
    // What one failed connect costs (libpq tries with and without TLS, each
    // for the connect timeout): a listing that fails, less the start-up.
    const Pair connect = Measure(Side{{options.ctl, QStringLiteral("--archive"), far,
                                       QStringLiteral("archive"), QStringLiteral("ls")},
                                      {},
                                      {1}},
                                 Side{{options.ctl, QStringLiteral("--version")}}, options.runs);
    const double failedConnect = connect.ctl.median - connect.floor.median;
    const Pair m = Measure(Side{write(far)}, Side{write(local)}, options.runs);
    const double beyond = m.ctl.median - failedConnect - m.floor.median;
    Add(Row{QStringLiteral("write --verify, server out of reach / local file"), 3, m, false, 0,
            QStringLiteral("  [less one failed connect (%1, connect_timeout=%2 s): %3 beyond the "
                           "local file; aimed for: within 0.5 s]")
                .arg(Seconds(failedConnect))
                .arg(kConnectTimeoutS)
                .arg(Seconds(beyond))});
    ::close(server);
    RemoveFiles(local);
}

bool ParseOptions(const QStringList& args) {
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const QString value = args.value(i + 1);
        bool ok = true;
        if (a == QLatin1String("--dir"))
            options.dir = value;
        else if (a == QLatin1String("--sizes")) {
            options.sizes.clear();
            for (const QString& s : value.split(QLatin1Char(','))) {
                const int n = s.toInt(&ok);
                if (!ok || n < 1)
                    return false;
                options.sizes << n;
            }
        } else if (a == QLatin1String("--runs"))
            options.runs = value.toInt(&ok);
        else if (a == QLatin1String("--heavy-runs"))
            options.heavyRuns = value.toInt(&ok);
        else if (a == QLatin1String("--export-up-to"))
            options.exportUpTo = value.toInt(&ok);
        else if (a == QLatin1String("--kavelctl"))
            options.ctl = value;
        else if (a == QLatin1String("--sqlite3"))
            options.sqlite = value;
        else if (a == QLatin1String("--cold")) {
            options.cold = true;
            continue;
        } else
            return false;
        if (!ok || i + 1 >= args.size())
            return false;
        ++i;
    }
    return options.runs >= 1 && options.heavyRuns >= 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], kSpawn) == 0)
        return Spawn(argv + 2);
    QCoreApplication app(argc, argv);
    selfPath = QFile::encodeName(QCoreApplication::applicationFilePath());
    if (!ParseOptions(app.arguments())) {
        std::fprintf(stderr,
                     "usage: bench_archive [--dir FOLDER] [--sizes 10000,100000,1000000] "
                     "[--runs N] [--heavy-runs N] [--export-up-to N] [--cold] [--kavelctl PATH] "
                     "[--sqlite3 PATH]\n");
        return 2;
    }
    std::optional<QTemporaryDir> temp;
    if (options.dir.isEmpty()) {
        temp.emplace(QDir::tempPath() + QStringLiteral("/bench-archive-XXXXXX"));
        options.dir = temp->path();
    }
    QDir().mkpath(options.dir);
    options.errFile = QDir(options.dir).filePath(QStringLiteral("stderr.txt"));
    std::sort(options.sizes.begin(), options.sizes.end());

    QMap<int, QString> files;
    QMap<int, Probes> probes;
    for (const int size : options.sizes) {
        const QString path = ArchivePath(options.dir, size);
        if (!QFileInfo::exists(path)) {
            QElapsedTimer t;
            t.start();
            if (!Build(path, size))
                return 1;
            std::printf("built %s: %d entries in %.1f s, %.0f bytes an entry\n", qPrintable(path),
                        size, double(t.elapsed()) / 1000,
                        double(QFileInfo(path).size()) / double(size));
        } else {
            std::printf("cached %s (%.0f MB)\n", qPrintable(path),
                        double(QFileInfo(path).size()) / 1e6);
        }
        const std::optional<Probes> p = FindProbes(path);
        if (!p)
            return 1;
        files[size] = path;
        probes[size] = *p;
        std::printf("  busiest %s (%d entries), typical %s (%d), telephone %s, day %s, ids %s %s\n",
                    qPrintable(p->busiest), p->busiestCount, qPrintable(p->typical),
                    p->typicalCount, qPrintable(p->phone), qPrintable(p->day),
                    qPrintable(p->newest.left(8)), qPrintable(p->oldest.left(8)));
    }
    std::fflush(stdout);

    // What every peak memory figure holds of the launcher's own.
    const Run launcher = RunOnce({QStringLiteral("/bin/true")});
    std::printf("\nkavelctl: %s\nfloor: %s (SQLite in kavelctl: %s)\n", qPrintable(options.ctl),
                qPrintable(options.sqlite), qPrintable(probes.first().sqliteVersion));
    std::printf("%s cache: %s; %d runs a figure (%d for the whole-archive ones at 10^6 and "
                "more), kavelctl and floor in turn\n",
                options.cold ? "cold" : "warm",
                options.cold ? "the archive's pages dropped from the page cache before every run"
                             : "every command ran once before its counted runs",
                options.runs, options.heavyRuns);
    std::printf("ratio: kavelctl median / floor median; net: the same, each less its own "
                "start-up median\npeak memory: max RSS of the child, %.1f MB of it inherited "
                "from the launcher (as /bin/true shows), on both sides\n\n",
                double(launcher.maxRssKb) / 1024);
    PrintHeader();

    {
        Side a{{options.ctl, QStringLiteral("--version")}};
        Side b{{options.sqlite, QStringLiteral("-version")}};
        startup = Measure(a, b, options.runs);
        Add(Row{QStringLiteral("start-up (--version)"), 0, startup, false, 0, {}});
    }
    for (const int size : options.sizes)
        Figures(size, files[size], probes[size]);
    // 10^4 into the next larger, as a second installer's archive comes in.
    if (files.contains(kMergeSource)) {
        const auto next = files.upperBound(kMergeSource);
        if (next != files.end())
            MergeFigure(kMergeSource, files[kMergeSource], next.key(), next.value());
    }

    OutOfReachFigure();

    std::printf("\nthe table again, by figure:\n");
    PrintHeader();
    QStringList figures;
    for (const Row& r : rows)
        if (!figures.contains(r.figure))
            figures << r.figure;
    for (const QString& f : figures)
        for (const Row& r : rows)
            if (r.figure == f)
                PrintRow(r);
    std::printf(
        "\nleft out: the window's list and its paging; a PostgreSQL archive; a cold disk "
        "(%s); appends one at a time; a terminal drawing the lines (output goes to a pipe, read "
        "and counted). Targets are aimed for at 10^6 entries; at smaller sizes they are shown "
        "for reference. Memory: 'flat?' is the peak against the same figure at the smallest "
        "size.\n",
        options.cold ? "only this file's pages were dropped" : "the cache was warm");
    return 0;
}
