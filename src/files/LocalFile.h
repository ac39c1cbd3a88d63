#pragma once
// Reading and writing the files an installer picks on the PC (projects,
// settings in JSON, voice tables as text, audio files both ways, firmware),
// written once so every one of them is safe in the same way: a save never
// damages the file it replaces, and a read never blocks on a pipe or grows
// without end on a device.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavel {

// Writes bytes to path through a temporary file that replaces the old one
// only when every byte reached the disk. On failure (a full disk, a missing
// folder, no permission) the old file is left whole and the message, naming
// the path, is returned. A path that names a FIFO or a character device (a
// terminal, /dev/null) is written into as it stands, never replaced by a
// file; a folder, a block device or a socket is refused.
std::optional<QString> SaveFileWhole(const QString& path, const QByteArray& bytes);

// The message SaveFileWhole would give for a path it cannot write whatever
// the bytes (a folder, a missing folder, a block device, a socket): asked
// before work that a refused save would waste, such as reading a controller.
std::optional<QString> OutputProblem(const QString& path);

// Reads at most maxBytes of a regular file into *bytes (a longer file gives
// its first maxBytes + 1 bytes, so the caller can tell it is too long). A
// FIFO, a device or a folder is refused before it is opened. Returns the
// message, naming the path, on failure.
std::optional<QString> ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes);

// Files no output may replace, such as the archive and the files SQLite
// keeps beside it: SaveFileWhole and OutputProblem refuse them, whatever
// name (a link, "./x") reaches them. Set by the front end, from any thread.
void ProtectFromOutputs(const QStringList& paths);
// The protected file an output would replace, if any.
std::optional<QString> ProtectedFileAt(const QString& output);

// What a path that is not a regular file is, in words ("это папка, а не
// файл", "это именованный канал (FIFO), а не файл" ...); empty for a
// regular file or nothing at all.
QString NotAFileWords(const QString& path);

// True when both paths name the same existing file (through links too).
bool SameFile(const QString& a, const QString& b);
// True when both paths are one file, whether it exists yet or not: the same
// existing file, or the same place once "." and ".." and the links of the
// folder are resolved ("./x" and "x").
bool OneFile(const QString& a, const QString& b);

} // namespace kavel
