#pragma once
// What the fuzz targets share: a reader that cuts values out of the fuzz
// input, a scripted port whose every reply comes from it, and the writer the
// seed generator uses to make inputs in the same layout.
//
// Layout of the input of a device operation target:
//   header:   cancelAfter (0: never; n: the host cancels from its n-th poll on),
//             answers (bit i: the i-th yes/no question is answered yes)
//   then the operation's own bytes and, for each request the operation sends,
//   one answer record:
//     kind & 7 in 0-3: a reply of the request's code, payload = counted bytes
//     kind & 7 == 4:   an unasked frame (code, counted bytes), then the reply
//     kind & 7 == 5:   an unasked frame only, no reply
//     kind & 7 == 6:   no reply
//     kind & 7 == 7:   a reply that echoes the request's payload, then counted bytes
//   where "counted bytes" is a length byte and that many bytes (fewer at the
//   input's end). Once the input is used up the port fails, so every
//   operation ends soon after.

#include "link/FrameCodec.h"
#include "link/LinkFakes.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace kavel::fuzz {

// A failed invariant: a crash libFuzzer reports with the input that caused it.
#define KAVEL_FUZZ_CHECK(condition)                                                                \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    std::size_t Left() const { return size_ - pos_; }
    // 0 once the input is used up.
    std::uint8_t Byte() { return Empty() ? 0 : data_[pos_++]; }
    // Up to n bytes, fewer at the end.
    QByteArray Take(std::size_t n) {
        n = std::min(n, Left());
        QByteArray bytes(reinterpret_cast<const char*>(data_ + pos_), static_cast<qsizetype>(n));
        pos_ += n;
        return bytes;
    }
    // A length byte and that many bytes.
    QByteArray Counted() { return Take(Byte()); }
    QByteArray Rest() { return Take(Left()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

enum AnswerKind : std::uint8_t {
    kReply = 0,
    kUnaskedThenReply = 4,
    kUnaskedOnly = 5,
    kSilent = 6,
    kEcho = 7,
};

// Past this many receives in one run the port fails: no operation's poll
// limits, cancel-proof cleanup steps included, can keep a run long.
inline constexpr int kMaxReceives = 2000;

inline QByteArray FitPayload(QByteArray payload) {
    payload.truncate(kMaxPayload);
    return payload;
}

// Makes the port answer every request from the input, as the layout above says.
inline void AnswerFromInput(test::ScriptedPort& port, FuzzInput& in) {
    port.onReceive = [&port] {
        if (port.ReceiveCalls() > kMaxReceives)
            port.lost = true;
    };
    port.respond = [&port, &in](const Frame& request) -> std::optional<Frame> {
        if (in.Empty()) {
            port.lost = true;
            return std::nullopt;
        }
        const int kind = in.Byte() & 7;
        if (kind == kUnaskedThenReply || kind == kUnaskedOnly) {
            const std::uint8_t code = in.Byte();
            port.unasked.push_back(test::MakeFrame(code, FitPayload(in.Counted())));
            if (kind == kUnaskedOnly)
                return std::nullopt;
        }
        if (kind == kSilent)
            return std::nullopt;
        QByteArray payload = kind == kEcho ? request.payload : QByteArray();
        payload += in.Counted();
        return test::MakeFrame(request.command, FitPayload(std::move(payload)));
    };
}

// An open link whose controller is the input: the header, then answer records.
struct FuzzLink : test::FakeLink {
    explicit FuzzLink(FuzzInput& in) {
        const int cancelAfter = in.Byte();
        const std::uint8_t answers = in.Byte();
        for (int i = 0; i < 8; ++i)
            host.answers.push_back(((answers >> i) & 1) != 0);
        pauser.onPause = [this, cancelAfter](int) {
            if (cancelAfter != 0 && pauser.pauses >= cancelAfter)
                host.cancel = true;
        };
        AnswerFromInput(port, in);
    }
};

// Builds inputs in the layout above, for the seed corpora.
class SeedWriter {
public:
    SeedWriter& Header(std::uint8_t cancelAfter = 0, std::uint8_t answers = 0xFF) {
        return Raw(cancelAfter).Raw(answers);
    }
    SeedWriter& Raw(std::uint8_t byte) {
        bytes_.append(static_cast<char>(byte));
        return *this;
    }
    SeedWriter& Raw(const QByteArray& bytes) {
        bytes_.append(bytes);
        return *this;
    }
    SeedWriter& Counted(const QByteArray& bytes) {
        return Raw(static_cast<std::uint8_t>(bytes.size())).Raw(bytes.left(255));
    }
    SeedWriter& Reply(const QByteArray& payload) { return Raw(kReply).Counted(payload); }
    SeedWriter& Echo(const QByteArray& more = {}) { return Raw(kEcho).Counted(more); }
    SeedWriter& Silent() { return Raw(kSilent); }
    SeedWriter& UnaskedThenReply(std::uint8_t code, const QByteArray& unasked,
                                 const QByteArray& payload) {
        return Raw(kUnaskedThenReply).Raw(code).Counted(unasked).Counted(payload);
    }
    const QByteArray& Bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

} // namespace kavel::fuzz
