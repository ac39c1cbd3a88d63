// The demo controller's memory: what a new user finds on the "demo" port
// (and kavel-sim unless started blank).
#include "Simulator.h"

#include "image/Checksums.h"
#include "project/Project.h"

namespace kavel {

namespace {

// Some of the default voice files are on the disk and the rest are not, so
// the voice grid shows both colours; one file belongs to no event.
struct DemoFile {
    const char* name;
    int samples;
};
constexpr DemoFile kDemoFiles[] = {
    {"PASS_ENT.WAV", 1800}, {"PASS_ERR.WAV", 1400}, {"MAIN_.WAV", 3000},
    {"ST_ARM.WAV", 1200},   {"ST_FREE.WAV", 1300},  {"ALARM_1.WAV", 900},
    {"ALARM_2.WAV", 950},   {"POW_FAIL.WAV", 1100}, {"HELLO.WAV", 600},
};

void AppendLe(QByteArray& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A short 8 kHz, 8-bit mono clip: a plain header and a tone whose pitch
// differs from file to file.
QByteArray DemoWav(int samples, int period) {
    constexpr std::uint32_t kRate = 8000;
    QByteArray wav("RIFF");
    AppendLe(wav, 36 + static_cast<std::uint32_t>(samples), 4);
    wav.append("WAVEfmt ");
    AppendLe(wav, 16, 4);
    AppendLe(wav, 1, 2); // PCM
    AppendLe(wav, 1, 2); // mono
    AppendLe(wav, kRate, 4);
    AppendLe(wav, kRate, 4); // bytes a second
    AppendLe(wav, 1, 2);     // block align
    AppendLe(wav, 8, 2);     // bits a sample
    wav.append("data");
    AppendLe(wav, static_cast<std::uint32_t>(samples), 4);
    for (int i = 0; i < samples; ++i) {
        const int phase = i % period;
        const int half = period / 2;
        const int level = phase < half ? phase * 160 / half : (period - phase) * 160 / half;
        wav.append(static_cast<char>(48 + level));
    }
    return wav;
}

} // namespace

void LoadDemoState(SimState& state) {
    // As if the default configuration had been written to it: the start mark
    // that every build puts in, and the checksums that close both writes.
    state.image.fill(0);
    LoadDefaultImage(state.image);
    state.image[0] = kStartMark0;
    state.image[1] = kStartMark1;
    state.image[kImageChecksumOffset] = TransferChecksum(state.image.data(), kImageChecksumOffset);
    state.voice.fill(0);
    LoadDefaultVoiceTable(state.voice);
    state.voice[kVoiceCheckByteOffset] =
        TransferChecksum(state.voice.data(), kVoiceCheckByteOffset);
    state.imageChecksumOk.reset();
    state.voiceChecksumOk.reset();
    state.disk.Format();
    int period = 12;
    for (const DemoFile& f : kDemoFiles)
        state.disk.Put(f.name, DemoWav(f.samples, period++));

    // Inputs at rest in the middle of their range, one open (high) and one
    // shorted (low), so the gauges differ; the battery at 13.2 V, the mains
    // supply at 14.1 V; a fair signal and a registered modem (state 0 reads
    // as waiting).
    SimLive& live = state.live;
    live.levels = {2050, 1980, 2100, 4010, 2000, 60, 2075, 1990, 2020, 2040};
    live.drift = 12;
    live.batteryRaw = 2846;
    live.mainsRaw = 3040;
    live.gsmSignal = 18;
    live.gsmState = 0;
}

} // namespace kavel
