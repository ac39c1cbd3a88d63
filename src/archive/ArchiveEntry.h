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
    // Listings leave image and voice empty (Archive::Get gives them).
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

// The bytes of the image and of the voice table that travel to and from the
// controller, as an entry keeps them.
QByteArray WireImageBytes(const ConfigImage& image);
QByteArray WireVoiceBytes(const VoiceTableBlock& voice);

// This program's version, this computer's name and the user's login, for an
// entry made here.
void StampOrigin(ArchiveEntry& entry);

} // namespace kavel
