#include "Interrupt.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

#include <signal.h>
#include <unistd.h>

namespace kavel::cli {

namespace {

std::atomic<int> gSignal{0};

// The last words and their length; the length is 0 while they are rewritten.
constexpr std::size_t kLastWordsSize = 1024;
char gLastWords[kLastWordsSize];
std::atomic<std::size_t> gLastWordsLength{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written in a signal handler");

extern "C" void OnInterrupt(int signal) {
    int none = 0;
    if (gSignal.compare_exchange_strong(none, signal))
        return;
    // Asked twice: the user wants out now, told what is left behind.
    if (const std::size_t length = gLastWordsLength.load()) [[maybe_unused]]
        const ssize_t written = ::write(STDERR_FILENO, gLastWords, length);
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

void SetLastWords(const QByteArray& text) {
    gLastWordsLength = 0;
    const std::size_t length = std::min<std::size_t>(std::size_t(text.size()), kLastWordsSize);
    std::memcpy(gLastWords, text.constData(), length);
    gLastWordsLength = length;
}

} // namespace kavel::cli
