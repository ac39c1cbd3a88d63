#pragma once
// The controller's side of the KeeLoq fobs: opening its learning window for
// one new fob (command 111) and erasing every fob it learned (110). The
// caller opens a DeviceOperation first.

#include "image/ConfigImage.h"
#include "image/DeviceSettings.h"
#include "link/Exchange.h"
#include "monitor/Monitor.h"

#include <QString>

#include <optional>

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
// The learning window ran out without a report from the controller.
inline const QString kMsgFobNotPressed =
    QStringLiteral("Брелок не добавлен: за 35 секунд кнопка ALARM на брелоке не была нажата");

// Sends 111; true when the controller acknowledged it (its learning window is
// open: the caller counts it down). Otherwise "Ошибка при добавлении нового
// пользователя!" (a lost port with its own message, a cancel silently).
bool StartFobLearning(Exchange& exchange, Host& host);

// Waits out the controller's learning window (seconds of it, one receive
// every status tick, no requests) for its report of the learned fob. The
// slot (1-7) it reported; nullopt when the window ran out
// (kMsgFobNotPressed), the port was lost or the host cancelled. A report of
// no slot fails with "Ошибка при добавлении нового пользователя!". For front
// ends without a status poll of their own: the window counts the window down
// on its timers instead.
std::optional<int> AwaitLearnedFob(Exchange& exchange, Host& host, int seconds = kFobLearnSeconds);

// Asks "Удалить все записи о KeeLoq брелоках?"; on yes sends 110, and once
// the controller acknowledged it clears the fob rows of the settings and the
// image's fob region. Nothing else changes: every other setting the
// installer edited and has not yet saved or written stays as it is.
bool EraseAllFobs(Exchange& exchange, Host& host, DeviceSettings& settings, ConfigImage& image);

} // namespace kavel
