// Project transfer commands: the configuration image by sections and items
// (read 7, write 8) and the voice table block by parts (read 12, write 13).
// The last section and the last part carry the transfer checksum, which the
// controller checks against what it stores.
#include "SimHandlers.h"
#include "Simulator.h"

#include "image/Checksums.h"
#include "link/CommandCodes.h"

#include <array>

namespace kavel {

namespace {

struct Section {
    int items;
    int itemSize;
    int first; // image offset of item 0
};

// The image as it travels, indexed by section number. The controller keeps
// its own copy of this table: a configurator whose table slipped writes to
// the wrong place here, and a test sees it.
constexpr std::array<Section, 12> kSections{{
    {1, 2, 0},     // start mark
    {1, 43, 2},    // PIN, passwords, balance request
    {10, 27, 45},  // connections
    {1, 16, 315},  // test messages
    {1, 5, 331},   // power messages
    {1, 140, 336}, // operating modes
    {10, 28, 476}, // touch keys
    {10, 52, 756}, // inputs
    {4, 16, 1276}, // outputs
    {2, 16, 1340}, // relays
    {7, 12, 1372}, // KeeLoq fobs
    {1, 1, 1456},  // transfer checksum
}};
constexpr int kChecksumSection = 11;
constexpr int kImageSummed = 1456;

struct Part {
    int first;
    int size;
};
// Voice parts 1-4; part 4 is the check byte.
constexpr std::array<Part, 4> kParts{{{0, 252}, {252, 210}, {462, 98}, {560, 1}}};
constexpr int kChecksumPart = 4;
constexpr int kVoiceSummed = 560;

// The section and item a request names, when they exist.
const Section* FindItem(const Frame& request) {
    if (request.payload.size() < 2)
        return nullptr;
    const int section = static_cast<std::uint8_t>(request.payload[0]);
    const int item = static_cast<std::uint8_t>(request.payload[1]);
    if (section >= static_cast<int>(kSections.size()) || item >= kSections[section].items)
        return nullptr;
    return &kSections[section];
}

QByteArray Bytes(const std::uint8_t* data, int size) {
    return QByteArray(reinterpret_cast<const char*>(data), size);
}

QByteArray SectionEcho(Simulator& sim, const Frame& request) {
    QByteArray echo(2, '\0');
    echo[0] = static_cast<char>(
        sim.Echo(request, EchoField::Number, static_cast<std::uint8_t>(request.payload[0])));
    echo[1] = static_cast<char>(
        sim.Echo(request, EchoField::Item, static_cast<std::uint8_t>(request.payload[1])));
    return echo;
}

void HandleReadSection(Simulator& sim, const Frame& request) {
    const Section* s = FindItem(request);
    if (!s || request.payload.size() != 2)
        return sim.Ignore(request);
    const int offset = s->first + static_cast<std::uint8_t>(request.payload[1]) * s->itemSize;
    sim.Reply(cmd::kReadSection,
              SectionEcho(sim, request) + Bytes(sim.State().image.data() + offset, s->itemSize));
}

void HandleWriteSection(Simulator& sim, const Frame& request) {
    const Section* s = FindItem(request);
    if (!s || request.payload.size() != 2 + s->itemSize)
        return sim.Ignore(request);
    SimState& state = sim.State();
    const int offset = s->first + static_cast<std::uint8_t>(request.payload[1]) * s->itemSize;
    const std::pair<int, int> item{static_cast<std::uint8_t>(request.payload[0]),
                                   static_cast<std::uint8_t>(request.payload[1])};
    if (sim.Failures().ignoreWrites.count(item))
        return sim.Reply(cmd::kWriteSection, SectionEcho(sim, request));
    for (int i = 0; i < s->itemSize; ++i)
        state.image[offset + i] = static_cast<std::uint8_t>(request.payload[2 + i]);
    if (request.payload[0] == kChecksumSection)
        state.imageChecksumOk =
            TransferChecksum(state.image.data(), kImageSummed) == state.image[kImageChecksumOffset];
    sim.Reply(cmd::kWriteSection, SectionEcho(sim, request));
}

// The part a request names, when it exists (parts are numbered from 1).
const Part* FindPart(const Frame& request) {
    if (request.payload.isEmpty())
        return nullptr;
    const int part = static_cast<std::uint8_t>(request.payload[0]);
    if (part < 1 || part > static_cast<int>(kParts.size()))
        return nullptr;
    return &kParts[part - 1];
}

QByteArray PartEcho(Simulator& sim, const Frame& request) {
    return QByteArray(1,
                      static_cast<char>(sim.Echo(request, EchoField::Number,
                                                 static_cast<std::uint8_t>(request.payload[0]))));
}

void HandleReadVoicePart(Simulator& sim, const Frame& request) {
    const Part* p = FindPart(request);
    if (!p || request.payload.size() != 2 || request.payload[1] != 0)
        return sim.Ignore(request);
    sim.Reply(cmd::kReadVoicePart,
              PartEcho(sim, request) + Bytes(sim.State().voice.data() + p->first, p->size));
}

void HandleWriteVoicePart(Simulator& sim, const Frame& request) {
    const Part* p = FindPart(request);
    if (!p || request.payload.size() != 1 + p->size)
        return sim.Ignore(request);
    SimState& state = sim.State();
    for (int i = 0; i < p->size; ++i)
        state.voice[p->first + i] = static_cast<std::uint8_t>(request.payload[1 + i]);
    if (request.payload[0] == kChecksumPart)
        state.voiceChecksumOk = TransferChecksum(state.voice.data(), kVoiceSummed) ==
                                state.voice[kVoiceCheckByteOffset];
    sim.Reply(cmd::kWriteVoicePart, PartEcho(sim, request));
}

} // namespace

void RegisterProjectHandlers(Simulator& sim) {
    sim.Register(cmd::kReadSection, HandleReadSection);
    sim.Register(cmd::kWriteSection, HandleWriteSection);
    sim.Register(cmd::kReadVoicePart, HandleReadVoicePart);
    sim.Register(cmd::kWriteVoicePart, HandleWriteVoicePart);
}

} // namespace kavel
