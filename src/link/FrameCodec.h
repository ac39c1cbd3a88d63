#pragma once
// Wire framing of the serial link: a raw frame (lead, command, length,
// payload, CRC-16/MODBUS low byte first) is COBS-encoded and closed by one
// 0x00. Pure: bytes in, frames out, no I/O. The decoder takes bytes in any
// chunks and says why it dropped each collection it could not use.

#include "Frame.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <deque>
#include <optional>
#include <variant>

namespace kavel {

inline constexpr int kMaxPayload = 255;
inline constexpr int kFrameOverhead = 5; // lead, command, length, two CRC bytes
// COBS adds at most one code byte per 254 data bytes: 260 raw bytes become 262.
inline constexpr int kMaxCollection = 262;
inline constexpr char kDelimiter = 0;

std::uint16_t Crc16Modbus(QByteArrayView data);

QByteArray CobsEncode(QByteArrayView raw);
// Empty optional when the bytes are not valid COBS.
std::optional<QByteArray> CobsDecode(QByteArrayView encoded);

// The bytes on the wire for one frame, delimiter included. The payload must
// not exceed kMaxPayload bytes.
QByteArray EncodeFrame(const Frame& frame);

enum class DropReason {
    TooLong,        // more than kMaxCollection bytes before the delimiter
    BadCobs,        // a code byte points past the end
    TooShort,       // decodes to fewer than kFrameOverhead bytes
    LengthMismatch, // length byte + kFrameOverhead != decoded size
    CrcMismatch,
    Unfinished, // bytes without their delimiter, given up (DropUnfinished)
};

const char* DropReasonName(DropReason reason);

// One collection (the bytes between delimiters, without them) to a frame.
std::variant<Frame, DropReason> DecodeCollection(QByteArrayView collection);

class FrameDecoder {
public:
    // Takes any number of bytes; complete frames queue up in arrival order.
    void Feed(QByteArrayView bytes);

    bool HasFrame() const { return !frames_.empty(); }
    std::optional<Frame> TakeFrame();

    // Why collections were dropped, oldest first (the last kDropRecord of
    // them); taking clears the record.
    static constexpr std::size_t kDropRecord = 64;
    std::deque<DropReason> TakeDrops();
    int DropCount() const { return dropTotal_; }

    // Forgets a half-collected frame and every queued frame.
    void Reset();
    // Gives up the bytes collected since the last delimiter, counting them as
    // a drop: after a long silence they are what is left of a frame whose
    // delimiter the line damaged, and would spoil the next frame.
    void DropUnfinished();

private:
    void Drop(DropReason reason);

    QByteArray collecting_;
    bool overflow_ = false;
    std::deque<Frame> frames_;
    std::deque<DropReason> drops_;
    int dropTotal_ = 0;
};

} // namespace kavel
