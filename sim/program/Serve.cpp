#include "Serve.h"

#include "sim/SimLine.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

namespace kavel::simprogram {

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
    gStop = 1;
}

// How often the loop looks at the stop flag when the line is quiet.
constexpr int kIdlePollMs = 200;

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, kIdlePollMs);
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The configurator's bytes reach the terminal at once; on a real line each
// one takes a byte time, so the request is counted as in only then.
void CountIn(Clock::time_point* requestIn, const SimPacing& pace, ssize_t bytes) {
    *requestIn = std::max(Clock::now(), *requestIn) +
                 std::chrono::duration_cast<Clock::duration>(pace.Bytes(bytes));
}

// The answer starts a turnaround after the request is in, then a byte time a byte.
bool Send(int fd, const QByteArray& bytes, const SimPacing& pace, Clock::time_point requestIn) {
    if (!pace.on)
        return WriteAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    auto due = requestIn + std::chrono::duration_cast<Clock::duration>(pace.turnaround);
    std::this_thread::sleep_until(due);
    due = std::max(due, Clock::now());
    for (char byte : bytes) {
        due += std::chrono::duration_cast<Clock::duration>(pace.byteTime);
        std::this_thread::sleep_until(due);
        if (!WriteAll(fd, &byte, 1))
            return false;
    }
    return true;
}

// The frames of --key and --dtmf, one period apart, the first one period
// after the start.
class PeriodicSender {
public:
    explicit PeriodicSender(const PeriodicFrames& frames) : frames_(frames) {
        if (frames_.key || !frames_.dtmf.empty())
            next_ = Clock::now() + frames_.every;
    }

    std::optional<Clock::time_point> Due() const { return next_; }

    void SendIfDue(Simulator& sim, Clock::time_point now) {
        if (!next_ || *next_ > now)
            return;
        if (frames_.key)
            sim.HoldKey(*frames_.key);
        if (!frames_.dtmf.empty())
            sim.SendDtmf(frames_.dtmf[nextDtmf_++ % frames_.dtmf.size()]);
        // After a stall, one frame and the next a whole period later.
        *next_ += frames_.every;
        if (*next_ <= now)
            *next_ = now + frames_.every;
    }

private:
    const PeriodicFrames& frames_;
    std::optional<Clock::time_point> next_;
    std::size_t nextDtmf_ = 0;
};

} // namespace

void StopOnSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int Serve(const std::shared_ptr<Simulator>& sim, Terminal& term, const PeriodicFrames& periodic) {
    SimLine line(sim);
    char buffer[512];
    Clock::time_point requestIn{};
    PeriodicSender periodicSender(periodic);
    while (!gStop) {
        // Wake for the line, for the next frame the controller sends on its
        // own, or to look at the stop flag.
        std::optional<Clock::time_point> wake = sim->NextDue();
        const std::optional<Clock::time_point> periodicDue = periodicSender.Due();
        if (periodicDue && (!wake || *periodicDue < *wake))
            wake = periodicDue;
        int timeoutMs = kIdlePollMs;
        if (wake) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now());
            timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, kIdlePollMs));
        }
        pollfd p{term.master, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            std::perror("kavel-sim: poll");
            break;
        }
        if (ready > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(term.master, buffer, sizeof buffer);
            if (n > 0) {
                if (sim->Pacing().on)
                    CountIn(&requestIn, sim->Pacing(), n);
                line.Feed(QByteArrayView(buffer, n));
            }
        }
        periodicSender.SendIfDue(*sim, Clock::now());
        // The cable out: the terminal goes away under the open port, and
        // what the controller had to say is lost with it.
        if (sim->CablePulled()) {
            line.TakeOutput();
            term.Close();
            sim->PlugCableBack();
            if (!term.Open())
                return kExitNoTerminal;
            term.PrintPath();
            continue;
        }
        // Replies and what fell due on the controller's timers.
        const QByteArray out = line.TakeOutput();
        if (out.isEmpty())
            continue;
        DropUnread(term.slaveHold);
        if (!Send(term.master, out, sim->Pacing(), requestIn)) {
            std::perror("kavel-sim: write");
            break;
        }
    }
    return 0;
}

} // namespace kavel::simprogram
