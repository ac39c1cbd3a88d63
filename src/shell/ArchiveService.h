#pragma once
// The archive as the window reaches it: on a thread of its own, so a slow
// disk or a team's server far away never holds the window up. Each request
// is answered through its callback on the window's thread; a service taken
// down drops the answers still on their way.

#include "archive/Archive.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class QTimer;

namespace kavel {

class ArchiveService : public QObject {
    Q_OBJECT
public:
    explicit ArchiveService(QObject* parent = nullptr);
    ~ArchiveService() override;

    // Where the archive is: a SQLite file or a postgresql:// connection text.
    // Takes effect at the next request; the last one stays open until then.
    void SetLocation(const QString& location);
    const QString& Location() const { return location_; }

    using Entries = ArchiveResult<QList<ArchiveEntry>>;
    // The most a listing brings: a team's archive may hold hundreds of
    // thousands; a search finds the older ones.
    static constexpr int kListLimit = 2000;
    // One controller's entries (serial not empty), or every entry found by
    // the text (empty: all), newest first, at most kListLimit.
    void List(const QString& serial, const QString& search, std::function<void(Entries)> done);
    // The whole entry, bytes included.
    void Get(const QString& id,
             std::function<void(ArchiveResult<std::optional<ArchiveEntry>>)> done);
    void AddNote(const QString& id, const QString& text,
                 std::function<void(std::optional<QString> error)> done);
    // Entries waiting for the team's server.
    void Pending(std::function<void(ArchiveResult<int>)> done);
    // Sends what waits in the archive's outbox; done learns how many were
    // sent and how many still wait (with why). Asked every kSendEveryMs
    // once StartSending ran, so entries reach a server that answers again
    // without waiting for the next operation.
    struct Sent {
        int sent = 0;
        int waiting = 0;
        QString why;
    };
    void SendNow(std::function<void(Sent)> done);
    static constexpr int kSendEveryMs = 30000;
    void StartSending(std::function<void(Sent)> told);

private:
    class Worker;
    // Runs work on the archive's thread with the archive (null when it
    // could not be opened, with the reason) and hands its result to done here.
    template <typename R>
    void Post(std::function<R(Archive*, const QString& openError)> work,
              std::function<void(R)> done);

    QThread* thread_ = nullptr;
    Worker* worker_ = nullptr;
    QString location_;
    QTimer* sender_ = nullptr;
    // The newest listing asked for; older ones not yet started are skipped.
    std::shared_ptr<std::atomic<int>> listing_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace kavel
