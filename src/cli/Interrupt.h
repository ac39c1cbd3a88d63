#pragma once
// Ctrl+C and termination as a cancel: the running operation stops at its
// next poll and cleans up as a cancel does (a half-written file on the
// controller is deleted), then the program exits with 128 + the signal.

#include <QByteArray>

namespace kavel::cli {

// Makes SIGINT and SIGTERM (on Windows: Ctrl+C, Ctrl+Break, the console
// closed) request a cancel instead of ending the program at once. A second
// one ends it at once, as it would have without this.
void InstallInterruptHandlers();
// The signal that asked to stop (SIGINT 2, SIGTERM 15), 0 when none.
int InterruptSignal();
// What a second signal, which ends the program at once, says on stderr
// before it does (what it leaves behind); empty: nothing. Kept in a buffer
// of its own, so the signal handler writes it without allocating.
void SetLastWords(const QByteArray& text);

} // namespace kavel::cli
