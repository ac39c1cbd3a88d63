// The controller's fobs: opening the learning window, waiting out the window
// for the learned-fob report, and erasing every fob, each reply (and the
// frames that come during the wait) from the input (see FuzzLink.h). After
// the header: the window's length in seconds (byte % 36), the learning
// request's record, a count (byte % 5) of frames that come during the wait
// (code, counted payload each), then the erase's record.
// An erase that did not go through leaves settings and image as they were.
#include "FuzzLink.h"

#include "keys/FobOperations.h"
#include "keys/KeyTable.h"

using namespace kavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    fuzz::FuzzLink link(in);
    const int seconds = in.Byte() % (kFobLearnSeconds + 1);
    DeviceSettings settings;
    ConfigImage image{};
    image.fill(0x11);

    if (StartFobLearning(link.exchange, link.host)) {
        // The controller's report comes as an unasked frame: records answer
        // the wait's receives through the port's unasked queue.
        const int frames = in.Byte() % 5;
        for (int i = 0; i < frames; ++i)
            link.port.unasked.push_back(test::MakeFrame(in.Byte(), fuzz::FitPayload(in.Counted())));
        if (const std::optional<int> slot = AwaitLearnedFob(link.exchange, link.host, seconds)) {
            KAVEL_FUZZ_CHECK(*slot >= 1 && *slot <= kFobCount);
            settings.fobs[*slot - 1].name = QStringLiteral("fob");
        }
    }
    const DeviceSettings settingsBefore = settings;
    const ConfigImage imageBefore = image;
    if (!EraseAllFobs(link.exchange, link.host, settings, image)) {
        KAVEL_FUZZ_CHECK(image == imageBefore);
        for (int i = 0; i < kFobCount; ++i)
            KAVEL_FUZZ_CHECK(settings.fobs[i].name == settingsBefore.fobs[i].name);
    } else {
        for (int i = kFobRegionFirst; i < kFobRegionFirst + kFobRegionSize; ++i)
            KAVEL_FUZZ_CHECK(image[i] == 0);
    }
    return 0;
}
