#pragma once
// What the archive's subcommands share: the archive --archive names, opened
// for the run, and an entry found by its id or a unique start of it.

#include "Commands.h"

#include "archive/Archive.h"

#include <memory>
#include <optional>

namespace kavel::cli {

// Opened, or nullptr with the reason on stderr; with evenIfOut, an archive
// that does not open is given all the same (its outbox is reachable).
std::unique_ptr<Archive> OpenArchiveOf(const Invocation& call, Streams io, bool evenIfOut = false);

// The whole entry (bytes included) whose id is given or starts so; nullopt
// with the reason on stderr (none, more than one, the archive failed).
std::optional<ArchiveEntry> FindEntry(Archive& archive, const QString& id, Streams io);

// archive diff and archive restore.
int ArchiveDiff(const Invocation& call, Streams io);
int ArchiveRestore(const Invocation& call, Streams io);

} // namespace kavel::cli
