/*
 * Carries bytes between the configurator and the simulator over a faulty line. Feed damages
 * incoming bytes, decodes whole frames and hands each to the simulator. TakeOutput drains the
 * simulator's outgoing frames, puts any garbage burst and noise before each frame, then encodes,
 * loses or corrupts it, and finally damages the whole batch. Every random fault draws from one
 * generator seeded from the failure settings, so one seed replays the same faults.
 */
#include "SimLine.h"

#include <algorithm>
#include <iterator>

namespace kavel {

// Damage comes before decoding, so the decoder sees the bytes as the faulty line would deliver
// them.
void SimLine::Feed(QByteArrayView bytes) {
    QByteArray in = bytes.toByteArray();
    Damage(in);
    decoder_.Feed(in);
    while (std::optional<Frame> frame = decoder_.TakeFrame())
        sim_->Receive(*frame);
}

QByteArray SimLine::TakeOutput() {
    QByteArray out;
    while (std::optional<Frame> frame = sim_->TakeOutgoing()) {
        // Counted before PutBurst: with garbageBurstEvery = 3, the bursts go before the third,
        // sixth and later frames.
        ++framesSent_;
        PutBurst(out);
        PutNoise(out);
        out.append(OnTheLine(*frame));
    }
    // Applied to the batch as a whole, so bursts and noise can be damaged too.
    Damage(out);
    return out;
}

std::mt19937_64& SimLine::Random() {
    const std::uint64_t seed = sim_->Failures().lineSeed;
    // seededWith_ starts empty, so the first call always seeds.
    if (seededWith_ != seed) {
        random_.seed(seed);
        seededWith_ = seed;
    }
    return random_;
}

bool SimLine::Chance(double probability) {
    // A rate of zero draws nothing, so it leaves the sequence of the others alone.
    if (!(probability > 0))
        return false;
    return std::bernoulli_distribution(std::min(probability, 1.0))(Random());
}

void SimLine::PutBurst(QByteArray& out) {
    const SimFailures& failures = sim_->Failures();
    if (failures.garbageBurstEvery <= 0 || framesSent_ % failures.garbageBurstEvery != 0)
        return;
    std::uniform_int_distribution<int> byte(0, 0xFF);
    for (int i = 0; i < failures.garbageBurstBytes; ++i)
        out.append(static_cast<char>(byte(Random())));
}

void SimLine::PutNoise(QByteArray& out) {
    if (!sim_->Failures().lineNoise)
        return;
    out.append(kLineNoise, std::size(kLineNoise) - 1);
    out.append(kDelimiter);
}

namespace {

// Corrupts the CRC before it is stuffed: the receiver must drop the frame.
QByteArray CorruptCrc(const QByteArray& wire) {
    // chopped(1) drops the delimiter; the frame is re-encoded after the XOR, so its framing stays
    // valid and only the check fails.
    QByteArray raw = *CobsDecode(QByteArrayView(wire).chopped(1));
    raw[raw.size() - 1] = static_cast<char>(raw[raw.size() - 1] ^ 0x5A);
    QByteArray out = CobsEncode(raw);
    out.append(kDelimiter);
    return out;
}

// Takes one from the count of code, if any is left.
bool TakeOne(std::map<std::uint8_t, int>& counts, std::uint8_t code) {
    const auto it = counts.find(code);
    if (it == counts.end() || it->second <= 0)
        return false;
    if (--it->second == 0)
        counts.erase(it);
    return true;
}

} // namespace

QByteArray SimLine::Garble(QByteArray wire) {
    int& left = sim_->Failures().garbleReplies;
    // 0 means off, a negative count garbles every reply, and 2 garbles the next two.
    if (left == 0)
        return wire;
    if (left > 0)
        --left;
    return CorruptCrc(wire);
}

QByteArray SimLine::OnTheLine(const Frame& frame) {
    SimFailures& f = sim_->Failures();
    // A lost reply skips Garble, so it uses up none of garbleReplies.
    if (TakeOne(f.loseReplyTo, frame.command))
        return {};
    QByteArray wire = Garble(EncodeFrame(frame));
    return TakeOne(f.damageReplyTo, frame.command) ? CorruptCrc(wire) : wire;
}

void SimLine::DropBytes(QByteArray& bytes) {
    const double rate = sim_->Failures().dropByteRate;
    if (!(rate > 0))
        return;
    QByteArray kept;
    kept.reserve(bytes.size());
    // One draw per byte: a rate of 0.1 keeps about nine bytes in ten.
    for (char b : bytes)
        if (!Chance(rate))
            kept.append(b);
    bytes = kept;
}

void SimLine::FlipBits(QByteArray& bytes) {
    const double rate = sim_->Failures().bitErrorRate;
    if (!(rate > 0))
        return;
    for (char& b : bytes)
        for (int bit = 0; bit < 8; ++bit)
            if (Chance(rate))
                b = static_cast<char>(b ^ (1 << bit));
}

void SimLine::Damage(QByteArray& bytes) {
    DropBytes(bytes);
    FlipBits(bytes);
}

} // namespace kavel
