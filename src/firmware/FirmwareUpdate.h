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
//
// The front ends run an update with its journal (FirmwareJournal.h), so one
// that was cut off can go on where it stopped:
//
//   FirmwareJob job = MakeFirmwareJob(path, *file, link.State().serial);
//   UpdateFirmware(exchange, host, job, journal);   // from page 1
//   ResumeFirmware(exchange, host, job, journal);   // from the journal's page

#include "FirmwareFile.h"
#include "FirmwareJournal.h"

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
// Shown in the window once the start command went out (%1 the body pages,
// every one of them read back by then). The controller does not answer that
// command, so the text claims no more than was sent.
inline constexpr char kMsgUpdateDone[] =
    "ПО записано в устройство: все страницы (%1) прочитаны из устройства и совпали с файлом; "
    "команда начать обновление отправлена";
QString UpdateDoneMessage(const QByteArray& body);
// What became of an update that stopped before its start command: %1 why
// (the link lost), %2 where it stopped ("на странице 13 из 25"), %3 how to
// go on. The controller keeps its firmware until the start command.
inline constexpr char kMsgUpdateStopped[] =
    "%1. Обновление ПО остановлено %2; устройство сохраняет прежнее ПО. %3";
// Logged when the user cancelled: %1 where, %2 how to go on.
inline constexpr char kLogUpdateCancelled[] =
    "Обновление ПО отменено %1; устройство сохраняет прежнее ПО. %2";
inline constexpr char kResumeAfterReconnect[] =
    "Обновление можно продолжить после повторного подключения";
inline constexpr char kResumeLater[] =
    "Обновление можно продолжить: выберите тот же файл ещё раз (kavelctl: --resume)";
inline constexpr char kNoResume[] = "Журнал обновления не ведётся: начните обновление заново";
// Log lines.
inline constexpr char kLogUpdateStarted[] = "Команда начать обновление ПО отправлена";

// Resuming an update. The refusals name the files (%1 the journal's, %2 the
// one given), the serials (%1 the journal's, %2 the connected controller's).
inline constexpr char kMsgNothingToResume[] =
    "Прерванного обновления ПО нет: продолжать нечего, начните обновление заново";
inline constexpr char kMsgUpdateFinished[] =
    "Обновление ПО по журналу %1 завершено: продолжать нечего";
inline constexpr char kMsgJournalDamaged[] =
    "Журнал обновления ПО %1 повреждён: продолжать нечего, начните обновление заново";
inline constexpr char kMsgResumeOtherFile[] =
    "Прерванное обновление ПО было из файла %1; файл %2 другой: начните обновление заново";
inline constexpr char kMsgResumeFileChanged[] =
    "Файл %1 изменился после прерванного обновления ПО: начните обновление заново";
inline constexpr char kMsgResumeOtherDevice[] =
    "Прерванное обновление ПО было в устройство с серийным номером %1, а подключено устройство "
    "с серийным номером %2: начните обновление заново";
// %1 the page the update goes on from, %2 the body pages.
inline constexpr char kLogResumeFrom[] = "Обновление ПО продолжено со страницы %1 из %2";
inline constexpr char kLogResumeMarker[] =
    "Обновление ПО продолжено: все страницы (%1) проверены, осталось записать метку обновления";
// The pages the journal holds as verified, read back before going on: %1
// the last of them; %2 how many no longer held the file's data (written again).
inline constexpr char kLogResumeChecked[] =
    "Страницы 1-%1, проверенные до обрыва, прочитаны из устройства: все совпали с файлом";
inline constexpr char kLogResumeRewritten[] =
    "Страницы 1-%1, проверенные до обрыва, прочитаны из устройства: %2 уже не совпадали с "
    "файлом и записаны заново";
// Logged after connecting when the journal's update cannot go on (%1 why),
// and when the user chose not to go on with it.
inline constexpr char kLogResumeImpossible[] = "Прерванное обновление ПО продолжить нельзя. %1";
inline constexpr char kLogResumeDeclined[] =
    "Прерванное обновление ПО не продолжено; продолжить его можно при следующем подключении";
// %1 why the journal could not be saved, naming its file. The journal is
// dropped then, so it never claims less or more than is so.
inline constexpr char kMsgJournalNotSaved[] =
    "%1. Журнал обновления ПО не ведётся: прерванное обновление придётся начать заново";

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

// One update as its journal knows it: the file, the body sent, the controller.
struct FirmwareJob {
    QString file; // absolute path
    QByteArray body;
    QString serial; // empty when the controller did not identify itself
};
FirmwareJob MakeFirmwareJob(const QString& path, const FirmwareFile& file, const QString& serial);
// The journal's entry for the job, nothing verified yet.
FirmwareJournalEntry JournalEntryFor(const FirmwareJob& job);

// Why the job may not go on with the journal's update, for the user: another
// body (another file, or this file changed since), or another controller
// when both serials are known. Nothing when it may.
std::optional<QString> ResumeRefusal(const FirmwareJournalEntry& entry, const FirmwareJob& job);
// Why nothing can be resumed from a journal that holds no entry.
QString NothingToResume(const FirmwareJournal& journal, const FirmwareJournal::Loaded& loaded);
// The first body page not yet verified, one past the last page when only the
// marker is left.
inline int ResumePage(const FirmwareJournalEntry& entry) {
    return entry.verified + 1;
}
// "со страницы K", or the marker when every page was verified: how the
// question to go on ends.
QString ResumePointText(const FirmwareJournalEntry& entry);
// The update the journal offers to go on with on the controller of this
// serial, its file read again and found to hold the same body. Nothing when
// there is no journal or it is another controller's (quietly), or when the
// journal is damaged or its file gone or changed (said in the log).
struct ResumeOffer {
    FirmwareJournalEntry entry;
    FirmwareJob job;
};
std::optional<ResumeOffer> FindResumeOffer(const FirmwareJournal& journal, const QString& serial,
                                           Host& host);
// Asked in the window after connecting, when the journal holds an update of
// this controller that was cut off. Its safe answer is "no".
QString ResumeQuestion(const FirmwareJournalEntry& entry);
// Asked in the window when the file chosen for an update is the one the
// journal's update was cut off with: "no" writes every page again.
QString ResumeSameFileQuestion(const FirmwareJournalEntry& entry);

// An update from page 1 with its journal: any earlier journal is dropped,
// the journal is written once page 0 is cleared and after every verified
// page, and removed once the start command went out. A journal that cannot
// be written is warned of once; the update goes on. Then "Файл закрыт".
bool UpdateFirmware(Exchange& exchange, Host& host, const FirmwareJob& job,
                    const FirmwareJournal& journal);

// Goes on with the journal's update: refused, with nothing sent, when there
// is no journal or ResumeRefusal says why not. Otherwise clears page 0 (so
// the cut-off update never looks complete), reads back every page the
// journal holds as verified (since the cut, another update or program may
// have written any of them) and writes again, verified, each that no longer
// holds the file's data, logging how many, and continues from the first
// page not verified, journalling as UpdateFirmware does. Whatever stops it, the journal keeps
// what was verified. True only when the start command went out after the
// marker was verified.
bool ResumeFirmware(Exchange& exchange, Host& host, const FirmwareJob& job,
                    const FirmwareJournal& journal);

} // namespace kavel
