#pragma once
// The voice table block: which audio file the controller plays on each of its
// 40 spoken events. 14 bytes an entry, then one check byte at 560.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace kavel {

inline constexpr int kVoiceEntryCount = 40;
inline constexpr int kVoiceEntrySize = 14;
inline constexpr int kVoiceNameMax = 12; // longest name an entry holds
inline constexpr int kVoiceCheckByteOffset = kVoiceEntryCount * kVoiceEntrySize;
inline constexpr int kVoiceUsedBytes = kVoiceCheckByteOffset + 1; // the entries and the check byte
inline constexpr int kVoiceBlockSize = 2048;

using VoiceTableBlock = std::array<std::uint8_t, kVoiceBlockSize>;

// Entries are numbered 1 to 40.
QString EntryToName(const VoiceTableBlock& block, int entry);
// The name, a zero byte and a second zero byte; the rest of the entry keeps its bytes.
void NameToEntry(VoiceTableBlock& block, int entry, const QString& name);

// The event the controller speaks entry's file on ("Запрос пароля" ...).
QString VoiceEventText(int entry);
QString DefaultVoiceFileName(int entry);
// Bytes 0-560 := the default table; the rest of the block keeps its bytes.
void LoadDefaultVoiceTable(VoiceTableBlock& block);

// Why a name cannot stand in the table (longer than 12 characters, a
// character code page 1251 lacks, a control character); nullopt when it can.
std::optional<QString> CheckVoiceName(const QString& name);

// The table as text: 40 lines, line i the file name of event i.
QString VoiceTableToText(const VoiceTableBlock& block);
// Entries 1-40 from such a text (a missing line leaves its entry empty).
// Checks every line first: an error naming the first bad line's number, and
// the block left as it was.
std::optional<QString> VoiceTableFromText(const QString& text, VoiceTableBlock& block);

// Such a text read from a file into entries 1-40. The message, naming the
// file, when it cannot be read or is no voice table; the block is left as it
// was then.
std::optional<QString> LoadVoiceTableFile(const QString& path, VoiceTableBlock& block);

// True when the name is on the device's file list (letter case counts).
bool IsDeviceFile(const QStringList& deviceFileList, const QString& name);

} // namespace kavel
