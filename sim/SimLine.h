#pragma once
// The simulator behind bytes: decodes the configurator's frames off the line,
// lets the simulator answer, and puts the answers back on the line, applying
// the line faults of its failure modes: garbled replies, noise, bit errors and
// lost bytes both ways, bursts of garbage.

#include "sim/Simulator.h"

#include "link/FrameCodec.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>

namespace kavel {

// Stray bytes sent before a reply in the line-noise mode: not valid COBS,
// closed by a delimiter, so a receiver drops them and finds the reply after.
inline constexpr char kLineNoise[] = "\x13\x37\xff";

class SimLine {
public:
    explicit SimLine(std::shared_ptr<Simulator> sim) : sim_(std::move(sim)) {}

    // Bytes from the configurator, in any chunks.
    void Feed(QByteArrayView bytes);
    // Everything the controller has to send so far, as bytes on the line.
    QByteArray TakeOutput();

    Simulator& Sim() { return *sim_; }
    const FrameDecoder& Decoder() const { return decoder_; }

private:
    // One generator for every random fault, seeded from the failures' line
    // seed, and seeded again when that changes.
    std::mt19937_64& Random();
    bool Chance(double probability);

    // The faults, each on the bytes it acts on.
    void PutBurst(QByteArray& out);
    void PutNoise(QByteArray& out);
    QByteArray Garble(QByteArray wire);
    // The frame as it goes out, empty when the line loses it whole.
    QByteArray OnTheLine(const Frame& frame);
    void DropBytes(QByteArray& bytes);
    void FlipBits(QByteArray& bytes);
    // What the line does to bytes in either direction.
    void Damage(QByteArray& bytes);

    std::shared_ptr<Simulator> sim_;
    FrameDecoder decoder_;
    std::mt19937_64 random_;
    std::optional<std::uint64_t> seededWith_;
    long long framesSent_ = 0;
};

} // namespace kavel
