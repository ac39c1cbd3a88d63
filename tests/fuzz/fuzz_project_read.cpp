// Reading the project from the controller: every section and voice part
// reply comes from the input (see FuzzLink.h), and frames of other codes that
// arrive meanwhile go to the monitor's dispatch, as in the window. A read
// changes image and voice only when it succeeded whole; the image it read is
// then applied to the settings and built again, as the window does. The
// first operation byte picks the voice table alone instead.
#include "FuzzLink.h"

#include "image/ConfigImage.h"
#include "monitor/Monitor.h"
#include "project/Project.h"
#include "project/Transfer.h"

using namespace kavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    fuzz::FuzzLink link(in);
    MonitorFlags flags;
    flags.keyWait = true;
    flags.fobLearnCountdown = 1;
    Monitor monitor(flags, {});
    link.exchange.SetOtherFrameSink([&](const Frame& f) { monitor.Dispatch(f, link.host); });

    const bool voiceOnly = (in.Byte() & 1) != 0;
    ConfigImage image{};
    image.fill(0xA5);
    VoiceTableBlock voice{};
    voice.fill(0x5A);
    const ConfigImage imageBefore = image;
    const VoiceTableBlock voiceBefore = voice;

    const bool read = voiceOnly ? ReadVoiceTableFromDevice(link.exchange, link.host, voice)
                                : ReadProjectFromDevice(link.exchange, link.host, image, voice);
    if (!read) {
        KAVEL_FUZZ_CHECK(image == imageBefore && voice == voiceBefore);
        return 0;
    }
    // Bytes past what travels keep their value.
    for (int i = kImageDeviceBytes; i < kImageSize; ++i)
        KAVEL_FUZZ_CHECK(image[i] == imageBefore[i]);
    for (int i = kVoiceUsedBytes; i < kVoiceBlockSize; ++i)
        KAVEL_FUZZ_CHECK(voice[i] == voiceBefore[i]);
    for (int entry = 1; entry <= kVoiceEntryCount; ++entry)
        EntryToName(voice, entry);
    VoiceTableToText(voice);

    DeviceSettings settings;
    ApplyImage(image, settings);
    ConfigImage built = image;
    BuildImage(settings, built);
    return 0;
}
