/*
 * Turns a typed time or date, or the computer's clock, into the controller's set-time and set-date
 * frames. TwoDigitNumbers checks the masked layout and pulls out the numbers. TimePayload and
 * DatePayload then check that the time or date can exist and pack the bytes. SendOrReport either
 * sends the frame or shows the reason through the host.
 */
#include "Clock.h"

#include "image/Encoding.h"
#include "image/ValueRules.h"
#include "link/CommandCodes.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace kavel {

namespace {

// The two-digit numbers of a masked text at the given places, each 0-99.
bool TwoDigitNumbers(const QString& text, std::initializer_list<int> places, QChar separator,
                     std::array<int, 3>& out) {
    // The text must be exactly the fields plus the separators between them: two places give 5
    // characters ("07:30") and three give 8 ("31.12.26"). Callers pass at most three places, the
    // size of out.
    if (text.size() != 3 * static_cast<qsizetype>(places.size()) - 1)
        return false;
    int i = 0;
    for (int at : places) {
        if (at > 0 && text.at(at - 1) != separator)
            return false;
        // Trimming lets a half-filled mask through: " 7:30" gives 7 for the hour, while "  :30"
        // trims to empty and is refused.
        const QString digits = text.mid(at, 2).trimmed();
        if (digits.isEmpty() ||
            !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
            return false;
        out[i++] = digits.toInt();
    }
    return true;
}

// A text that is not laid out as the controller takes it: the layout is
// what is wrong, not the time or date.
QString BadLayoutMessage(const QString& what, const QString& text, const QString& layout,
                         const QString& example) {
    return QStringLiteral("%1 '%2' не по образцу %3 (например, %4)")
        .arg(what, QuoteInput(text), layout, example);
}

bool SendOrReport(Exchange& exchange, Host& host, std::uint8_t command,
                  const std::optional<QByteArray>& payload, const QString& error) {
    if (!payload) {
        host.ShowMessage(error);
        return false;
    }
    if (!exchange.Send(command, *payload)) {
        host.ShowMessage(QString::fromUtf8(kMsgPortLost));
        return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> TimePayload(const QString& text, QString* error) {
    std::array<int, 3> n{};
    if (!TwoDigitNumbers(text, {0, 3}, QLatin1Char(':'), n)) {
        *error = BadLayoutMessage(QStringLiteral("Время"), text, QStringLiteral("ЧЧ:ММ"),
                                  QStringLiteral("07:30"));
        return std::nullopt;
    }
    if (!IsValidTimeOfDay(n[0], n[1])) {
        *error = BadTimeMessage(text);
        return std::nullopt;
    }
    // Hours then minutes as raw bytes: "07:30" gives {7, 30}.
    const char bytes[] = {static_cast<char>(n[0]), static_cast<char>(n[1])};
    return QByteArray(bytes, 2);
}

std::optional<QByteArray> DatePayload(const QString& text, QString* error) {
    std::array<int, 3> n{};
    if (!TwoDigitNumbers(text, {0, 3, 6}, QLatin1Char('.'), n)) {
        *error = BadLayoutMessage(QStringLiteral("Дата"), text, QStringLiteral("ДД.ММ.ГГ"),
                                  QStringLiteral("31.12.26"));
        return std::nullopt;
    }
    // The controller keeps the year within the century.
    if (!QDate::isValid(2000 + n[2], n[1], n[0])) {
        *error = BadDateMessage(text);
        return std::nullopt;
    }
    // Reaching here means QDate accepted the day for its month and year, so "29.02.24" passes
    // while "29.02.25" was refused. The bytes are day, month, year: "31.12.26" gives {31, 12, 26}.
    const char bytes[] = {static_cast<char>(n[0]), static_cast<char>(n[1]),
                          static_cast<char>(n[2])};
    return QByteArray(bytes, 3);
}

bool SetDeviceTime(Exchange& exchange, Host& host, const QString& text) {
    QString error;
    // error is passed by reference, so it already holds TimePayload's reason when SendOrReport
    // reads it. It stays empty when a payload came back.
    return SendOrReport(exchange, host, cmd::kSetTime, TimePayload(text, &error), error);
}

bool SetDeviceDate(Exchange& exchange, Host& host, const QString& text) {
    QString error;
    return SendOrReport(exchange, host, cmd::kSetDate, DatePayload(text, &error), error);
}

// The && skips the date frame once the time frame fails. "HH:mm" and "dd.MM.yy" yield exactly the
// layouts the payload builders check.
bool SyncDeviceClock(Exchange& exchange, Host& host, const QDateTime& now) {
    return SetDeviceTime(exchange, host, now.toString(QStringLiteral("HH:mm"))) &&
           SetDeviceDate(exchange, host, now.toString(QStringLiteral("dd.MM.yy")));
}

} // namespace kavel
