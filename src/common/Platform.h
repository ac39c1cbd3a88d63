#pragma once
// The few calls Qt does not offer, written once for each system the program
// builds on: whether two paths are one file, whether a standard stream is a
// terminal, and holding a standard stream the caller closed. Everything else
// goes through Qt.

#include <QByteArray>
#include <QString>

#include <optional>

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

// What a path names, links followed.
enum class NodeKind { Missing, Regular, Directory, Fifo, CharDevice, BlockDevice, Socket, Other };
NodeKind KindOfNode(const QString& path);

// Writes bytes into a FIFO or a character device (a terminal, /dev/null) as
// it stands: no temporary file, no rename. A FIFO nobody reads is refused
// instead of waited on. The reason, in words, on failure.
std::optional<QString> WriteIntoNode(const QString& path, const QByteArray& bytes);

// Takes an advisory lock on an open device that every other open of the
// same device, under whatever name, is refused while it is held. False when
// another holds it. Where the system opens ports exclusively anyway
// (Windows), always true.
bool LockDevice(qintptr handle);

// Readies the console for the program's text: on Windows it takes and
// shows UTF-8, so Russian reads right; elsewhere terminals do already.
void PrepareConsole();

// Writes straight to the standard error stream, past every buffer: for the
// one message that must get out when nothing else can be set up.
void WriteToStandardError(const char* text);

} // namespace kavel::platform
