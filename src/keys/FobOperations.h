#pragma once
// The controller's side of the KeeLoq fobs: opening its learning window for
// one new fob (command 111) and erasing every fob it learned (110). The
// caller opens a DeviceOperation first.

#include "image/ConfigImage.h"
#include "image/DeviceSettings.h"
#include "link/Exchange.h"

#include <QString>

namespace kavel {

inline constexpr int kFobLearnPollLimit = 1001;
inline constexpr int kFobErasePollLimit = 501;

inline const QString kMsgFobLearnPrompt = QStringLiteral(
    "Нажмите кнопку OK, после чего дважды нажмите кнопку ALARM на брелоке!\r\nЕсли через 35 "
    "секунд после появления этого сообщения кнопка ALARM не будет нажата, процедура добавления "
    "нового пользователя будет прервана.");
inline const QString kMsgFobLearnFailed =
    QStringLiteral("Ошибка при добавлении нового пользователя!");
inline const QString kQuestionEraseFobs = QStringLiteral("Удалить все записи о KeeLoq брелоках?");
inline const QString kMsgFobEraseFailed =
    QStringLiteral("Ошибка при выполнении операции удаления!");
inline const QString kMsgFobEraseDone = QStringLiteral("Операция завершена успешно!");

// Sends 111; true when the controller acknowledged it (its learning window is
// open: the caller counts it down). Otherwise "Ошибка при добавлении нового
// пользователя!" (a lost port with its own message, a cancel silently).
bool StartFobLearning(Exchange& exchange, Host& host);

// Asks "Удалить все записи о KeeLoq брелоках?"; on yes sends 110, and once
// the controller acknowledged it clears the fob rows of the settings and the
// image's fob region. Nothing else changes: every other setting the
// installer edited and has not yet saved or written stays as it is.
bool EraseAllFobs(Exchange& exchange, Host& host, DeviceSettings& settings, ConfigImage& image);

} // namespace kavel
