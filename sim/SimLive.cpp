// The live side: the status reply (80) with drifting input levels, voltages,
// the controller's clock and the GSM bytes; setting the clock (30, 31, no
// reply); the fob memory, erased by 110 and filled by learning (111), whose
// result the controller reports later on its own (114).
#include "SimHandlers.h"
#include "Simulator.h"

#include "link/CommandCodes.h"

#include <algorithm>

namespace kavel {

namespace {

constexpr int kStatusSize = 35;
constexpr int kBatteryAt = 20;
constexpr int kMainsAt = 22;
constexpr int kClockAt = 24; // seconds, minutes, hours, day, month, year
constexpr int kSignalAt = 30;
constexpr int kGsmStateAt = 31;
constexpr int kCallStateAt = 32;
constexpr int kSmsStateAt = 33;
constexpr int kDialStateAt = 34;

// A reading as two bytes, low first, worth high x 255 + low: the low byte
// runs to 254 except at the very top, where 255, 255 is the largest value.
void PutReading(QByteArray& out, int at, int value) {
    value = std::clamp(value, 0, kSimMaxReading);
    const int high = std::min(value / 255, 255);
    out[at] = static_cast<char>(value - high * 255);
    out[at + 1] = static_cast<char>(high);
}

// A well-mixed 64-bit value of its input, so drift depends only on the seed,
// the reply's number and the input: no generator state to keep in step.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

int Drifted(const SimLive& live, long long reply, int input) {
    const int level = live.levels[static_cast<std::size_t>(input)];
    if (live.drift <= 0)
        return level;
    const std::uint64_t r =
        Mix(live.driftSeed ^ Mix(static_cast<std::uint64_t>(reply) * kSimInputs + input));
    const int span = 2 * live.drift + 1;
    return level + static_cast<int>(r % static_cast<std::uint64_t>(span)) - live.drift;
}

void HandleStatus(Simulator& sim, const Frame& request) {
    if (!request.payload.isEmpty())
        return sim.Ignore(request);
    const SimLive& live = sim.State().live;
    QByteArray out(kStatusSize, '\0');
    for (int k = 0; k < kSimInputs; ++k)
        PutReading(out, 2 * k, Drifted(live, sim.StatusReplies(), k));
    PutReading(out, kBatteryAt, live.batteryRaw);
    PutReading(out, kMainsAt, live.mainsRaw);
    const SimDateTime t = sim.DeviceClock();
    const int clock[] = {t.seconds, t.minutes, t.hours, t.day, t.month, t.year};
    for (int i = 0; i < 6; ++i)
        out[kClockAt + i] = static_cast<char>(clock[i]);
    out[kSignalAt] = static_cast<char>(live.gsmSignal);
    out[kGsmStateAt] = static_cast<char>(live.gsmState);
    out[kCallStateAt] = static_cast<char>(live.callState);
    out[kSmsStateAt] = static_cast<char>(live.smsState);
    out[kDialStateAt] = static_cast<char>(live.dialState);
    sim.CountStatusReply();
    sim.Reply(cmd::kStatus, out);
}

int Byte(const Frame& request, int i) {
    return static_cast<std::uint8_t>(request.payload[i]);
}

// Hours and minutes; the seconds start again from 0.
void HandleSetTime(Simulator& sim, const Frame& request) {
    if (request.payload.size() != 2)
        return sim.Ignore(request);
    SimDateTime t = sim.DeviceClock();
    t.hours = Byte(request, 0);
    t.minutes = Byte(request, 1);
    t.seconds = 0;
    sim.SetDeviceClock(t);
}

// Day, month, year; the time runs on.
void HandleSetDate(Simulator& sim, const Frame& request) {
    if (request.payload.size() != 3)
        return sim.Ignore(request);
    SimDateTime t = sim.DeviceClock();
    t.day = Byte(request, 0);
    t.month = Byte(request, 1);
    t.year = Byte(request, 2);
    sim.SetDeviceClock(t);
}

void HandleFobDeleteAll(Simulator& sim, const Frame& request) {
    if (!request.payload.isEmpty())
        return sim.Ignore(request);
    sim.State().live.fobs.fill(false);
    // Erasing ends a learning that waited for its fob.
    sim.StopFobLearning();
    sim.Reply(cmd::kKeeloqDeleteAll, {});
}

void HandleFobLearn(Simulator& sim, const Frame& request) {
    if (!request.payload.isEmpty())
        return sim.Ignore(request);
    sim.Reply(cmd::kKeeloqLearn, {});
    // After the reply: a fob pressed at once is reported behind it.
    sim.StartFobLearning();
}

// Dallas 1-Wire CRC-8 (x^8 + x^5 + x^4 + 1, reflected), as a key reader checks it.
std::uint8_t KeyCrc(const std::uint8_t* data, int size) {
    std::uint8_t crc = 0;
    for (int i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C)
                            : static_cast<std::uint8_t>(crc >> 1);
    }
    return crc;
}

} // namespace

KeyCodeBytes DemoKeyCode(int n) {
    KeyCodeBytes code{0x01, 0x5A, 0x3C, 0, 0, 0, 0, 0};
    code[3] = static_cast<std::uint8_t>(n & 0xFF);
    code[4] = static_cast<std::uint8_t>((n >> 8) & 0xFF);
    code[7] = KeyCrc(code.data(), kKeyCodeBytes - 1);
    return code;
}

void RegisterLiveHandlers(Simulator& sim) {
    sim.Register(cmd::kStatus, HandleStatus);
    sim.Register(cmd::kSetTime, HandleSetTime);
    sim.Register(cmd::kSetDate, HandleSetDate);
    sim.Register(cmd::kKeeloqDeleteAll, HandleFobDeleteAll);
    sim.Register(cmd::kKeeloqLearn, HandleFobLearn);
}

} // namespace kavel
