#pragma once
// Test doubles of the link: a frame port that answers from a script, a host
// that records what it was told, and a pauser that only counts.

#include "link/Exchange.h"
#include "link/FramePort.h"
#include "link/Host.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace kavel::test {

// What happened on one scripted port; shared, so a test can still read it
// after the connection has destroyed the port.
struct PortLog {
    QString openedName;
    int openCalls = 0;
    int closeCalls = 0;
    std::vector<Frame> sent;
    std::vector<int> receiveWaits; // wait bound of every receive call
    int ReceiveCalls() const { return static_cast<int>(receiveWaits.size()); }
};

// Replies are scripted per request code: the reply to a request becomes
// available on the given receive call after the request was sent (1 = the
// first receive after it). Receives never wait.
class ScriptedPort : public FramePort {
public:
    struct Reply {
        int onReceive = 1;
        Frame frame;
    };

    bool openResult = true;
    bool closeResult = true;
    bool sendResult = true; // false: the port takes no frame
    bool lost = false;      // true: the port failed under its handle
    int drops = 0;          // damaged frames the port dropped so far
    int delimiters = 0;     // lone delimiters sent
    int unfinished = 0;     // times the half-collected bytes were given up
    // Bytes of a frame still without their delimiter: given up by
    // DropUnfinished, which counts them as one damaged frame, as the serial
    // port does.
    bool halfFrame = false;
    std::shared_ptr<PortLog> log = std::make_shared<PortLog>();
    std::map<std::uint8_t, Reply> script;
    // Replies to the next n requests of a code never arrive: lost, or garbled
    // and dropped by the receiver, which to the caller is the same.
    std::map<std::uint8_t, int> lose;
    std::deque<Frame> unasked; // delivered before any scripted reply
    // A controller written as a function: its reply to each request (none:
    // no reply), available on the next receive. Used where set, before script.
    std::function<std::optional<Frame>(const Frame& request)> respond;
    // Called on every receive, before anything is delivered.
    std::function<void()> onReceive;

    void Answer(std::uint8_t request, int onReceiveCall, Frame reply) {
        script[request] = Reply{onReceiveCall, std::move(reply)};
    }

    bool Open(const QString& name, int) override {
        ++log->openCalls;
        log->openedName = name;
        open_ = openResult;
        return openResult;
    }
    bool Close() override {
        ++log->closeCalls;
        open_ = false;
        return closeResult;
    }
    bool IsOpen() const override { return open_; }
    bool Lost() const override { return lost; }
    int DropCount() const override { return drops; }
    bool SendDelimiter() override {
        ++delimiters;
        return sendResult;
    }
    void DropUnfinished() override {
        ++unfinished;
        if (halfFrame) {
            halfFrame = false;
            ++drops;
        }
    }
    bool Send(const Frame& frame) override {
        log->sent.push_back(frame);
        if (!sendResult)
            return false;
        if (int& lost = lose[frame.command]; lost > 0) {
            --lost;
            return true;
        }
        if (respond) {
            if (std::optional<Frame> reply = respond(frame))
                pending_.push_back({log->ReceiveCalls() + 1, std::move(*reply)});
            return true;
        }
        const auto it = script.find(frame.command);
        if (it != script.end())
            pending_.push_back({log->ReceiveCalls() + it->second.onReceive, it->second.frame});
        return true;
    }
    std::optional<Frame> Receive(int waitMs) override {
        log->receiveWaits.push_back(waitMs);
        if (onReceive)
            onReceive();
        if (!unasked.empty()) {
            Frame f = unasked.front();
            unasked.pop_front();
            return f;
        }
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->first <= log->ReceiveCalls()) {
                Frame f = it->second;
                pending_.erase(it);
                return f;
            }
        }
        return std::nullopt;
    }
    int ReceiveCalls() const { return log->ReceiveCalls(); }
    const std::vector<Frame>& Sent() const { return log->sent; }

private:
    bool open_ = false;
    std::vector<std::pair<int, Frame>> pending_;
};

class RecordingHost : public Host {
public:
    QStringList messages;
    QStringList logLines;
    QStringList questions;
    std::deque<bool> answers; // answers to questions, in order; "no" when run out
    int pauses = 0;
    int resumes = 0;
    bool cancel = false; // what CancelRequested answers

    void AddLogLine(const QString& text) override { logLines.append(text); }
    void ShowMessage(const QString& text) override { messages.append(text); }
    bool AskYesNo(const QString& question) override {
        questions.append(question);
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void PauseStatusPoll() override { ++pauses; }
    void ResumeStatusPoll() override { ++resumes; }
    bool CancelRequested() override { return cancel; }
};

class CountingPauser : public Pauser {
public:
    int pauses = 0;
    long totalMs = 0;
    // Runs after each pause, with its length: a test acts there in the
    // middle of a wait (cancels, pulls the cable), as the user would between
    // polls.
    std::function<void(int ms)> onPause;
    void Pause(int ms) override {
        ++pauses;
        totalMs += ms;
        if (onPause)
            onPause(ms);
    }
};

// Pauses counted and returning at once, for a link used from another
// thread (the session's). A test can hold that thread at a pause to look at
// its own side while an operation runs, then let it go on.
class HoldingPauser final : public Pauser {
public:
    void Pause(int) override {
        ++pauses;
        std::unique_lock lock(mutex_);
        if (!hold_ || (when_ && !when_()))
            return;
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_; });
    }
    // Holds at the next pause, or at the first one when `when` (asked on the
    // pausing thread) holds.
    void HoldNext(std::function<bool()> when = {}) {
        std::lock_guard lock(mutex_);
        when_ = std::move(when);
        reached_ = false;
        hold_ = true;
    }
    bool Reached() const {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    // Blocks until the pausing thread is held, or the bound (a broken test's
    // stop, not a protocol limit) ran out. True when held.
    bool WaitReached(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [this] { return reached_; });
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            hold_ = false;
        }
        changed_.notify_all();
    }

    std::atomic<int> pauses{0};

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::function<bool()> when_;
    bool hold_ = false;
    bool reached_ = false;
};

// An exchange on an open scripted port, with the host and pauser that
// record: the set-up of a test of one device operation.
struct FakeLink {
    ScriptedPort port;
    CountingPauser pauser;
    RecordingHost host;
    Exchange exchange{pauser};

    FakeLink() {
        port.Open(QStringLiteral("fake"), kBaudRate);
        exchange.SetPort(&port);
    }
    FakeLink(const FakeLink&) = delete;
    FakeLink& operator=(const FakeLink&) = delete;
};

inline Frame MakeFrame(std::uint8_t command, QByteArray payload = {}) {
    return Frame{0, command, std::move(payload)};
}

} // namespace kavel::test
