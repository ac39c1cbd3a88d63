#pragma once
// One configuration that passed between the PC and a controller, as the
// archive keeps it: written once, never changed; the installer's notes on it
// are added beside it (the newest is the entry's note).

#include "files/VoiceTable.h"
#include "image/ConfigImage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kavel {

// How many characters of an id listings and log lines show: unique in any
// archive of a size people keep, and a longer start may always be typed.
inline constexpr int kShortIdLength = 8;

// What the program did when the configuration passed.
enum class EntryKind {
    Read,          // read from the controller
    Write,         // written to it
    WriteVerified, // written and read back equal
    FirmwareUpdate,
    FobErase,
    Restore, // an archived configuration put back
    Import,  // taken from a project file, no controller
    Other,   // a kind a later version of the program wrote; this one never writes it
    // The controller's configuration as it stood before the program changed
    // it: read and kept before a write, a restore or a firmware update.
    BackupBeforeWrite,
    BackupBeforeRestore,
    BackupBeforeFirmware,
    // A write whose read-back differed: what the controller holds after it.
    WriteNotKept,
};

// The word stored in the database ("read", "write-verified" ...), which
// never changes; a word this version does not know reads as Other.
QString EntryKindWord(EntryKind kind);
EntryKind EntryKindFromWord(const QString& word);
// The kind as the window and the command line show it ("Чтение" ...).
QString EntryKindCaption(EntryKind kind);

struct ArchiveEntry {
    QString id;     // a UUID without braces; Append makes one when empty
    QString serial; // the controller's serial number; empty when unknown
    QDateTime time; // kept in UTC; Append takes the archive's clock when invalid
    EntryKind kind = EntryKind::Read;
    QByteArray image;    // the configuration image bytes as they travelled
    QByteArray voice;    // the voice table bytes as they travelled
    QString projectFile; // the project file's name, when there was one
    QString programVersion;
    QString computer;
    QString login;
    QString note; // the newest note; given to Append, the first one
    // A restore's: the id of the entry it put back.
    QString restoredFrom;
    // Listings leave image and voice empty (Archive::Get gives them), but
    // say how long the image is.
    qsizetype imageSize = 0;
    // A digest of image and voice (EntryDigest), made when the entry was
    // written and checked whenever its bytes are read.
    QString digest;
    // Set when the bytes were read: why they cannot be vouched for (a
    // changed byte, a wrong size, an image failing its own checks); empty
    // when they are sound.
    QString damage;
};

// A note the installer added to an entry; a later one stands for it.
struct ArchiveNote {
    QString id; // a UUID, so two archives merge without taking a note twice
    QString entryId;
    QDateTime time; // UTC
    QString text;
};

// The entry's time as the window shows it, local: "14.12.2026 10:30".
QString EntryTimeText(const ArchiveEntry& entry);
// The same to the second, where two entries of one minute stand side by side.
QString EntryTimeTextSeconds(const ArchiveEntry& entry);

// The digest an entry keeps of its bytes: SHA-256 of the image and the
// voice table, each after its length, in hexadecimal.
QString EntryDigest(const QByteArray& image, const QByteArray& voice);
// Why these bytes are no configuration a controller can be given: an image
// of the wrong size, or an image or voice table whose transfer checksum
// does not match its bytes (a project file's image carries none). Empty
// when they pass; an empty image is no fault here (HoldsConfiguration).
QString ImageBytesProblem(EntryKind kind, const QByteArray& image, const QByteArray& voice);
// Why an entry read with its bytes cannot be vouched for (its digest and
// ImageBytesProblem), empty when it is sound. Sets nothing.
QString EntryDamage(const ArchiveEntry& entry);
// Whether the entry holds a configuration at all (a firmware update made
// without a backup holds none), as listings know it too.
bool HoldsConfiguration(const ArchiveEntry& entry);
// Whether a text is an entry id as this program makes them: a UUID without
// braces, in lower case.
bool IsWellFormedId(const QString& id);

// The bytes of the image and of the voice table that travel to and from the
// controller, as an entry keeps them.
QByteArray WireImageBytes(const ConfigImage& image);
QByteArray WireVoiceBytes(const VoiceTableBlock& voice);

// This program's version, this computer's name and the user's login, for an
// entry made here.
void StampOrigin(ArchiveEntry& entry);

} // namespace kavel
