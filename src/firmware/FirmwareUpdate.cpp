#include "FirmwareUpdate.h"

#include "common/ByteOrder.h"
#include "files/LocalFile.h"
#include "link/CommandCodes.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>

namespace kavel {

namespace {

QString PageMessage(const char* text, int page) {
    return QString::fromUtf8(text).arg(page);
}

// Part number, then the page number, high byte first.
QByteArray PartHeader(int part, int page) {
    QByteArray header;
    header.append(static_cast<char>(part));
    AppendBe16(header, static_cast<std::uint16_t>(page));
    return header;
}

int PartOffset(int part) {
    int offset = 0;
    for (int i = 0; i < part; ++i)
        offset += kFirmwarePartSizes[static_cast<std::size_t>(i)];
    return offset;
}

constexpr int kParts = static_cast<int>(kFirmwarePartSizes.size());

// Where an update stands, for what it says when it stops: its body pages,
// and whether a journal keeps what was verified so that it can go on.
struct Stand {
    int pages = 0;
    bool journalled = false;
};

// Where an update stopped once every page and the marker were verified.
constexpr int kAtStartCommand = -1;

// "на странице 13 из 25", the marker's page, or the start command.
QString Where(int page, const Stand& stand) {
    if (page == kAtStartCommand)
        return QStringLiteral("перед командой начать обновление");
    if (page == 0)
        return QStringLiteral("при записи метки обновления (страница 0)");
    return QStringLiteral("на странице %1 из %2").arg(page).arg(stand.pages);
}

// Reports a page step that ended without its reply: the user cancelled (a
// log line), the link went (what became of the update, and how to go on),
// or the controller did not answer (naming the page).
void ReportPageFailure(Host& host, ExchangeEnd end, const char* noReply, int page,
                       const Stand& stand) {
    if (end == ExchangeEnd::Cancelled) {
        host.Warn(QString::fromUtf8(kLogUpdateCancelled)
                      .arg(Where(page, stand),
                           QString::fromUtf8(stand.journalled ? kResumeLater : kNoResume)));
        return;
    }
    if (end == ExchangeEnd::PortLost) {
        host.ShowMessage(
            QString::fromUtf8(kMsgUpdateStopped)
                .arg(QString::fromUtf8(kMsgPortLost), Where(page, stand),
                     QString::fromUtf8(stand.journalled ? kResumeAfterReconnect : kNoResume)));
        return;
    }
    ReportExchangeFailure(host, end, PageMessage(noReply, page));
}

// Writes the page and reads it back; false (the user told why) when either
// failed or the page came back different.
bool WriteVerified(Exchange& exchange, Host& host, int page, const QByteArray& data,
                   const Stand& stand) {
    const int count = static_cast<int>(data.size());
    QByteArray back;
    const char* noReply = kMsgPageWriteNoReply;
    // Writing a page and reading it back can be done again as a whole.
    const ExchangeEnd end = RunStep(exchange, [&] {
        noReply = kMsgPageWriteNoReply;
        const ExchangeEnd written = WritePage(exchange, host, page, data, count);
        if (written != ExchangeEnd::Replied)
            return written;
        noReply = kMsgPageReadNoReply;
        return ReadPage(exchange, host, page, &back, count);
    });
    if (end != ExchangeEnd::Replied) {
        ReportPageFailure(host, end, noReply, page, stand);
        return false;
    }
    if (back != data) {
        host.ShowMessage(PageMessage(kMsgPageMismatch, page));
        return false;
    }
    return true;
}

// A body page's data as the controller reads it back: the last page padded
// with zeros.
QByteArray PageData(const QByteArray& body, int page) {
    QByteArray data = body.mid(qsizetype(page - 1) * kFirmwarePageData, kFirmwarePageData);
    data.append(QByteArray(kFirmwarePageData - data.size(), '\0'));
    return data;
}

void RemoveJournal(const FirmwareJournal& journal, Host& host) {
    if (!journal.Remove())
        host.Warn(QStringLiteral("Не удалось удалить журнал обновления ПО %1").arg(journal.Path()));
}

// Keeps the journal in step with the pages verified. After a save that
// failed the journal is dropped and no longer kept: one that stopped at an
// earlier page, or at another update, would say what is not so.
class JournalKeeper {
public:
    JournalKeeper(const FirmwareJournal& journal, FirmwareJournalEntry entry)
        : journal_(&journal), entry_(std::move(entry)) {}

    void Record(Host& host, int verified) {
        if (!journal_ || dropped_)
            return;
        entry_.verified = verified;
        if (const auto error = journal_->Save(entry_)) {
            host.Warn(QString::fromUtf8(kMsgJournalNotSaved).arg(*error));
            journal_->Remove();
            dropped_ = true;
        }
    }
    // Whether a journal is kept: an update stopped now can go on.
    bool Keeping() const { return journal_ && !dropped_; }
    // The start command went out: nothing is left to resume. A journal
    // dropped on the way may still lie there (its folder refused every
    // change) and would offer this finished update again: it goes, or is
    // marked finished, or the user is told to remove it.
    void Finished(Host& host) {
        if (!journal_)
            return;
        if (const auto why = journal_->Finish(entry_))
            host.Warn(*why);
        journal_ = nullptr;
    }

private:
    const FirmwareJournal* journal_;
    FirmwareJournalEntry entry_;
    bool dropped_ = false;
};

// Any earlier marker goes first, so a cut-off update never looks complete.
bool ClearMarker(Exchange& exchange, Host& host, const Stand& stand) {
    const ExchangeEnd end = RunStep(exchange, [&] {
        return WritePage(exchange, host, 0, QByteArray(kFirmwareMarkerSize, '\0'),
                         kFirmwareMarkerSize);
    });
    if (end == ExchangeEnd::Replied)
        return true;
    ReportPageFailure(host, end, kMsgPageWriteNoReply, 0, stand);
    return false;
}

Stand StandOf(const QByteArray& body, const JournalKeeper* keeper) {
    return {FirmwareBodyPages(body.size()), keeper && keeper->Keeping()};
}

// Body pages from `from` on, each verified (and journalled when a keeper is
// given), then the marker, verified too, and the start command.
bool SendFrom(Exchange& exchange, Host& host, const QByteArray& body, int from,
              JournalKeeper* keeper) {
    const int pages = FirmwareBodyPages(body.size());
    for (int page = from; page <= pages; ++page) {
        if (host.CancelRequested()) {
            ReportPageFailure(host, ExchangeEnd::Cancelled, nullptr, page, StandOf(body, keeper));
            return false;
        }
        if (!WriteVerified(exchange, host, page, PageData(body, page), StandOf(body, keeper)))
            return false;
        if (keeper)
            keeper->Record(host, page);
        host.Progress(page, pages);
    }
    const auto marker = FirmwareMarker(body.size());
    // Read back too: a marker the loader refuses would start nothing, and the
    // user must not be told it went well.
    if (!WriteVerified(exchange, host, 0,
                       QByteArray(reinterpret_cast<const char*>(marker.data()), marker.size()),
                       StandOf(body, keeper)))
        return false;
    if (!exchange.Send(cmd::kFirmwareStart, {})) {
        ReportPageFailure(host, ExchangeEnd::PortLost, nullptr, kAtStartCommand,
                          StandOf(body, keeper));
        return false;
    }
    host.AddLogLine(QString::fromUtf8(kLogUpdateStarted));
    if (keeper)
        keeper->Finished(host);
    return true;
}

QByteArray Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

bool ResumeFrom(Exchange& exchange, Host& host, const FirmwareJob& job,
                const FirmwareJournalEntry& entry, const FirmwareJournal& journal) {
    JournalKeeper keeper(journal, entry);
    host.Progress(0, entry.total);
    if (!ClearMarker(exchange, host, StandOf(job.body, &keeper)))
        return false;
    keeper.Record(host, entry.verified);
    // Every page the journal holds as verified must still be there: since
    // the cut the memory may have been written by another update (another
    // laptop's) or another program, at any page. The journal keeps its
    // count meanwhile: a resume cut off here checks them all again.
    int rewritten = 0;
    for (int page = 1; page <= entry.verified; ++page) {
        if (host.CancelRequested()) {
            ReportPageFailure(host, ExchangeEnd::Cancelled, nullptr, page,
                              StandOf(job.body, &keeper));
            return false;
        }
        const QByteArray data = PageData(job.body, page);
        QByteArray back;
        const ExchangeEnd end = RunStep(exchange, [&] {
            return ReadPage(exchange, host, page, &back, static_cast<int>(data.size()));
        });
        if (end != ExchangeEnd::Replied) {
            ReportPageFailure(host, end, kMsgPageReadNoReply, page, StandOf(job.body, &keeper));
            return false;
        }
        if (back != data) {
            if (!WriteVerified(exchange, host, page, data, StandOf(job.body, &keeper)))
                return false;
            ++rewritten;
        }
        host.Progress(page, entry.total);
    }
    if (entry.verified > 0)
        host.AddLogLine(
            rewritten == 0
                ? QString::fromUtf8(kLogResumeChecked).arg(entry.verified)
                : QString::fromUtf8(kLogResumeRewritten).arg(entry.verified).arg(rewritten));
    const int from = ResumePage(entry);
    if (from <= entry.total)
        host.AddLogLine(QString::fromUtf8(kLogResumeFrom).arg(from).arg(entry.total));
    else
        host.AddLogLine(QString::fromUtf8(kLogResumeMarker).arg(entry.total));
    return SendFrom(exchange, host, job.body, from, &keeper);
}

} // namespace

std::optional<FirmwareFile> LoadFirmwareFile(const QString& path, Host& host) {
    QByteArray bytes;
    if (const auto error = ReadRegularFile(path, kFirmwareMaxFileSize, &bytes)) {
        host.ShowMessage(*error);
        return std::nullopt;
    }
    const QFileInfo info(path);
    host.AddLogLine(QStringLiteral("Открыт файл ") + info.absoluteFilePath());
    host.AddLogLine(QStringLiteral("Размер файла ") + QString::number(info.size()));
    FirmwareCheck check = CheckFirmwareFile(bytes);
    if (!check.file) {
        host.ShowMessage(FirmwareProblemMessage(path, check.problem));
        return std::nullopt;
    }
    return std::move(check.file);
}

ExchangeEnd WritePage(Exchange& exchange, Host& host, int page, const QByteArray& data, int count) {
    QByteArray bytes(kFirmwarePageSize, '\0');
    const int n = std::clamp(std::min(count, static_cast<int>(data.size())), 0, kFirmwarePageData);
    bytes.replace(0, n, data.left(n));
    for (int part = 0; part < kParts; ++part) {
        const bool last = part == kParts - 1;
        QByteArray payload = PartHeader(part, page);
        payload.insert(1, static_cast<char>(last ? 1 : 0));
        payload.append(bytes.mid(PartOffset(part), kFirmwarePartSizes[std::size_t(part)]));
        const ExchangeResult reply =
            exchange.Request(host, cmd::kFirmwareWrite, payload, kPagePollLimit);
        if (!reply)
            return reply.End();
    }
    return ExchangeEnd::Replied;
}

ExchangeEnd ReadPage(Exchange& exchange, Host& host, int page, QByteArray* dest, int count) {
    QByteArray bytes;
    for (int part = 0; part < kParts; ++part) {
        const ExchangeResult reply = exchange.Request(
            host, cmd::kFirmwareRead, PartHeader(part, page), kPagePollLimit, kPageReadWaitMs);
        if (!reply)
            return reply.End();
        const int size = kFirmwarePartSizes[std::size_t(part)];
        bytes.append(reply->payload.left(size));
        // A short part: what follows would land in the wrong place.
        if (reply->payload.size() < size)
            break;
    }
    *dest = bytes.left(std::clamp(count, 0, kFirmwarePageSize));
    return ExchangeEnd::Replied;
}

QString UpdateDoneMessage(const QByteArray& body) {
    return QString::fromUtf8(kMsgUpdateDone).arg(FirmwareBodyPages(body.size()));
}

bool SendFirmware(Exchange& exchange, Host& host, const QByteArray& body) {
    host.Progress(0, FirmwareBodyPages(body.size()));
    return ClearMarker(exchange, host, StandOf(body, nullptr)) &&
           SendFrom(exchange, host, body, 1, nullptr);
}

bool UpdateFirmware(Exchange& exchange, Host& host, const FirmwareFile& file) {
    const bool done = SendFirmware(exchange, host, FirmwareBody(file.image));
    host.AddLogLine(QStringLiteral("Файл закрыт"));
    return done;
}

FirmwareJob MakeFirmwareJob(const QString& path, const FirmwareFile& file, const QString& serial) {
    return {QFileInfo(path).absoluteFilePath(), FirmwareBody(file.image), serial};
}

FirmwareJournalEntry JournalEntryFor(const FirmwareJob& job) {
    FirmwareJournalEntry entry;
    entry.file = job.file;
    entry.bodySha256 = Sha256(job.body);
    entry.bodySize = job.body.size();
    entry.serial = job.serial;
    entry.total = FirmwareBodyPages(job.body.size());
    return entry;
}

std::optional<QString> ResumeRefusal(const FirmwareJournalEntry& entry, const FirmwareJob& job) {
    if (entry.bodySize != job.body.size() || entry.bodySha256 != Sha256(job.body)) {
        if (entry.file == job.file || SameFile(entry.file, job.file))
            return QString::fromUtf8(kMsgResumeFileChanged).arg(job.file);
        return QString::fromUtf8(kMsgResumeOtherFile).arg(entry.file, job.file);
    }
    if (!entry.serial.isEmpty() && !job.serial.isEmpty() && entry.serial != job.serial)
        return QString::fromUtf8(kMsgResumeOtherDevice).arg(entry.serial, job.serial);
    return std::nullopt;
}

QString NothingToResume(const FirmwareJournal& journal, const FirmwareJournal::Loaded& loaded) {
    if (loaded.damaged)
        return QString::fromUtf8(kMsgJournalDamaged).arg(journal.Path());
    if (loaded.finished)
        return QString::fromUtf8(kMsgUpdateFinished).arg(journal.Path());
    return QString::fromUtf8(kMsgNothingToResume);
}

std::optional<ResumeOffer> FindResumeOffer(const FirmwareJournal& journal, const QString& serial,
                                           Host& host) {
    const FirmwareJournal::Loaded loaded = journal.Load();
    if (!loaded.entry) {
        if (loaded.damaged)
            host.AddLogLine(NothingToResume(journal, loaded));
        return std::nullopt;
    }
    const FirmwareJournalEntry& entry = *loaded.entry;
    if (!entry.serial.isEmpty() && !serial.isEmpty() && entry.serial != serial)
        return std::nullopt;
    auto impossible = [&](const QString& why) {
        host.AddLogLine(QString::fromUtf8(kLogResumeImpossible).arg(why));
        return std::nullopt;
    };
    QByteArray bytes;
    if (const auto error = ReadRegularFile(entry.file, kFirmwareMaxFileSize, &bytes))
        return impossible(*error);
    const FirmwareCheck check = CheckFirmwareFile(bytes);
    if (!check.file)
        return impossible(FirmwareProblemMessage(entry.file, check.problem));
    FirmwareJob job = MakeFirmwareJob(entry.file, *check.file, serial);
    if (const auto why = ResumeRefusal(entry, job))
        return impossible(*why);
    return ResumeOffer{entry, std::move(job)};
}

QString ResumePointText(const FirmwareJournalEntry& entry) {
    if (entry.verified >= entry.total)
        return QStringLiteral("с записи метки обновления");
    return QStringLiteral("со страницы %1").arg(ResumePage(entry));
}

QString ResumeQuestion(const FirmwareJournalEntry& entry) {
    return QStringLiteral("Обновление ПО из файла %1 прервано, проверено страниц: %2 из %3. "
                          "Продолжить обновление %4?")
        // In one pass: a "%2" in the file name stays as it is.
        .arg(entry.file, QString::number(entry.verified), QString::number(entry.total),
             ResumePointText(entry));
}

QString ResumeSameFileQuestion(const FirmwareJournalEntry& entry) {
    return QStringLiteral("Обновление ПО из этого файла было прервано, проверено страниц: %1 из "
                          "%2. Продолжить обновление %3? (\"Нет\": записать все страницы заново)")
        .arg(entry.verified)
        .arg(entry.total)
        .arg(ResumePointText(entry));
}

bool UpdateFirmware(Exchange& exchange, Host& host, const FirmwareJob& job,
                    const FirmwareJournal& journal) {
    // A new update: whatever the journal held is no longer so.
    RemoveJournal(journal, host);
    JournalKeeper keeper(journal, JournalEntryFor(job));
    host.Progress(0, FirmwareBodyPages(job.body.size()));
    bool done = ClearMarker(exchange, host, StandOf(job.body, &keeper));
    if (done) {
        keeper.Record(host, 0);
        done = SendFrom(exchange, host, job.body, 1, &keeper);
    }
    host.AddLogLine(QStringLiteral("Файл закрыт"));
    return done;
}

bool ResumeFirmware(Exchange& exchange, Host& host, const FirmwareJob& job,
                    const FirmwareJournal& journal) {
    const FirmwareJournal::Loaded loaded = journal.Load();
    if (!loaded.entry) {
        host.ShowMessage(NothingToResume(journal, loaded));
        return false;
    }
    if (const auto why = ResumeRefusal(*loaded.entry, job)) {
        host.ShowMessage(*why);
        return false;
    }
    // The same body, maybe under another name now, and a controller that
    // identified itself this time.
    FirmwareJournalEntry entry = *loaded.entry;
    entry.file = job.file;
    if (!job.serial.isEmpty())
        entry.serial = job.serial;
    const bool done = ResumeFrom(exchange, host, job, entry, journal);
    host.AddLogLine(QStringLiteral("Файл закрыт"));
    return done;
}

} // namespace kavel
