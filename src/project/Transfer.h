#pragma once
// Moving the project between the PC and the controller: the configuration
// image in its sections (command 7 to read, 8 to write) and the voice table
// block in four parts (12 and 13). The caller opens a DeviceOperation first;
// these functions only talk and report through the host.

#include "files/VoiceTable.h"
#include "image/ConfigImage.h"
#include "image/SectionSpans.h"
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
// The sections travel where the image model puts them, a record an item.
inline constexpr std::array<TransferSection, 12> kTransferSections{{
    {0, 1, kStartMarkSize, kStartMarkFirst},
    {1, 1, kGsmSize, kGsmFirst},
    {2, kConnectionCount, kConnectionRecordSize, kConnectionsFirst},
    {3, 1, kTestPointsSize, kTestPointsFirst},
    {4, 1, kPowerSize, kPowerFirst},
    // The operating modes and the templates after them as one item.
    {5, 1, kModesSize + kTemplateSize* kTemplateCount, kModesFirst},
    {6, kTouchKeyCount, kTouchKeyRecordSize, kTouchKeysFirst},
    {7, kInputCount, kInputRecordSize, kInputsFirst},
    // Outputs 1-4, then relays 1-2 as a section of their own.
    {8, kOutputCount, kSwitchRecordSize, kSwitchesFirst},
    {9, kReleCount, kSwitchRecordSize, kSwitchesFirst + kSwitchRecordSize* kOutputCount},
    {10, kFobCount, kFobRecordSize, kFobRegionFirst},
    {11, 1, 1, kImageChecksumOffset},
}};

// Whether the sections cover the bytes that travel, each once, in order.
constexpr bool TransferSectionsCoverTheImage() {
    int next = 0;
    for (const TransferSection& s : kTransferSections) {
        if (s.first != next)
            return false;
        next = s.first + s.items * s.itemSize;
    }
    return next == kImageDeviceBytes;
}
static_assert(TransferSectionsCoverTheImage());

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

// Whether the parts cover the voice block's bytes 0-560, each once, in order.
constexpr bool VoicePartsCoverTheBlock() {
    int next = 0;
    for (const VoicePart& part : kVoiceParts) {
        if (part.first != next)
            return false;
        next = part.first + part.size;
    }
    return next == kVoiceUsedBytes;
}
static_assert(VoicePartsCoverTheBlock());

// Every section item and every voice part is one step: the progress total of
// either direction.
constexpr int ProjectTransferSteps() {
    int steps = static_cast<int>(kVoiceParts.size());
    for (const TransferSection& s : kTransferSections)
        steps += s.items;
    return steps;
}
inline constexpr int kProjectTransferSteps = ProjectTransferSteps();
// The total the user watches: 49 section items and 4 voice parts.
static_assert(kProjectTransferSteps == 53);

// Polls for the reply to one step, each up to kPollWaitMs and then
// kPollPauseMs: about 110 s, far longer than any answer takes, so a
// controller silent that long has stopped answering and the transfer fails
// instead of hanging.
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
