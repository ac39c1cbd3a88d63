/*
 * Turns frames into wire bytes and back. EncodeFrame lays out lead, command, length and payload,
 * appends their CRC-16/MODBUS, COBS-encodes the result so it holds no zero byte, and closes it
 * with the zero delimiter. FrameDecoder::Feed gathers bytes up to each delimiter and passes each
 * collection to DecodeCollection. The decoder then queues the frame, or records why it was dropped
 * in a bounded record and a running total. TakeFrame and TakeDrops drain those queues, while
 * DropUnfinished and Reset discard a partial collection.
 */
#include "FrameCodec.h"

#include "common/ByteOrder.h"

#include <optional>

namespace kavel {

std::uint16_t Crc16Modbus(QByteArrayView data) {
    // Starts at 0xFFFF and shifts right through the reflected polynomial 0xA001, with no final
    // XOR, as CRC-16/MODBUS does.
    std::uint16_t crc = 0xFFFF;
    for (char c : data) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

QByteArray CobsEncode(QByteArrayView raw) {
    QByteArray out;
    out.reserve(raw.size() + raw.size() / 254 + 1);
    qsizetype codePos = 0;
    // A placeholder code byte, patched once its block ends: raw 11 00 22 becomes 02 11 02 22.
    out.append('\x01');
    std::uint8_t code = 1;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char byte = raw[i];
        if (byte != 0) {
            out.append(byte);
            ++code;
        }
        // A code of 0xFF marks 254 data bytes with no zero after them, so the block closes there.
        if (byte == 0 || code == 0xFF) {
            out[codePos] = static_cast<char>(code);
            code = 1;
            // A full block at the very end needs no empty block after it.
            if (byte == 0 || i + 1 < raw.size()) {
                codePos = out.size();
                out.append('\x01');
            } else {
                return out;
            }
        }
    }
    out[codePos] = static_cast<char>(code);
    return out;
}

std::optional<QByteArray> CobsDecode(QByteArrayView encoded) {
    QByteArray out;
    out.reserve(encoded.size());
    qsizetype i = 0;
    while (i < encoded.size()) {
        const auto code = static_cast<std::uint8_t>(encoded[i]);
        // A zero code, or a block running past the end, cannot be valid COBS.
        if (code == 0 || i + code > encoded.size())
            return std::nullopt;
        for (qsizetype k = i + 1; k < i + code; ++k) {
            if (encoded[k] == 0)
                return std::nullopt;
            out.append(encoded[k]);
        }
        i += code;
        // A block shorter than 0xFF stands for a zero after it, except at the very end: 02 11 02
        // 22 decodes to 11 00 22.
        if (code != 0xFF && i < encoded.size())
            out.append('\0');
    }
    return out;
}

QByteArray EncodeFrame(const Frame& frame) {
    Q_ASSERT(frame.payload.size() <= kMaxPayload);
    QByteArray raw;
    raw.reserve(frame.payload.size() + kFrameOverhead);
    raw.append(static_cast<char>(frame.lead));
    raw.append(static_cast<char>(frame.command));
    // The length byte holds the payload size, which is why the payload must fit in 255 bytes.
    raw.append(static_cast<char>(frame.payload.size()));
    raw.append(frame.payload);
    // The CRC covers lead, command, length and payload, and is appended low byte first.
    AppendLe16(raw, Crc16Modbus(raw));
    QByteArray wire = CobsEncode(raw);
    wire.append(kDelimiter);
    return wire;
}

const char* DropReasonName(DropReason reason) {
    switch (reason) {
    case DropReason::TooLong:
        return "too long";
    case DropReason::BadCobs:
        return "bad COBS";
    case DropReason::TooShort:
        return "too short";
    case DropReason::LengthMismatch:
        return "length mismatch";
    case DropReason::CrcMismatch:
        return "CRC mismatch";
    case DropReason::Unfinished:
        return "unfinished";
    }
    return "?";
}

std::variant<Frame, DropReason> DecodeCollection(QByteArrayView collection) {
    if (collection.size() > kMaxCollection)
        return DropReason::TooLong;
    const std::optional<QByteArray> raw = CobsDecode(collection);
    if (!raw)
        return DropReason::BadCobs;
    if (raw->size() < kFrameOverhead)
        return DropReason::TooShort;
    const int length = static_cast<std::uint8_t>(raw->at(2));
    // A 3-byte payload must decode to exactly 8 bytes.
    if (length + kFrameOverhead != raw->size())
        return DropReason::LengthMismatch;
    const qsizetype body = raw->size() - 2;
    // Compares the CRC of everything but the last two bytes with those two, read low byte first.
    if (Crc16Modbus(QByteArrayView(*raw).first(body)) != GetLe16(*raw, body))
        return DropReason::CrcMismatch;
    return Frame{static_cast<std::uint8_t>(raw->at(0)), static_cast<std::uint8_t>(raw->at(1)),
                 raw->mid(3, length)};
}

void FrameDecoder::Drop(DropReason reason) {
    // Only the newest kDropRecord reasons are kept, while dropTotal_ still counts every drop.
    if (drops_.size() == kDropRecord)
        drops_.pop_front();
    drops_.push_back(reason);
    ++dropTotal_;
}

void FrameDecoder::Feed(QByteArrayView bytes) {
    for (char byte : bytes) {
        if (byte != kDelimiter) {
            // Past the limit the bytes are only counted as lost, so line noise
            // without delimiters cannot grow the buffer.
            if (collecting_.size() < kMaxCollection)
                collecting_.append(byte);
            else
                overflow_ = true;
            continue;
        }
        // An overflowed collection counts as one TooLong drop at its delimiter; two delimiters in
        // a row yield nothing and count as no drop.
        if (overflow_) {
            Drop(DropReason::TooLong);
        } else if (!collecting_.isEmpty()) {
            std::variant<Frame, DropReason> result = DecodeCollection(collecting_);
            if (auto* frame = std::get_if<Frame>(&result)) {
                frames_.push_back(std::move(*frame));
            } else {
                Drop(std::get<DropReason>(result));
            }
        }
        collecting_.clear();
        overflow_ = false;
    }
}

std::optional<Frame> FrameDecoder::TakeFrame() {
    if (frames_.empty())
        return std::nullopt;
    Frame frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
}

std::deque<DropReason> FrameDecoder::TakeDrops() {
    std::deque<DropReason> drops;
    // Swapping empties the record but leaves dropTotal_ as it was.
    drops.swap(drops_);
    return drops;
}

void FrameDecoder::DropUnfinished() {
    // With nothing collected there is nothing to count as a drop.
    if (collecting_.isEmpty() && !overflow_)
        return;
    Drop(DropReason::Unfinished);
    collecting_.clear();
    overflow_ = false;
}

void FrameDecoder::Reset() {
    // The drop record and its total survive a reset.
    collecting_.clear();
    overflow_ = false;
    frames_.clear();
}

} // namespace kavel
