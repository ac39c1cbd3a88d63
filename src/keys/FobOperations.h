#pragma once
// The controller's side of the KeeLoq fobs: opening its learning window for
// one new fob (command 111) and erasing every fob it learned (110). Each runs
// inside a device operation (DeviceSession::Run).

#include "image/ConfigImage.h"
#include "image/DeviceSettings.h"
#include "link/Exchange.h"
#include "monitor/Monitor.h"

#include <QString>

#include <optional>

namespace kavel {

// Polls for the acknowledgement, each a kPollWaitMs receive and a
// kPollPauseMs pause. A working controller acknowledges at once; the limits
// only bound how long one that stopped answering holds the operation before
// it fails (the user can cancel sooner), and are generous so that a slow
// controller is never given up on early. A reply after the last poll does
// not count.
// Learning: about 110 s, the bound of the longest device steps
// (kProjectPollLimit).
inline constexpr int kFobLearnPollLimit = 1001;
// Erasing: about 55 s, ample for the controller to clear its fob store.
inline constexpr int kFobErasePollLimit = 501;

// kMsgFobLearnPrompt and kMsgFobNotPressed state the learning window's
// length with the ending of the word that this number takes ("35 секунд"),
// so they are written out whole and held to kFobLearnSeconds here.
static_assert(kFobLearnSeconds == 35, "the fob learning texts name the window's 35 seconds");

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
// open: AwaitLearnedFob waits it out). Otherwise "Ошибка при добавлении нового
// пользователя!" (a lost port with its own message, a cancel silently).
bool StartFobLearning(Exchange& exchange, Host& host);

// Waits out the controller's learning window (seconds of it, one receive
// every status tick, no requests) for its report of the learned fob. The
// slot (1-7) it reported; nullopt when the window ran out
// (kMsgFobNotPressed), the port was lost or the host cancelled. A report of
// no slot fails with "Ошибка при добавлении нового пользователя!". Both front
// ends wait here (session/Operations.h, LearnFob); the window only shows the
// seconds left, counted on its own timer.
std::optional<int> AwaitLearnedFob(Exchange& exchange, Host& host, int seconds = kFobLearnSeconds);

// Asks "Удалить все записи о KeeLoq брелоках?"; on yes sends 110, and once
// the controller acknowledged it clears the fob rows of the settings and the
// image's fob region. Nothing else changes: every other setting the
// installer edited and has not yet saved or written stays as it is.
bool EraseAllFobs(Exchange& exchange, Host& host, DeviceSettings& settings, ConfigImage& image);

} // namespace kavel
