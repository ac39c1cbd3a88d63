// archive: the configurations kept by every read and write, listed, shown,
// annotated, taken in from project files, exported and merged.
#include "ArchiveCommands.h"
#include "CliHost.h"
#include "Commands.h"

#include "files/LocalFile.h"
#include "image/Encoding.h"
#include "project/Project.h"
#include "session/DeviceArchive.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavel::cli {

namespace {

// Every failure line starts with "kavelctl", then the command from the invocation, then the
// message.
void PrintError(const Invocation& call, Streams io, const QString& message) {
    io.err << "kavelctl " << call.command << ": " << message << "\n";
}

// For people, an archive time is shown in the machine's local zone to the second. EntryJson
// instead keeps UTC with milliseconds for scripts.
QString LocalTime(const QDateTime& utc) {
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Builds one object per entry for --json. The time is UTC in ISO form with milliseconds, so
// scripts can compare times whatever the machine's zone. The kind is given both as its word and as
// its caption.
QJsonObject EntryJson(const ArchiveEntry& e) {
    return QJsonObject{
        {QStringLiteral("id"), e.id},
        {QStringLiteral("serial"), e.serial},
        {QStringLiteral("time"), e.time.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("kind"), EntryKindWord(e.kind)},
        {QStringLiteral("kindCaption"), EntryKindCaption(e.kind)},
        {QStringLiteral("projectFile"), e.projectFile},
        {QStringLiteral("programVersion"), e.programVersion},
        {QStringLiteral("computer"), e.computer},
        {QStringLiteral("login"), e.login},
        {QStringLiteral("note"), e.note},
        {QStringLiteral("holdsConfiguration"), HoldsConfiguration(e)},
        {QStringLiteral("restoredFrom"), e.restoredFrom},
    };
}

// One line an entry: short id, local time, serial, kind, project file, note.
QString EntryLine(const ArchiveEntry& e) {
    // The fields are joined by two spaces. A missing serial is shown as "-" so that the later
    // columns keep their place.
    QStringList fields{QuoteInput(e.id.left(kShortIdLength)), LocalTime(e.time),
                       e.serial.isEmpty() ? QStringLiteral("-") : QuoteInput(e.serial),
                       EntryKindCaption(e.kind)};
    // The project column is written whenever a note follows, as "-" if there is no project, so the
    // note always lands in the sixth field. For example, no project and note x gives "id  time
    // serial  caption  -  «x»".
    if (!e.projectFile.isEmpty() || !e.note.isEmpty())
        fields << (e.projectFile.isEmpty() ? QStringLiteral("-") : QuoteInput(e.projectFile));
    if (!e.note.isEmpty())
        fields << QStringLiteral("«%1»").arg(QuoteInput(e.note));
    return fields.join(QStringLiteral("  "));
}

// args[0] is the subcommand word itself, so ls given nothing more has exactly one argument.
int List(const Invocation& call, Streams io, Archive& archive) {
    if (call.args.size() != 1)
        return UsageError(call, io, QStringLiteral("archive ls takes no arguments"));
    if (call.serial && call.search)
        return UsageError(call, io, QStringLiteral("--serial and --search do not go together"));
    // -1 stands for no --limit. A given value must parse as an integer of at least 1, so "0", "-3"
    // or "ten" are usage errors.
    int limit = -1;
    if (call.limit) {
        bool ok = false;
        limit = call.limit->toInt(&ok);
        if (!ok || limit < 1)
            return UsageError(call, io,
                              QStringLiteral("--limit takes a number of entries, 1 or more"));
    }
    // Printed as it is read: a large archive's listing never sits in memory.
    bool first = true;
    if (call.json)
        io.out << "[";
    const std::optional<QString> problem = archive.WalkListing(
        call.serial.value_or(QString()), call.search.value_or(QString()), limit,
        [&](const ArchiveEntry& e) {
            // The separator depends on whether an entry was already printed: the first entry is
            // preceded by a newline and indent, each later one by a comma, a newline and indent.
            if (call.json)
                io.out << (first ? "\n    " : ",\n    ")
                       << QString::fromUtf8(
                              QJsonDocument(EntryJson(e)).toJson(QJsonDocument::Compact));
            else
                io.out << EntryLine(e) << "\n";
            first = false;
            return true;
        });
    // The array is closed even when the walk reports a problem, before the error goes to stderr.
    // No entries give "[]", and two give "[", both objects on their own lines, then "]".
    if (call.json)
        io.out << (first ? "]\n" : "\n]\n");
    if (problem) {
        PrintError(call, io, *problem);
        return kExitFailed;
    }
    return kExitOk;
}

// Prints the entry's fields one per line, then each of its notes with its local time. The notes
// are fetched only after the fields are printed, so a failure reading them leaves the fields on
// out and returns kExitFailed.
int Describe(const Invocation& call, Streams io, Archive& archive, const ArchiveEntry& e) {
    io.out << "id: " << QuoteInput(e.id) << "\n"
           << "time: " << LocalTime(e.time) << "\n"
           << "serial: " << QuoteInput(e.serial) << "\n"
           << "kind: " << EntryKindWord(e.kind) << " (" << EntryKindCaption(e.kind) << ")\n";
    if (!e.restoredFrom.isEmpty())
        io.out << "restored from: " << QuoteInput(e.restoredFrom) << "\n";
    // The configuration is "none" when the entry holds none, "sound" when its damage text is
    // empty, and otherwise "damaged" followed by that text.
    io.out << "configuration: "
           << (!HoldsConfiguration(e) ? QStringLiteral("none")
               : e.damage.isEmpty()   ? QStringLiteral("sound")
                                      : QStringLiteral("damaged (%1)").arg(e.damage))
           << "\n"
           << "project: " << QuoteInput(e.projectFile) << "\n"
           << "program: " << QuoteInput(e.programVersion) << "\n"
           << "computer: " << QuoteInput(e.computer) << "\n"
           << "login: " << QuoteInput(e.login) << "\n"
           << "voice table: " << (e.voice.isEmpty() ? "no" : "yes") << "\n";
    const auto notes = archive.Notes(e.id);
    if (!notes.ok()) {
        PrintError(call, io, notes.error);
        return kExitFailed;
    }
    for (const ArchiveNote& n : notes.value)
        io.out << "note: " << LocalTime(n.time) << " " << QuoteInput(n.text) << "\n";
    return kExitOk;
}

// Without -o this only describes the entry. With -o it saves the entry's configuration as a
// project file, and with --voice-out it also saves the entry's voice table as UTF-8 text. The
// checks on arguments, key, output paths, entry lookup, restorability and voice table all run
// before the first file is written.
int Show(const Invocation& call, Streams io, Archive& archive) {
    if (call.args.size() != 2)
        return UsageError(call, io, QStringLiteral("archive show needs one entry's ID"));
    if (call.voiceOut && !call.output)
        return UsageError(call, io, QStringLiteral("--voice-out goes with -o FILE.kvd"));
    // status starts at kExitUsage and is returned as ImageKeyOf leaves it when no usable key comes
    // back.
    int status = kExitUsage;
    const auto key = ImageKeyOf(call, io, &status);
    if (!key)
        return status;
    // The paths from OutputFiles are checked before the archive is searched, so a bad path fails
    // without a lookup.
    for (const QString& output : OutputFiles(call)) {
        if (const auto problem = OutputProblem(output)) {
            io.err << *problem << "\n";
            return kExitFailed;
        }
    }
    const std::optional<ArchiveEntry> e = FindEntry(archive, call.args[1], io);
    if (!e)
        return kExitFailed;
    if (!call.output)
        return Describe(call, io, archive, *e);
    // A project file is a configuration to write: never made of bytes that
    // cannot be vouched for.
    if (const std::optional<QString> problem = RestoreProblem(*e)) {
        PrintError(call, io,
                   *problem + QStringLiteral(" Файл %1 не записан.").arg(QuoteInput(*call.output)));
        return kExitFailed;
    }
    // This is checked before either file is written, so an entry without a voice table leaves no
    // project file behind.
    if (call.voiceOut && e->voice.isEmpty()) {
        PrintError(call, io,
                   QStringLiteral("в записи %1 нет таблицы голосовых сообщений").arg(e->id));
        return kExitFailed;
    }
    // The bytes as they travelled, as read -o saves them.
    if (const auto error =
            SaveFileWhole(*call.output, ProjectFileBytes(ImageFromEntry(e->image), *key))) {
        io.err << *error << "\n";
        return kExitFailed;
    }
    if (call.voiceOut) {
        const QByteArray text = VoiceTableToText(VoiceFromEntry(e->voice)).toUtf8();
        if (const auto error = SaveFileWhole(*call.voiceOut, text)) {
            io.err << *error << "\n";
            return kExitFailed;
        }
    }
    return kExitOk;
}

// The arguments are "note", the entry's id or its start, and the text. A text made only of
// whitespace is refused.
int Note(const Invocation& call, Streams io, Archive& archive) {
    if (call.args.size() != 3)
        return UsageError(call, io, QStringLiteral("archive note needs an entry's ID and a text"));
    const QString text = call.args[2];
    if (text.trimmed().isEmpty())
        return UsageError(call, io, QStringLiteral("an empty note says nothing; give its text"));
    // Bytes that are not UTF-8 reach here as replacement characters.
    if (text.contains(QChar::ReplacementCharacter))
        return UsageError(call, io,
                          QStringLiteral("the note's text is not UTF-8 (see the terminal's "
                                         "encoding)"));
    const std::optional<ArchiveEntry> e = FindEntry(archive, call.args[1], io);
    if (!e)
        return kExitFailed;
    if (const auto error = archive.AddNote(e->id, text)) {
        PrintError(call, io, *error);
        return kExitFailed;
    }
    return kExitOk;
}

// Each path after "import" is opened with the image key and made into an Import entry. A path that
// does not open ends the command before any entry is appended.
int Import(const Invocation& call, Streams io, Archive& archive) {
    if (call.args.size() < 2)
        return UsageError(call, io, QStringLiteral("archive import needs project files"));
    int status = kExitUsage;
    const auto key = ImageKeyOf(call, io, &status);
    if (!key)
        return status;
    // Every file is checked before any goes in.
    QList<ArchiveEntry> entries;
    for (const QString& path : call.args.mid(1)) {
        // Each file gets its own host with the path as subject, so every message from opening it
        // names that file.
        CliHost host(io.err, call.verbose);
        host.SetSubject(path);
        ConfigImage image{};
        DeviceSettings settings;
        if (!OpenProject(path, *key, image, settings, host))
            return kExitFailed;
        ArchiveEntry e;
        e.kind = EntryKind::Import;
        // The serial stays empty when --serial is not given.
        e.serial = call.serial.value_or(QString());
        // As a write would send it, closed by its transfer checksum.
        e.image = SentImageBytes(image);
        e.voice = QByteArray("", 0); // a project file holds no voice table
        // Only the file's name is kept, not its folder.
        e.projectFile = QFileInfo(path).fileName();
        StampOrigin(e);
        entries << e;
    }
    for (const ArchiveEntry& e : entries) {
        const AppendResult r = archive.Append(e);
        if (r.status == AppendStatus::Failed) {
            PrintError(call, io, r.message);
            return kExitFailed;
        }
        // A queued append is not a failure: the reason goes to stderr, the loop goes on, and the
        // import ends with kExitOk.
        if (r.status == AppendStatus::Queued)
            io.err << QStringLiteral("запись архива отложена: %1").arg(r.message) << "\n";
    }
    return kExitOk;
}

// Between the batches of a long copy: a signal stops it, and a terminal
// shows how far it is.
CopyControl CopyControlOf(const Invocation& call, Streams io, bool* progressShown) {
    // Progress is attached only when env.showProgress is set. It rewrites one line in place with
    // the same escape as CliHost::Progress, and the flag tells the caller to end that line with a
    // newline once the copy returns.
    CopyControl control;
    control.cancelled = StopAsked(call);
    if (call.env.showProgress)
        control.progress = [io, progressShown](qint64 done, qint64 total) {
            io.err << "\r\033[K" << done << " / " << total;
            io.err.flush();
            *progressShown = true;
        };
    return control;
}

// The first ten ids, each as given (or cut to length), and "…" for the rest.
QString FirstIds(const QStringList& ids, qsizetype length = -1) {
    // For example, 12 ids give ten quoted ids followed by ", …". A length of -1 keeps each id
    // whole, while kShortIdLength cuts each one to that length.
    constexpr qsizetype kNamed = 10;
    QStringList shown;
    for (const QString& id : ids.mid(0, kNamed))
        shown << QuoteInput(length < 0 ? id : id.left(length));
    return shown.join(QStringLiteral(", ")) +
           (ids.size() > kNamed ? QStringLiteral(", …") : QString());
}

// The entries a copy did not take, each kind on a line of its own.
void SayNotTaken(const Invocation& call, Streams io, const MergeCounts& counts,
                 const QString& source) {
    // Each non-empty list makes one error line: the source, the reason, the count in parentheses,
    // then the ids. The lists are reported in the order conflicting, malformed, damaged.
    auto say = [&](const QStringList& ids, const QString& why) {
        if (ids.isEmpty())
            return;
        PrintError(
            call, io,
            QStringLiteral("%1: %2 (%3): %4").arg(source, why).arg(ids.size()).arg(FirstIds(ids)));
    };
    say(counts.conflicting,
        QStringLiteral("не взяты записи, которые есть здесь с тем же номером, но другим "
                       "содержимым"));
    say(counts.malformed, QStringLiteral("не взяты записи с неправильным номером"));
    say(counts.damaged, QStringLiteral("не взяты повреждённые записи"));
}

// The copy goes only to a named file; "-" is refused, and so is any path OutputProblem objects to,
// before the archive is read.
int Export(const Invocation& call, Streams io, Archive& archive) {
    if (call.args.size() != 1 || !call.output)
        return UsageError(call, io,
                          QStringLiteral("archive export needs -o FILE and no arguments"));
    if (*call.output == QLatin1String(kStandardOutput))
        return UsageError(call, io, QStringLiteral("an archive goes to a file, not to -"));
    if (const auto problem = OutputProblem(*call.output)) {
        io.err << *problem << "\n";
        return kExitFailed;
    }
    bool progressShown = false;
    const auto exported = archive.ExportTo(*call.output, CopyControlOf(call, io, &progressShown));
    // Ends the progress line before any error text follows it.
    if (progressShown)
        io.err << "\n";
    if (!exported.ok()) {
        PrintError(call, io, exported.error);
        return kExitFailed;
    }
    // The copy is whole; the entries whose bytes cannot be vouched for are
    // in it as they are (their digests tell them there too), and named.
    const QStringList& damaged = exported.value.damaged;
    // Damaged entries do not fail the export: they are copied and listed with shortened ids.
    if (!damaged.isEmpty())
        PrintError(call, io,
                   QStringLiteral("в архиве %1 повреждённых записей: %2 (скопированы как есть): "
                                  "%3")
                       .arg(archive.Name())
                       .arg(damaged.size())
                       .arg(FirstIds(damaged, kShortIdLength)));
    // A cancelled copy still names its damaged entries, then fails.
    return exported.value.cancelled ? kExitFailed : kExitOk;
}

// Opens the archive given as args[1] and copies its entries and notes into this one. The run fails
// when the copy was cancelled or any entry was left out.
int Merge(const Invocation& call, Streams io, Archive& archive) {
    if (call.args.size() != 2)
        return UsageError(call, io, QStringLiteral("archive merge needs one archive to take in"));
    ArchiveOptions options;
    options.location = call.args[1];
    // The source is read, never changed: not upgraded, not given tables.
    options.readOnly = true;
    options.cancelled = StopAsked(call);
    QString error;
    std::unique_ptr<Archive> source = Archive::Open(options, &error);
    if (!source) {
        PrintError(call, io, error);
        return kExitFailed;
    }
    // When this archive is a file, its path is compared with the source's, so taking an archive
    // into itself is refused before any copy.
    if (!archive.FilePath().isEmpty() && OneFile(archive.FilePath(), source->FilePath()))
        return UsageError(call, io, QStringLiteral("an archive cannot take in itself"));
    bool progressShown = false;
    const auto merged = archive.MergeFrom(*source, CopyControlOf(call, io, &progressShown));
    if (progressShown)
        io.err << "\n";
    if (!merged.ok()) {
        PrintError(call, io, merged.error);
        return kExitFailed;
    }
    SayNotTaken(call, io, merged.value, source->Name());
    if (call.verbose)
        io.err << QStringLiteral("Из архива %1 взято записей: %2, заметок: %3")
                      .arg(source->Name())
                      .arg(merged.value.entries)
                      .arg(merged.value.notes)
               << "\n";
    const MergeCounts& c = merged.value;
    // A cancel or any entry not taken gives kExitFailed, after the not-taken entries have been
    // reported.
    return c.cancelled || !c.conflicting.isEmpty() || !c.malformed.isEmpty() || !c.damaged.isEmpty()
               ? kExitFailed
               : kExitOk;
}

// Sends what waits in the archive's outbox; quiet when nothing waits.
int Sync(const Invocation& call, Streams io, Archive& archive) {
    if (call.args.size() != 1)
        return UsageError(call, io, QStringLiteral("archive sync takes no arguments"));
    const auto waiting = archive.PendingCount();
    if (!waiting.ok()) {
        PrintError(call, io, waiting.error);
        return kExitFailed;
    }
    // With nothing waiting, the command returns before SendPending and prints nothing.
    if (waiting.value == 0)
        return kExitOk;
    const auto sent = archive.SendPending();
    // The outbox is recounted after sending so that whatever is still queued is reported. The
    // count shown is this recount, or the earlier count if the recount failed. The error shown is
    // the send's if it failed, otherwise the recount's.
    const auto left = archive.PendingCount();
    SayNotTaken(call, io, sent.value, archive.Name());
    if (!sent.ok() || !left.ok() || left.value > 0) {
        PrintError(call, io,
                   QStringLiteral("в очереди архива %1 ждут записей и заметок: %2. %3")
                       .arg(archive.Name())
                       .arg(left.ok() ? left.value : waiting.value)
                       .arg(!sent.ok() ? sent.error : left.error));
        return kExitFailed;
    }
    if (call.verbose)
        io.err << QStringLiteral("В архив %1 отправлено записей: %2, заметок: %3")
                      .arg(archive.Name())
                      .arg(sent.value.entries)
                      .arg(sent.value.notes)
               << "\n";
    return kExitOk;
}

} // namespace

// evenIfOut sets queueWhenUnavailable on the options. Open's warning is printed only when
// evenIfOut is false, so sync, which passes true, prints no such warning.
std::unique_ptr<Archive> OpenArchiveOf(const Invocation& call, Streams io, bool evenIfOut) {
    ArchiveOptions options;
    options.location = call.archiveLocation;
    options.queueWhenUnavailable = evenIfOut;
    options.cancelled = StopAsked(call);
    QString error;
    QString warning;
    std::unique_ptr<Archive> archive = Archive::Open(options, &error, &warning);
    if (!archive)
        PrintError(call, io, error);
    else if (!warning.isEmpty() && !evenIfOut)
        io.err << warning << "\n";
    return archive;
}

// Finds an entry by its whole id or the start of one. Every problem is written to stderr and
// returns nullopt.
std::optional<ArchiveEntry> FindEntry(Archive& archive, const QString& id, Streams io) {
    // Enough to tell a unique start, and to name a few of an ambiguous one.
    constexpr int kNamed = 10;
    // Asking for eleven ids lets the code tell more than ten matches from exactly ten without
    // reading them all.
    const auto found = archive.IdsStartingWith(id, kNamed + 1);
    if (!found.ok()) {
        io.err << "kavelctl archive: " << found.error << "\n";
        return std::nullopt;
    }
    QStringList matches = found.value;
    // An exact match wins over longer ids that start with it: given "ab12" while "ab12" and
    // "ab12cd" both exist, "ab12" is taken. The given id is lowercased for this test.
    if (matches.contains(id.toLower()))
        matches = QStringList{id.toLower()};
    // When nothing matches, the message says there is no such entry. When several match, it lists
    // up to ten of them and adds a remark about more when eleven came back.
    if (matches.size() != 1) {
        QStringList shown;
        for (const QString& m : matches.mid(0, kNamed))
            shown << QuoteInput(m);
        io.err << "kavelctl archive: "
               << (matches.isEmpty()
                       ? QStringLiteral("в архиве %1 нет записи %2")
                             .arg(archive.Name(), QuoteInput(id))
                       : QStringLiteral("запись %2 в архиве %1 неоднозначна: так начинаются "
                                        "записи %3%4; укажите больше знаков")
                             .arg(archive.Name(), QuoteInput(id), shown.join(QStringLiteral(", ")),
                                  matches.size() > kNamed ? QStringLiteral(" и другие")
                                                          : QString()))
               << "\n";
        return std::nullopt;
    }
    const auto got = archive.Get(matches.first());
    // A failed read and an id that Get no longer finds are both reported and return nullopt.
    if (!got.ok() || !got.value) {
        io.err << "kavelctl archive: "
               << (got.ok() ? QStringLiteral("в архиве %1 нет записи %2")
                                  .arg(archive.Name(), QuoteInput(matches.first()))
                            : got.error)
               << "\n";
        return std::nullopt;
    }
    return *got.value;
}

// args[0] picks the subcommand. diff and restore are handed off first, so the --limit and --json
// checks below apply only to the commands in the table.
int RunArchive(const Invocation& call, Streams io) {
    const QString sub = call.args.value(0);
    using Sub = int (*)(const Invocation&, Streams, Archive&);
    const std::pair<const char*, Sub> subs[] = {
        {"ls", &List},       {"show", &Show},   {"note", &Note}, {"import", &Import},
        {"export", &Export}, {"merge", &Merge}, {"sync", &Sync},
    };
    if (sub == QLatin1String("diff"))
        return ArchiveDiff(call, io);
    if (sub == QLatin1String("restore"))
        return ArchiveRestore(call, io);
    for (const auto& [name, run] : subs) {
        if (sub != QLatin1String(name))
            continue;
        // These options are checked before the archive is opened, so a misplaced option never
        // touches it.
        if (call.limit && sub != QLatin1String("ls"))
            return UsageError(call, io, QStringLiteral("--limit goes with archive ls"));
        if (call.json && sub != QLatin1String("ls"))
            return UsageError(call, io, QStringLiteral("--json goes with archive ls and diff"));
        // sync must reach the outbox of an archive that does not open.
        std::unique_ptr<Archive> archive = OpenArchiveOf(call, io, sub == QLatin1String("sync"));
        return archive ? run(call, io, *archive) : kExitFailed;
    }
    // An empty subcommand gets the list of subcommands; an unknown one is echoed back quoted.
    return UsageError(call, io,
                      sub.isEmpty()
                          ? QStringLiteral("needs ls, show, diff, restore, note, "
                                           "import, export, merge or sync")
                          : QStringLiteral("unknown archive command '%1'").arg(QuoteInput(sub)));
}

} // namespace kavel::cli
