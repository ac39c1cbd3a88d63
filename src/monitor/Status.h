#pragma once
// The controller's live state as its status reply (command 80) carries it,
// decoded into what the window and the command line show.

#include "image/DeviceSettings.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <array>
#include <optional>

namespace kavel {

inline constexpr int kStatusPayloadSize = 35;
// The level gauge runs on the scale of the input thresholds.
inline constexpr int kLevelGaugeMax = kInputLevelMax;
inline constexpr int kSignalGaugeMax = 51;

struct StatusRecord {
    struct Input {
        int level = 0;   // high x 255 + low, as the controller counts
        int gauge = 0;   // the level on the 0 to kLevelGaugeMax gauge
        QString percent; // "99 %"
    };
    std::array<Input, kInputCount> inputs;
    QString battery; // "12.5V"
    QString mains;
    QString time;        // "09:07:05"
    QString date;        // "31.12.09"
    int signalGauge = 0; // 0-51
    QString signalPercent;
    int stateCode = 0;
    QString stateText; // "Ожидание", "Инициализация", "Ошибка SIM карты"
};

// The record of a status payload; nothing when it is shorter than a status
// reply (no field is read past what came). The voltages use the locale's
// decimal separator.
std::optional<StatusRecord> DecodeStatus(const QByteArray& payload,
                                         const QLocale& locale = QLocale::system());

// Pieces of the decoding, for the displays that show one of them.
QString PercentText(int position, int max);
QString VoltageText(int raw, const QLocale& locale = QLocale::system());
QString DeviceStateText(int code);

} // namespace kavel
