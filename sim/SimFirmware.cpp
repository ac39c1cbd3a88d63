// Firmware commands: page writes (9) and reads (10) in three parts, and the
// start command (11), on which the controller's loader checks the marker
// record in page 0 and the CRC-16 at the end of the body before it installs.
#include "SimHandlers.h"
#include "Simulator.h"

#include "common/ByteOrder.h"
#include "image/Checksums.h"
#include "link/CommandCodes.h"
#include "link/FrameCodec.h"

#include <algorithm>

namespace kavel {

namespace {

struct PagePart {
    int first;
    int size;
};
constexpr std::array<PagePart, 3> kPageParts{{{0, 200}, {200, 200}, {400, 128}}};
constexpr int kLastPart = 2;

// Marker record: mark, kind, the word 5, the body length plus one page, the
// low byte of the body's full pages, and the CRC-8 of the 15 bytes before it.
constexpr int kMarkerSize = 16;
constexpr std::uint8_t kMarkerMark = 0x55;
constexpr std::uint8_t kMarkerKind = 0x01;
constexpr std::uint32_t kMarkerWord = 5;

// The part and page a request names; nullopt when they make no sense.
std::optional<std::pair<int, int>> PartAndPage(const QByteArray& payload, int partAt, int pageAt) {
    if (payload.size() <= pageAt + 1)
        return std::nullopt;
    const int part = static_cast<std::uint8_t>(payload[partAt]);
    const int page = GetBe16(payload, pageAt);
    if (part > kLastPart || page >= kSimFirmwarePages)
        return std::nullopt;
    return std::pair{part, page};
}

// A dead memory chip: past the set number of page commands nothing happens.
bool PageCommandsStopped(Simulator& sim) {
    const int answered = sim.Failures().pageCommandsAnswered;
    return answered >= 0 &&
           sim.ReceivedCount(cmd::kFirmwareWrite) + sim.ReceivedCount(cmd::kFirmwareRead) >
               answered;
}

// Write: part, last-part flag, page high, page low, the part's bytes.
void HandlePageWrite(Simulator& sim, const Frame& request) {
    const auto where = PartAndPage(request.payload, 0, 2);
    if (!where)
        return sim.Ignore(request);
    const auto [part, page] = *where;
    const PagePart& p = kPageParts[static_cast<std::size_t>(part)];
    const bool last = request.payload[1] != 0;
    if (request.payload.size() != 4 + p.size || last != (part == kLastPart))
        return sim.Ignore(request);
    if (PageCommandsStopped(sim))
        return;
    SimFirmware& memory = sim.State().firmware;
    SimPage stored = memory.Page(page);
    for (int i = 0; i < p.size; ++i)
        stored[static_cast<std::size_t>(p.first + i)] =
            static_cast<std::uint8_t>(request.payload[4 + i]);
    if (part == 0 && sim.Failures().corruptPages.count(page))
        stored[0] ^= 0x01;
    memory.pages[page] = stored;
    sim.Reply(cmd::kFirmwareWrite,
              QByteArray(1, static_cast<char>(sim.Echo(request, EchoField::Number,
                                                       static_cast<std::uint8_t>(part)))));
}

// Read: part, page high, page low; the reply is the part's bytes.
void HandlePageRead(Simulator& sim, const Frame& request) {
    const auto where = PartAndPage(request.payload, 0, 1);
    if (!where || request.payload.size() != 3)
        return sim.Ignore(request);
    if (PageCommandsStopped(sim))
        return;
    const auto [part, page] = *where;
    const PagePart& p = kPageParts[static_cast<std::size_t>(part)];
    const SimPage stored = sim.State().firmware.Page(page);
    sim.Reply(cmd::kFirmwareRead,
              QByteArray(reinterpret_cast<const char*>(stored.data()) + p.first, p.size));
}

// Start: the loader looks at the memory; no reply.
void HandleStart(Simulator& sim, const Frame&) {
    SimFirmware& memory = sim.State().firmware;
    ++memory.starts;
    QByteArray body;
    memory.result = CheckFirmwareMemory(memory, &body);
    if (memory.result == SimUpdateResult::Accepted)
        memory.installed = body;
}

} // namespace

SimPage SimFirmware::Page(int page) const {
    const auto it = pages.find(page);
    if (it != pages.end())
        return it->second;
    SimPage erased;
    erased.fill(0xFF);
    return erased;
}

SimUpdateResult CheckFirmwareMemory(const SimFirmware& memory, QByteArray* body) {
    const SimPage marker = memory.Page(0);
    if (marker[0] != kMarkerMark || marker[1] != kMarkerKind ||
        GetLe32(marker.data() + 2) != kMarkerWord || marker[10] != 0 || marker[11] != 0 ||
        marker[13] != 0 || marker[14] != 0 ||
        TransferChecksum(marker.data(), kMarkerSize - 1) != marker[kMarkerSize - 1])
        return SimUpdateResult::BadMarker;
    const qsizetype length = qsizetype(GetLe32(marker.data() + 6)) - kSimFirmwarePageData;
    const qsizetype capacity = qsizetype(kSimFirmwarePages - 1) * kSimFirmwarePageData;
    if (length < 2 || length > capacity ||
        marker[12] != static_cast<std::uint8_t>((length / kSimFirmwarePageData) & 0xFF))
        return SimUpdateResult::BadMarker;
    QByteArray bytes;
    const int pages = static_cast<int>((length + kSimFirmwarePageData - 1) / kSimFirmwarePageData);
    for (int page = 1; page <= pages; ++page) {
        const SimPage stored = memory.Page(page);
        bytes.append(reinterpret_cast<const char*>(stored.data()), kSimFirmwarePageData);
    }
    bytes.truncate(length);
    const std::uint16_t crc = Crc16Modbus(QByteArrayView(bytes).first(length - 2));
    const std::uint16_t stored = GetLe16(bytes, length - 2);
    if (crc != stored)
        return SimUpdateResult::BadCrc;
    if (body)
        *body = bytes;
    return SimUpdateResult::Accepted;
}

void RegisterFirmwareHandlers(Simulator& sim) {
    sim.Register(cmd::kFirmwareWrite, HandlePageWrite);
    sim.Register(cmd::kFirmwareRead, HandlePageRead);
    sim.Register(cmd::kFirmwareStart, HandleStart);
}

} // namespace kavel
