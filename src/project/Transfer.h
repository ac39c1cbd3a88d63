#pragma once
// Moving the project between the PC and the controller: the configuration
// image in its sections (command 7 to read, 8 to write) and the voice table
// block in four parts (12 and 13). The caller opens a DeviceOperation first;
// these functions only talk and report through the host.

#include "files/VoiceTable.h"
#include "image/ConfigImage.h"
#include "link/Exchange.h"

#include <QString>

#include <array>

namespace kavel {

// One image section as it travels: items of itemSize bytes from first on.
// Sections of more than one item name the item in each request.
struct TransferSection {
    int number;
    int items;
    int itemSize;
    int first;
};
inline constexpr std::array<TransferSection, 12> kTransferSections{{
    {0, 1, 2, 0},
    {1, 1, 43, 2},
    {2, 10, 27, 45},
    {3, 1, 16, 315},
    {4, 1, 5, 331},
    {5, 1, 140, 336},
    {6, 10, 28, 476},
    {7, 10, 52, 756},
    {8, 4, 16, 1276},
    {9, 2, 16, 1340},
    {10, 7, 12, 1372},
    {11, 1, 1, kImageChecksumOffset},
}};

// One part of the voice table block; part 4 is its transfer checksum.
struct VoicePart {
    int number;
    int first;
    int size;
};
inline constexpr std::array<VoicePart, 4> kVoiceParts{{
    {1, 0, 252},
    {2, 252, 210},
    {3, 462, 98},
    {4, kVoiceCheckByteOffset, 1},
}};

// 49 section items and 4 voice parts: the progress total of either direction.
inline constexpr int kProjectTransferSteps = 53;
inline constexpr int kProjectPollLimit = 1000;

inline const QString kMsgReadBlockFailed = QStringLiteral("Ошибка при чтении блока данных!");
inline const QString kMsgWriteBlockFailed = QStringLiteral("Ошибка при записи блока данных!");
inline const QString kMsgOperationDone = QStringLiteral("Операция завершена успешно");

// Reads the image's bytes 0-1456 and the voice block's bytes 0-560. They are
// collected apart and replace those of image and voice only when every step
// succeeded, so a failed read changes nothing; the caller then applies the
// image. A reply that is late, echoes another section, item or part, or is
// shorter than its item fails the read with "Ошибка при чтении блока
// данных!" (a lost port with its own message, a cancel silently).
bool ReadProjectFromDevice(Exchange& exchange, Host& host, ConfigImage& image,
                           VoiceTableBlock& voice);

// The voice block's bytes 0-560 alone, the same way: all or nothing.
bool ReadVoiceTableFromDevice(Exchange& exchange, Host& host, VoiceTableBlock& voice);

// Sends image bytes 0-1455 (as BuildImage left them) closed by their transfer
// checksum as section 11, then voice block bytes 0-559 closed by theirs as
// part 4, logging "Загрузка блока N" and "Загрузка аудиоблока N" before each.
// Stops at the first failed step with "Ошибка при записи блока данных!".
bool WriteProjectToDevice(Exchange& exchange, Host& host, const ConfigImage& image,
                          const VoiceTableBlock& voice);

} // namespace kavel
