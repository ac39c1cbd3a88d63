// The frame decoder on raw line bytes. Besides not crashing it must hold:
// - chunking does not matter: bytes fed one call or byte by byte give the
//   same frames and the same drops;
// - every frame has a payload of at most 255 bytes, re-encodes to a wire
//   frame of 7-263 bytes whose only zero is its last byte, and that wire
//   frame decodes to the same frame;
// - a collection the decoder accepts has a length byte equal to its payload
//   size, and COBS decoding undoes COBS encoding for any bytes.
#include "FuzzLink.h"

#include "link/FrameCodec.h"

#include <variant>
#include <vector>

using namespace kavel;

namespace {

void CheckFrame(const Frame& frame) {
    KAVEL_FUZZ_CHECK(frame.payload.size() <= kMaxPayload);
    const QByteArray wire = EncodeFrame(frame);
    KAVEL_FUZZ_CHECK(wire.size() >= 7 && wire.size() <= 263);
    KAVEL_FUZZ_CHECK(wire.indexOf('\0') == wire.size() - 1);
    FrameDecoder again;
    again.Feed(wire);
    const std::optional<Frame> back = again.TakeFrame();
    KAVEL_FUZZ_CHECK(back && *back == frame);
    KAVEL_FUZZ_CHECK(!again.HasFrame() && again.DropCount() == 0);
}

void CheckCollection(QByteArrayView collection) {
    const std::variant<Frame, DropReason> result = DecodeCollection(collection);
    const Frame* frame = std::get_if<Frame>(&result);
    if (!frame)
        return;
    const std::optional<QByteArray> raw = CobsDecode(collection);
    KAVEL_FUZZ_CHECK(raw && raw->size() == frame->payload.size() + kFrameOverhead);
    KAVEL_FUZZ_CHECK(static_cast<std::uint8_t>(raw->at(2)) == frame->payload.size());
    KAVEL_FUZZ_CHECK(raw->mid(3, frame->payload.size()) == frame->payload);
    CheckFrame(*frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));

    FrameDecoder whole;
    whole.Feed(bytes);
    FrameDecoder piecewise;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        piecewise.Feed(bytes.sliced(i, 1));
    KAVEL_FUZZ_CHECK(whole.DropCount() == piecewise.DropCount());
    KAVEL_FUZZ_CHECK(whole.TakeDrops() == piecewise.TakeDrops());
    while (std::optional<Frame> frame = whole.TakeFrame()) {
        const std::optional<Frame> other = piecewise.TakeFrame();
        KAVEL_FUZZ_CHECK(other && *other == *frame);
        CheckFrame(*frame);
    }
    KAVEL_FUZZ_CHECK(!piecewise.HasFrame());

    // The input as one collection, and each piece between zeros.
    CheckCollection(bytes);
    for (const QByteArrayView piece : bytes.toByteArray().split('\0'))
        CheckCollection(piece);

    const QByteArray encoded = CobsEncode(bytes);
    KAVEL_FUZZ_CHECK(!encoded.contains('\0'));
    const std::optional<QByteArray> decoded = CobsDecode(encoded);
    KAVEL_FUZZ_CHECK(decoded && *decoded == bytes);
    return 0;
}
