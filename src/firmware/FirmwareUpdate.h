#pragma once
// Writing a firmware body into the controller page by page, reading every
// page back, and starting the update once all of them are verified. The
// caller opens a DeviceOperation first; these functions only talk and report
// through the host. Once the start command went out the log says so; what the
// controller does after it is its own affair.
//
//   auto file = LoadFirmwareFile(path, host);       // before connecting
//   if (!file) return;
//   DeviceOperation op(link, host);
//   if (op) UpdateFirmware(op.GetExchange(), host, *file);

#include "FirmwareFile.h"

#include "link/Exchange.h"
#include "link/Host.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavel {

// Bytes of the three parts of a page, as they travel.
inline constexpr std::array<int, 3> kFirmwarePartSizes{200, 200, 128};
// A page reply that has not come after this many polls (about 110 s) will
// not come: the controller stopped answering.
inline constexpr int kPagePollLimit = 1000;
// The controller needs this long between a page read request and its reply.
inline constexpr int kPageReadWaitMs = 100;

// Messages; %1 is the page number.
inline constexpr char kMsgPageWriteNoReply[] =
    "Устройство не ответило на запись страницы %1. Обновление ПО прервано";
inline constexpr char kMsgPageReadNoReply[] =
    "Устройство не ответило на чтение страницы %1. Обновление ПО прервано";
inline constexpr char kMsgPageMismatch[] =
    "Страница %1, прочитанная из устройства, не совпадает с записанной. Обновление ПО прервано";
// Asked in the window after the file's description, before anything is sent.
inline constexpr char kQuestionUpdate[] = "Записать это ПО в устройство?";
// Shown in the window once the start command went out. The controller does
// not answer that command, so the text claims no more than was sent.
inline constexpr char kMsgUpdateDone[] =
    "ПО записано в устройство и проверено постранично; команда начать обновление отправлена";
// Log lines.
inline constexpr char kLogUpdateCancelled[] = "Обновление ПО отменено";
inline constexpr char kLogUpdateStarted[] = "Команда начать обновление ПО отправлена";

// Reads a firmware file whole and checks it, logging "Открыт файл …" and
// "Размер файла …". A refused file is shown with the reason, naming it.
std::optional<FirmwareFile> LoadFirmwareFile(const QString& path, Host& host);

// Sends data[0, min(count, 512)) as the page, zero-filled to 528 bytes, in
// three parts, each awaiting its reply.
ExchangeEnd WritePage(Exchange& exchange, Host& host, int page, const QByteArray& data, int count);
// Reads the three parts of a page, each after the read wait; *dest gets the
// page's first count bytes as far as the replies carried them: a reply
// shorter than its part leaves *dest short, so it compares unequal.
ExchangeEnd ReadPage(Exchange& exchange, Host& host, int page, QByteArray* dest, int count);

// Clears page 0, writes and verifies every page of the body, then writes and
// verifies the marker and sends the start command. Stops at the first page
// that fails or reads back differently, with a message naming the page: a
// body page stops it before the marker is written, and no page failure ever
// lets the start command go out. True only when the start command went out after
// every page was verified.
bool SendFirmware(Exchange& exchange, Host& host, const QByteArray& body);

// SendFirmware on the file's body, then "Файл закрыт".
bool UpdateFirmware(Exchange& exchange, Host& host, const FirmwareFile& file);

} // namespace kavel
