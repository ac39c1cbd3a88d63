/*
 * Edits the key pages' tables in DeviceSettings: touch-key rows are found, checked, filled or
 * freed, learned fobs are stored by slot, and the image's fob region is zeroed. Rows and slots
 * count from 1 and index their arrays at one less, with 0 returned for none. AddKey calls
 * FindFreeKeyRow, then CheckNewKey, before it writes anything.
 */
#include "KeyTable.h"

#include "image/ValueRules.h"

#include <algorithm>

namespace kavel {

QString KeyCodeTextFromPayload(const QByteArray& payload) {
    // A short payload yields an empty text rather than a code built from missing bytes.
    if (payload.size() < kKeyCodeBytes)
        return {};
    KeyCodeBytes bytes{};
    for (int i = 0; i < kKeyCodeBytes; ++i)
        bytes[i] = static_cast<std::uint8_t>(payload[i]);
    return KeyCodeText(bytes);
}

int FindFreeKeyRow(const DeviceSettings& s) {
    // Scans from row 1 up, so the first unused row wins, and 0 signals a full table.
    for (int row = 1; row <= kTouchKeyCount; ++row) {
        if (!s.touchKeys[row - 1].used())
            return row;
    }
    return 0;
}

bool KeyDialogInputValid(const QString& code, const QString& name) {
    // The empty checks run first, so at(0) is reached only on a non-empty code.
    return !name.isEmpty() && !code.isEmpty() && code.at(0) != QLatin1Char(' ');
}

std::optional<QString> CheckNewKey(const DeviceSettings& s, const QString& code,
                                   const QString& name) {
    // Codes are checked across every row before names, so a key that repeats both reports the
    // stored code's message.
    for (const TouchKeySettings& key : s.touchKeys) {
        if (key.code == code)
            return kKeyStoredMessage + key.name;
    }
    for (const TouchKeySettings& key : s.touchKeys) {
        if (key.name == name)
            return kKeyNameUsedMessage;
    }
    return std::nullopt;
}

int AddKey(DeviceSettings& s, const QString& code, const QString& name, QString* message) {
    // Room is checked before duplicates, so a full table reports no room even for a code already
    // stored.
    const int row = FindFreeKeyRow(s);
    if (row == 0) {
        if (message)
            *message = kNoRoomForKeyMessage;
        return 0;
    }
    if (auto refused = CheckNewKey(s, code, name)) {
        if (message)
            *message = *refused;
        return 0;
    }
    TouchKeySettings& key = s.touchKeys[row - 1];
    key.code = code;
    key.name = name;
    key.ResetForNewKey();
    return row;
}

void DeleteKeyRow(DeviceSettings& s, int row) {
    // Rows outside 1 to kTouchKeyCount are ignored without any change.
    if (row < 1 || row > kTouchKeyCount)
        return;
    TouchKeySettings& key = s.touchKeys[row - 1];
    key.code.clear();
    key.name.clear();
    key.cbTouchTempEnable = false;
    key.meTouchDelKeyTime.clear();
    key.cbTouchTemplateEnable = false;
    // The emptied number edit shows its default through the edit rule.
    key.eTouchTamplateNum = FieldEditRule(QString(), kTemplateNumMax, kTemplateNumDefault);
}

QString FobStateText(bool allowed) {
    return allowed ? kFobAllowedText : kFobForbiddenText;
}

int StoreLearnedFob(DeviceSettings& s, int slot, const QString& newFobName) {
    // An out-of-range slot leaves the fob rows untouched.
    if (slot < 1 || slot > kFobCount)
        return 0;
    s.fobs[slot - 1].name = newFobName;
    s.fobs[slot - 1].cbKEELOQEnable = true;
    return slot;
}

void ClearFobRegion(ConfigImage& image) {
    std::fill(image.begin() + kFobRegionFirst, image.begin() + kFobRegionFirst + kFobRegionSize, 0);
}

} // namespace kavel
