#pragma once
// Setting the controller's clock: one-way frames with the time (command 30)
// and the date (31). A time or date that cannot exist is refused before
// anything is sent: a controller whose clock reads 99:99 runs its schedules
// wrong.

#include "link/Exchange.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kavel {

// The set-time payload (hours, minutes) of "HH:MM", or the reason it is
// refused (a blank, a letter, an hour above 23, a minute above 59).
std::optional<QByteArray> TimePayload(const QString& text, QString* error);
// The set-date payload (day, month, year in the century) of "DD.MM.YY", or
// the reason it is refused (day 0 or above 31, month 0 or above 12).
std::optional<QByteArray> DatePayload(const QString& text, QString* error);

// Each sends its frame, or shows why not through the host. True when sent.
bool SetDeviceTime(Exchange& exchange, Host& host, const QString& text);
bool SetDeviceDate(Exchange& exchange, Host& host, const QString& text);
// The computer's time, then its date.
bool SyncDeviceClock(Exchange& exchange, Host& host, const QDateTime& now);

} // namespace kavel
