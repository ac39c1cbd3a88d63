// Connection commands: the probe echoes its byte, the identification answers
// four fixed bytes and the serial number.
#include "SimHandlers.h"
#include "Simulator.h"

#include "common/ByteOrder.h"
#include "link/CommandCodes.h"

namespace kavel {

namespace {

void HandleProbe(Simulator& sim, const Frame& request) {
    QByteArray echo = request.payload.left(1);
    if (!echo.isEmpty())
        echo[0] = static_cast<char>(
            sim.Echo(request, EchoField::Number, static_cast<std::uint8_t>(echo[0])));
    // An in-memory disk for the simulator: named files kept in a vector in the order they were
    // created, with space counted in whole sectors against total_. Put and Format change the
    // contents directly. Open, Read, Write and Close work on at most one open file, which keeps
    // its own position. OpenDirectory and NextEntry walk an index into the same vector. Delete
    // keeps that index and the open file consistent, and Format and Restart drop both.
    if (sim.Failures().wrongProbeEcho)
        echo = QByteArray(1, static_cast<char>(echo.isEmpty() ? 0x00 : ~echo[0]));
    sim.Reply(cmd::kProbe, echo);
}

// The request's payload is ignored; the reply is identPrefix followed by the serial number as
// AppendLe16 writes it.
void HandleIdentify(Simulator& sim, const Frame&) {
    const SimState& state = sim.State();
    QByteArray payload;
    for (std::uint8_t b : state.identPrefix)
        payload.append(static_cast<char>(b));
    AppendLe16(payload, state.serial);
    sim.Reply(cmd::kIdentify, payload);
}

} // namespace

void RegisterConnectionHandlers(Simulator& sim) {
    sim.Register(cmd::kProbe, HandleProbe);
    sim.Register(cmd::kIdentify, HandleIdentify);
}

} // namespace kavel
