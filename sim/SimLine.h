#pragma once
// The simulator behind bytes: decodes the configurator's frames off the line,
// lets the simulator answer, and puts the answers back on the line, applying
// the line faults (garbled replies, noise) of its failure modes.

#include "sim/Simulator.h"

#include "link/FrameCodec.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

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
    std::shared_ptr<Simulator> sim_;
    FrameDecoder decoder_;
};

} // namespace kavel
