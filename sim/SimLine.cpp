#include "SimLine.h"

#include <iterator>

namespace kavel {

void SimLine::Feed(QByteArrayView bytes) {
    decoder_.Feed(bytes);
    while (std::optional<Frame> frame = decoder_.TakeFrame())
        sim_->Receive(*frame);
}

QByteArray SimLine::TakeOutput() {
    QByteArray out;
    SimFailures& failures = sim_->Failures();
    while (std::optional<Frame> frame = sim_->TakeOutgoing()) {
        if (failures.lineNoise) {
            out.append(kLineNoise, std::size(kLineNoise) - 1);
            out.append(kDelimiter);
        }
        QByteArray wire = EncodeFrame(*frame);
        if (failures.garbleReplies != 0) {
            // Corrupt the CRC before it is stuffed: the receiver must drop it.
            QByteArray raw = *CobsDecode(QByteArrayView(wire).chopped(1));
            raw[raw.size() - 1] = static_cast<char>(raw[raw.size() - 1] ^ 0x5A);
            wire = CobsEncode(raw);
            wire.append(kDelimiter);
            if (failures.garbleReplies > 0)
                --failures.garbleReplies;
        }
        out.append(wire);
    }
    return out;
}

} // namespace kavel
