#pragma once
// The watch over one wait on an archive's database, shared by the archive's
// own calls and its copies (Archive.cpp, ArchiveCopy.cpp).

#include "Archive.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kavel {

// Keeps a wait on the server within its limit and within the installer's
// patience: a server that stopped (a frozen machine, a process stopped)
// leaves its connection open and its kernel acknowledging, so only the
// program itself can end the wait. It does so with the cut it is given (a
// server connection's socket shut, a SQLite statement interrupted), which
// ends the statement with an error at once.
class Archive::ServerWatch {
public:
    // cut ends the wait (from this watch's thread); limitMs < 0: no limit.
    ServerWatch(std::function<void()> cut, int limitMs, std::function<bool()> cancelled)
        : cutAction_(std::move(cut)), limitMs_(limitMs), cancelled_(std::move(cancelled)),
          thread_([this] { Watch(); }) {}
    ~ServerWatch() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // Why the wait was ended, or empty when it was not.
    QString Cut() const {
        const std::lock_guard lock(mutex_);
        return cut_;
    }

private:
    void Watch() {
        using namespace std::chrono;
        std::unique_lock lock(mutex_);
        const auto end = limitMs_ < 0 ? steady_clock::time_point::max()
                                      : steady_clock::now() + milliseconds(limitMs_);
        // The installer's stop is looked at often; the limit is waited out.
        constexpr auto kLook = milliseconds(50);
        while (!done_) {
            if (cancelled_ && cancelled_()) {
                End(QStringLiteral("ожидание сервера прервано"));
                return;
            }
            const auto now = steady_clock::now();
            if (now >= end) {
                End(QStringLiteral("сервер не ответил за %1 с").arg((limitMs_ + 999) / 1000));
                return;
            }
            wake_.wait_for(lock, std::min<steady_clock::duration>(kLook, end - now));
        }
    }
    void End(const QString& why) {
        cut_ = why;
        cutAction_();
    }

    std::function<void()> cutAction_;
    int limitMs_;
    std::function<bool()> cancelled_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    QString cut_;
    std::thread thread_;
};

} // namespace kavel
