#pragma once
// The journal of a firmware update in progress: which file, which
// controller, and how many body pages from page 1 on were written and read
// back. It lets an update cut off part-way (a pulled cable, a cancel, the PC
// switched off) go on where it stopped instead of at page one. One small JSON
// file, written whole (temporary file, then rename) after page 0 is cleared
// and after every verified page, and removed once the marker is verified and
// the start command went out. The window and kavelctl share it.
//
// A journal that is missing, unreadable or damaged means "nothing to resume";
// it is never trusted further than its own checks go, and the update reads
// the last verified page back before it goes on (FirmwareUpdate.h).

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavel {

// What the journal records of one update.
struct FirmwareJournalEntry {
    QString file;          // the firmware file, absolute path
    QByteArray bodySha256; // SHA-256 of the body sent to the controller, 32 bytes
    qint64 bodySize = 0;   // bytes of that body
    QString serial;        // the controller's serial; empty when it did not identify itself
    int verified = 0;      // body pages verified in a row from page 1
    int total = 0;         // body pages, page 0 (the marker) not counted
    // The update went to its end, but the journal could not be removed:
    // there is nothing to go on with.
    bool finished = false;

    bool operator==(const FirmwareJournalEntry&) const = default;
};

// The largest journal file read; a real one is a few hundred bytes.
inline constexpr qint64 kFirmwareJournalMaxSize = 64 * 1024;
// The journal's own format number, so a later program can tell its files.
inline constexpr int kFirmwareJournalFormat = 1;

// The entry as the journal file holds it, and back. Parsing refuses a text
// longer than kFirmwareJournalMaxSize and checks every field (types, a 32-byte hash, the page count
// that the body size gives, verified within it); nullopt for anything else.
QByteArray FirmwareJournalJson(const FirmwareJournalEntry& entry);
std::optional<FirmwareJournalEntry> ParseFirmwareJournal(const QByteArray& bytes);

// The journal file at one path. An empty path keeps no journal: saves and
// removals succeed without doing anything, loads find nothing.
class FirmwareJournal {
public:
    explicit FirmwareJournal(QString path) : path_(std::move(path)) {}

    // Where both front ends keep it: "kavel/firmware-update.json" in the
    // user's generic data folder (~/.local/share on Linux), which does not
    // depend on the program's name; empty when the system has no such folder.
    static QString DefaultPath();

    const QString& Path() const { return path_; }

    struct Loaded {
        // An update that may go on; never a finished one.
        std::optional<FirmwareJournalEntry> entry;
        // A file was there but could not be read or made no sense.
        bool damaged = false;
        // The journal is of an update that went to its end.
        bool finished = false;
    };
    Loaded Load() const;

    // Writes the entry whole, making the folder when needed; the message,
    // naming the file, when it could not (the old journal is then left whole).
    std::optional<QString> Save(const FirmwareJournalEntry& entry) const;
    // False only when a journal is there and could not be removed.
    bool Remove() const;
    // The update went to its end: the journal goes, or where it cannot (a
    // folder made read-only) it is marked finished in place, so that the
    // update is never offered to go on. The message, naming the file, when
    // it stays; it says whether it could be marked.
    std::optional<QString> Finish(FirmwareJournalEntry entry) const;

private:
    QString path_;
};

} // namespace kavel
