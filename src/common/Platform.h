#pragma once
// The few calls Qt does not offer, written once for each system the program
// builds on: whether two paths are one file, whether a standard stream is a
// terminal, and holding a standard stream the caller closed. Everything else
// goes through Qt.

#include <QString>

namespace kavel::platform {

// True when both paths name the same existing file, through symbolic and
// hard links alike.
bool SameFileOnDisk(const QString& a, const QString& b);

enum class StandardStream { Out, Err };

// True when the stream is a terminal (or a console window).
bool IsTerminal(StandardStream stream);

// How a standard stream was found at the start.
enum class Held { Open, Closed, Unheld };

// A standard stream the caller closed is held by the null device, so that no
// file the program opens can take its number and receive what was meant for
// it. Unheld when that failed: the program must not run on then.
Held HoldStandardStream(StandardStream stream);

// Readies the console for the program's text: on Windows it takes and
// shows UTF-8, so Russian reads right; elsewhere terminals do already.
void PrepareConsole();

// Writes straight to the standard error stream, past every buffer: for the
// one message that must get out when nothing else can be set up.
void WriteToStandardError(const char* text);

} // namespace kavel::platform
