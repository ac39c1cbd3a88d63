/*
 * Runs every archive request on a thread of its own. A Worker moved to that thread holds the open
 * Archive and reopens it whenever the requested location differs. Each public request wraps its
 * work in Post, which queues the work to the worker and then queues the result back to the
 * service's thread for the callback, dropping it if the service was deleted meanwhile. Listings
 * share an atomic counter, so a superseded listing is skipped before it touches the database. The
 * location is captured when Post runs, so SetLocation only affects requests made after it.
 */
#include "ArchiveService.h"

#include "files/LocalFile.h"

#include <QPointer>
#include <QTimer>

#include <QThread>
#include <atomic>

namespace kavel {

// Lives on the archive's thread and owns the Archive there: its database
// connection belongs to that thread.
class ArchiveService::Worker : public QObject {
public:
    // Opens lazily. The first call, any call after a failed open (archive_ stays null) and any
    // call with a different location discard the old Archive and try again; otherwise the open one
    // is reused. The error of the latest open attempt is reported on every call, so a failing
    // location keeps returning its reason.
    Archive* Use(const QString& location, QString* error) {
        if (!archive_ || location != openAt_) {
            // Reset before Open, so the old Archive is destroyed before the new one is made.
            archive_.reset();
            openAt_ = location;
            ArchiveOptions options;
            options.location = location;
            archive_ = Archive::Open(options, &openError_);
        }
        *error = openError_;
        return archive_.get();
    }
    void Close() { archive_.reset(); }

private:
    std::unique_ptr<Archive> archive_;
    QString openAt_;
    QString openError_;
};

ArchiveService::ArchiveService(QObject* parent)
    : QObject(parent), thread_(new QThread(this)), worker_(new Worker),
      location_(DefaultArchivePath()) {
    thread_->setObjectName(QStringLiteral("archive"));
    // From here the worker's queued lambdas run on the archive thread, which is why every Post
    // targets worker_.
    worker_->moveToThread(thread_);
    thread_->start();
    // The default location is protected at once, as SetLocation does for later ones.
    ProtectFromOutputs(ArchiveFilesOf(location_));
}

ArchiveService::~ArchiveService() {
    // The archive is closed on its own thread, then the thread ends.
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->Close(); }, Qt::BlockingQueuedConnection);
    // The blocking call has closed the archive before quit. The worker is deleted only after wait
    // returns, when its thread no longer runs.
    thread_->quit();
    thread_->wait();
    delete worker_;
}

// Only the stored text changes. The Worker reopens on the next Post, because that Post captures
// the new location.
void ArchiveService::SetLocation(const QString& location) {
    location_ = location;
    // No save dialog's file may replace the archive.
    ProtectFromOutputs(ArchiveFilesOf(location_));
}

template <typename R>
void ArchiveService::Post(std::function<R(Archive*, const QString&)> work,
                          std::function<void(R)> done) {
    // The QPointer goes null when the service is destroyed, so a result that finishes afterwards
    // is discarded instead of reaching a dead object.
    QPointer<ArchiveService> self(this);
    QMetaObject::invokeMethod(worker_, [w = worker_, location = location_, work = std::move(work),
                                        done = std::move(done), self]() mutable {
        QString error;
        // A null archive still reaches work, with the open error, so each request decides its own
        // answer.
        Archive* archive = w->Use(location, &error);
        R result = work(archive, error);
        if (!self)
            return;
        // Queued to the service's thread, where self lives. self is checked again because the
        // service may be gone between the two hops, and an empty done is skipped.
        QMetaObject::invokeMethod(
            self.data(), [self, done = std::move(done), result = std::move(result)]() mutable {
                if (self && done)
                    done(std::move(result));
            });
    });
}

void ArchiveService::List(const QString& serial, const QString& search,
                          std::function<void(Entries)> done) {
    // Only the newest listing is worth its work: one typed over by the next
    // key is dropped before it starts, so the list settles on the last key.
    const int mine = ++*listing_;
    Post<Entries>(
        [serial, search, mine, newest = listing_](Archive* archive,
                                                  const QString& error) -> Entries {
            // A skipped listing still reaches done, with an empty list and the cancelled text as
            // its error.
            if (mine != newest->load())
                return {{}, QStringLiteral("(отменено)")};
            if (!archive)
                return {{}, error};
            // A serial wins over the search text; a search of only whitespace counts as empty and
            // lists all.
            if (!serial.isEmpty())
                return archive->ListSerial(serial, kListLimit);
            return search.trimmed().isEmpty() ? archive->ListAll(kListLimit)
                                              : archive->Search(search, kListLimit);
        },
        std::move(done));
}

void ArchiveService::Get(const QString& id,
                         std::function<void(ArchiveResult<std::optional<ArchiveEntry>>)> done) {
    using R = ArchiveResult<std::optional<ArchiveEntry>>;
    Post<R>(
        [id](Archive* archive, const QString& error) -> R {
            if (!archive)
                return {{}, error};
            return archive->Get(id);
        },
        std::move(done));
}

void ArchiveService::AddNote(const QString& id, const QString& text,
                             std::function<void(std::optional<QString>)> done) {
    using R = std::optional<QString>;
    Post<R>(
        [id, text](Archive* archive, const QString& error) -> R {
            if (!archive)
                return error;
            return archive->AddNote(id, text);
        },
        std::move(done));
}

void ArchiveService::Pending(std::function<void(ArchiveResult<int>)> done) {
    Post<ArchiveResult<int>>(
        [](Archive* archive, const QString& error) -> ArchiveResult<int> {
            if (!archive)
                return {0, error};
            return archive->PendingCount();
        },
        std::move(done));
}

void ArchiveService::SendNow(std::function<void(Sent)> done) {
    Post<Sent>(
        [](Archive* archive, const QString& error) -> Sent {
            if (!archive)
                return {0, 0, error};
            const auto waiting = archive->PendingCount();
            // Nothing waiting, or the count failed: no send is tried, and zero sent is reported
            // with the count's error.
            if (!waiting.ok() || waiting.value == 0)
                return {0, 0, waiting.error};
            const auto sent = archive->SendPending();
            const auto left = archive->PendingCount();
            // Sent adds entries and notes. Waiting falls back to the count before sending if the
            // recount failed. The reason is the send's error, or else the recount's.
            return {sent.value.entries + sent.value.notes, left.ok() ? left.value : waiting.value,
                    sent.ok() ? left.error : sent.error};
        },
        std::move(done));
}

void ArchiveService::StartSending(std::function<void(Sent)> told) {
    // The timer is created once and reused by later calls.
    if (!sender_) {
        sender_ = new QTimer(this);
        sender_->setInterval(kSendEveryMs);
    }
    // Earlier connections are dropped, so a second call replaces the callback instead of sending
    // twice per tick; start restarts the interval.
    sender_->disconnect();
    connect(sender_, &QTimer::timeout, this, [this, told] { SendNow(told); });
    sender_->start();
}

} // namespace kavel
