#pragma once
// The touch-key table and the fob table as the key pages edit them: the
// checks and row changes of "Добавить запись", "Удалить запись" and a learned
// fob, written once here so the page handlers stay thin. All of them change
// the settings only; the image follows at the next BuildImage.

#include "image/ConfigImage.h"
#include "image/DeviceSettings.h"
#include "image/KeyCode.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavel {

inline const QString kNoRoomForKeyMessage = QStringLiteral("Нет места для записи нового ключа");
inline const QString kKeyStoredMessage = QStringLiteral("Ключ уже записан, Имя = ");
inline const QString kKeyNameUsedMessage = QStringLiteral("Это имя ключа уже используется !");
inline const QString kFieldsIncorrectMessage = QStringLiteral("Поля заполнены некорректно");
inline const QString kFobAllowedText = QStringLiteral("Разрешен");
inline const QString kFobForbiddenText = QStringLiteral("Запрещен");

// The code text of a key-read frame: payload bytes 7 down to 0. Empty when the
// payload holds fewer than eight bytes.
QString KeyCodeTextFromPayload(const QByteArray& payload);

// The lowest free row, 1 to 10, or 0 when every row is used.
int FindFreeKeyRow(const DeviceSettings& s);

// The add-key dialog's own check on "Продолжить": a name, and a code whose
// first character is not a blank.
bool KeyDialogInputValid(const QString& code, const QString& name);

// Why a confirmed key cannot be stored: the stored code's message (with that
// row's name) first, then the name's; nullopt when it can.
std::optional<QString> CheckNewKey(const DeviceSettings& s, const QString& code,
                                   const QString& name);

// Stores a confirmed key in the lowest free row. Returns the row, or 0 with
// *message set when there is no room or CheckNewKey refuses; nothing changes then.
int AddKey(DeviceSettings& s, const QString& code, const QString& name, QString* message);

// Frees row 1-10; the other rows stay where they are.
void DeleteKeyRow(DeviceSettings& s, int row);

// "Разрешен" or "Запрещен", the state field beside an allow box.
QString FobStateText(bool allowed);

// A learned fob: the name goes into the row of its slot (replacing any),
// allowed. Returns the slot, or 0 when there is no such slot.
int StoreLearnedFob(DeviceSettings& s, int slot, const QString& newFobName);

// After the device erased its fobs: the fob region (1372-1455) of the image
// set to 0; the caller applies the image.
void ClearFobRegion(ConfigImage& image);

} // namespace kavel
