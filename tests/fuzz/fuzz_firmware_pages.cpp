// Firmware pages on the controller: a page read whose three part replies
// come from the input (see FuzzLink.h), a page write, and a whole update of
// a small body, which writes and reads back every page. After the header:
// the page number (two bytes), the read's byte count (two bytes), the image
// of the update (counted bytes), then the records.
#include "FuzzLink.h"

#include "firmware/FirmwareUpdate.h"
#include "link/CommandCodes.h"

#include <algorithm>

using namespace kavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    fuzz::FuzzLink link(in);
    const int page = (in.Byte() << 8) | in.Byte();
    const int count = ((in.Byte() << 8) | in.Byte()) - 1000; // negative counts too
    QByteArray image = in.Counted();
    if (image.isEmpty())
        image = QByteArray(1, '\x7F');

    QByteArray back("unchanged");
    const ExchangeEnd read = ReadPage(link.exchange, link.host, page, &back, count);
    if (read == ExchangeEnd::Replied)
        KAVEL_FUZZ_CHECK(back.size() <= std::clamp(count, 0, kFirmwarePageSize));
    else
        KAVEL_FUZZ_CHECK(back == "unchanged");

    WritePage(link.exchange, link.host, page, image, count);

    const QByteArray body = FirmwareBody(image);
    const bool started = SendFirmware(link.exchange, link.host, body);
    // The start command goes out last, and only after every page was verified.
    const std::vector<Frame>& sent = link.port.Sent();
    const auto starts = std::count_if(
        sent.begin(), sent.end(), [](const Frame& f) { return f.command == cmd::kFirmwareStart; });
    KAVEL_FUZZ_CHECK(starts == (started ? 1 : 0));
    if (started)
        KAVEL_FUZZ_CHECK(sent.back().command == cmd::kFirmwareStart);
    return 0;
}
