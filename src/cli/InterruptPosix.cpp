#include "Interrupt.h"

#include <atomic>
#include <csignal>
#include <signal.h>

namespace kavel::cli {

namespace {

std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written in a signal handler");

extern "C" void OnInterrupt(int signal) {
    int none = 0;
    if (gSignal.compare_exchange_strong(none, signal))
        return;
    // Asked twice: the user wants out now.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarted: a read or a wait that the signal cut goes on, and the
    // operation sees the cancel at its next poll.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int InterruptSignal() {
    return gSignal.load();
}

} // namespace kavel::cli
