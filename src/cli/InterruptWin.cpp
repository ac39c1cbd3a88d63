// Ctrl+C on a Windows console: the console's own events stand for the
// signals of other systems, so the command stops the same way. Ctrl+C and
// Ctrl+Break ask as SIGINT would, closing the console window, logging off
// and shutting down as SIGTERM would. The running operation is cancelled
// and the program exits 128 + that number. A second Ctrl+C while the first
// is still being served ends the program at once, as Windows would have.
#include "Interrupt.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

namespace kavel::cli {

namespace {

// Reported as the signals of other systems.
constexpr int kSignalInterrupt = SIGINT;
constexpr int kSignalTerminate = SIGTERM;
// Windows ends the program this long after a close event whatever the
// handler does; the handler holds it until then so that the operation can
// stop and the program exit on its own.
constexpr DWORD kCloseGraceMs = 4500;

std::atomic<int> requested{0};

// The last words and their length; the length is 0 while they are rewritten.
constexpr DWORD kLastWordsSize = 1024;
char lastWords[kLastWordsSize];
std::atomic<DWORD> lastWordsLength{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: {
        int none = 0;
        if (requested.compare_exchange_strong(none, kSignalInterrupt))
            return TRUE;
        // Not the first: the default handling ends the program, after the
        // words on what is left behind.
        if (const DWORD length = lastWordsLength.load()) {
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), lastWords, length, &written, nullptr);
        }
        return FALSE;
    }
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
        int none = 0;
        requested.compare_exchange_strong(none, kSignalTerminate);
        Sleep(kCloseGraceMs);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace

void InstallInterruptHandlers() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int InterruptSignal() {
    return requested.load();
}

void SetLastWords(const QByteArray& text) {
    lastWordsLength = 0;
    const DWORD length = std::min<DWORD>(DWORD(text.size()), kLastWordsSize);
    std::memcpy(lastWords, text.constData(), length);
    lastWordsLength = length;
}

} // namespace kavel::cli
