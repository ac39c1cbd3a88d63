/*
 * Decodes the fixed byte positions of a status reply into a StatusRecord of numbers and
 * ready-to-show text. The level inputs sit two bytes each from byte 0, and the voltages, clock
 * bytes, signal and state follow at fixed offsets. The small helpers format each piece and are
 * also offered on their own.
 */
#include "Status.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

constexpr int kBatteryAt = 20;
constexpr int kMainsAt = 22;
constexpr int kSecondsAt = 24, kMinutesAt = 25, kHoursAt = 26;
constexpr int kDayAt = 27, kMonthAt = 28, kYearAt = 29;
constexpr int kSignalAt = 30;
constexpr int kStateAt = 31;

// The controller counts its two-byte values in base 255.
int Base255Value(const QByteArray& p, int lowAt) {
    // Low byte 10 and high byte 2 give 2 x 255 + 10 = 520.
    return static_cast<std::uint8_t>(p[lowAt + 1]) * 255 + static_cast<std::uint8_t>(p[lowAt]);
}

QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Three bytes of the clock as "hh:mm:ss" or "dd.mm.yy".
QString ClockText(const QByteArray& p, int a, int b, int c, QChar separator) {
    auto at = [&](int i) { return static_cast<std::uint8_t>(p[i]); };
    return TwoDigits(at(a)) + separator + TwoDigits(at(b)) + separator + TwoDigits(at(c));
}

} // namespace

QString PercentText(int position, int max) {
    // Integer division truncates: position 40 of 51 gives "78 %".
    return QString::number(position * 100 / max) + QStringLiteral(" %");
}

QString VoltageText(int raw, const QLocale& locale) {
    const double volts = raw / 4096.0 * 19.0;
    // One decimal, and none when it is 0: 13.0 reads "13".
    const double tenths = std::round(volts * 10.0);
    const bool whole = std::fmod(tenths, 10.0) == 0.0;
    return locale.toString(tenths / 10.0, 'f', whole ? 0 : 1) + QLatin1Char('V');
}

QString DeviceStateText(int code) {
    static constexpr int kStarting[] = {11, 14, 15, 16, 22, 23, 24, 28, 29, 30, 31, 35};
    if (std::find(std::begin(kStarting), std::end(kStarting), code) != std::end(kStarting))
        return QStringLiteral("Инициализация");
    if (code == 34)
        return QStringLiteral("Ошибка SIM карты");
    return QStringLiteral("Ожидание");
}

std::optional<StatusRecord> DecodeStatus(const QByteArray& p, const QLocale& locale) {
    if (p.size() < kStatusPayloadSize)
        return std::nullopt;
    StatusRecord r;
    for (int k = 0; k < kInputCount; ++k) {
        StatusRecord::Input& in = r.inputs[k];
        in.level = Base255Value(p, 2 * k);
        in.gauge = std::min(in.level, kLevelGaugeMax);
        in.percent = PercentText(in.gauge, kLevelGaugeMax);
    }
    r.battery = VoltageText(Base255Value(p, kBatteryAt), locale);
    r.mains = VoltageText(Base255Value(p, kMainsAt), locale);
    // The clock bytes lie seconds first, so the hour and day offsets are passed first to read them
    // in display order.
    r.time = ClockText(p, kHoursAt, kMinutesAt, kSecondsAt, QLatin1Char(':'));
    r.date = ClockText(p, kDayAt, kMonthAt, kYearAt, QLatin1Char('.'));
    // The signal byte is doubled and capped: 20 gives 40, and 30 gives 60, which is held at 51.
    r.signalGauge = std::min(2 * static_cast<std::uint8_t>(p[kSignalAt]), kSignalGaugeMax);
    r.signalPercent = PercentText(r.signalGauge, kSignalGaugeMax);
    r.stateCode = static_cast<std::uint8_t>(p[kStateAt]);
    r.stateText = DeviceStateText(r.stateCode);
    return r;
}

} // namespace kavel
