// File-system commands: format, open, close, read and write a block, disk
// information, directory listing, delete and file information, over the
// simulator's disk. Every reply starts with a status byte; a failing reply
// keeps the length of a good one, its fields zero.
#include "SimHandlers.h"
#include "Simulator.h"

#include "common/ByteOrder.h"
#include "link/CommandCodes.h"

#include <algorithm>

namespace kavel {

namespace {

// The most data bytes a read reply carries: status and count come first.
constexpr int kMaxReadBlock = 253;

QByteArray StatusOnly(std::uint8_t status) {
    return QByteArray(1, static_cast<char>(status));
}

// The reply of a failed command: the status, and zeros where a good reply
// carries its fields.
QByteArray Failed(std::uint8_t status, int fieldBytes) {
    return StatusOnly(status) + QByteArray(fieldBytes, '\0');
}

std::uint8_t Byte(const QByteArray& payload, int index) {
    return static_cast<std::uint8_t>(payload[index]);
}

// A command with an empty request, its work, and a one-byte status reply.
template <typename Work>
void StatusCommand(Simulator& sim, const Frame& request, bool wellFormed, Work work) {
    std::uint8_t status = sim.ForcedStatus(request);
    if (status == 0)
        status = wellFormed ? work() : simfs::kBadRequest;
    sim.Reply(request.command, StatusOnly(status));
}

void HandleFormat(Simulator& sim, const Frame& request) {
    StatusCommand(sim, request, request.payload.isEmpty(),
                  [&] { return sim.State().disk.Format(); });
}

// Mode, name length L, L name bytes.
void HandleOpen(Simulator& sim, const Frame& request) {
    const QByteArray& p = request.payload;
    const bool wellFormed = p.size() >= 2 && p.size() == 2 + Byte(p, 1);
    StatusCommand(sim, request, wellFormed,
                  [&] { return sim.State().disk.Open(Byte(p, 0), p.mid(2)); });
}

void HandleClose(Simulator& sim, const Frame& request) {
    StatusCommand(sim, request, request.payload.isEmpty(),
                  [&] { return sim.State().disk.Close(); });
}

// One byte 0; the reply is status, count n and n data bytes (n = 0 at end).
void HandleReadBlock(Simulator& sim, const Frame& request) {
    std::uint8_t status = sim.ForcedStatus(request);
    QByteArray data;
    if (status == 0) {
        if (request.payload != QByteArray(1, '\0'))
            status = simfs::kBadRequest;
        else
            status = sim.State().disk.Read(std::clamp(sim.State().readBlockSize, 1, kMaxReadBlock),
                                           &data);
    }
    if (status != 0)
        return sim.Reply(request.command, Failed(status, 1));
    sim.Reply(request.command,
              StatusOnly(status) + QByteArray(1, static_cast<char>(data.size())) + data);
}

// Count n, n data bytes and one more byte, which carries nothing.
void HandleWriteBlock(Simulator& sim, const Frame& request) {
    const QByteArray& p = request.payload;
    const bool wellFormed = !p.isEmpty() && p.size() == 2 + Byte(p, 0);
    StatusCommand(sim, request, wellFormed,
                  [&] { return sim.State().disk.Write(p.mid(1, Byte(p, 0))); });
}

// Status, total sectors and free sectors, big-endian.
void HandleInfo(Simulator& sim, const Frame& request) {
    std::uint8_t status = sim.ForcedStatus(request);
    if (status == 0 && !request.payload.isEmpty())
        status = simfs::kBadRequest;
    if (status != 0)
        return sim.Reply(request.command, Failed(status, 8));
    const SimDisk& disk = sim.State().disk;
    QByteArray reply = StatusOnly(simfs::kOk);
    AppendBe32(reply, static_cast<std::uint32_t>(disk.TotalSectors()));
    AppendBe32(reply, static_cast<std::uint32_t>(disk.FreeSectors()));
    sim.Reply(request.command, reply);
}

void HandleOpenDirectory(Simulator& sim, const Frame& request) {
    StatusCommand(sim, request, request.payload.isEmpty(),
                  [&] { return sim.State().disk.OpenDirectory(); });
}

// Status, N and the name with its closing zero byte, N counting both; past
// the last file an empty name (N = 1, byte 2 zero) ends the listing.
void HandleNextEntry(Simulator& sim, const Frame& request) {
    std::uint8_t status = sim.ForcedStatus(request);
    QByteArray name;
    if (status == 0)
        status = request.payload.isEmpty() ? sim.State().disk.NextEntry(&name) : simfs::kBadRequest;
    if (status != 0)
        return sim.Reply(request.command, Failed(status, 2));
    name.append('\0');
    sim.Reply(request.command,
              StatusOnly(status) + QByteArray(1, static_cast<char>(name.size())) + name);
}

// Name length L, L name bytes and a zero byte.
void HandleDelete(Simulator& sim, const Frame& request) {
    const QByteArray& p = request.payload;
    const bool wellFormed = !p.isEmpty() && p.size() == 2 + Byte(p, 0) && p.back() == '\0';
    StatusCommand(sim, request, wellFormed,
                  [&] { return sim.State().disk.Delete(p.mid(1, Byte(p, 0))); });
}

// Name length L and L name bytes; the reply is status and size, big-endian.
void HandleFileInfo(Simulator& sim, const Frame& request) {
    const QByteArray& p = request.payload;
    std::uint8_t status = sim.ForcedStatus(request);
    std::uint32_t size = 0;
    if (status == 0) {
        const bool wellFormed = !p.isEmpty() && p.size() == 1 + Byte(p, 0);
        status = wellFormed ? sim.State().disk.Size(p.mid(1), &size) : simfs::kBadRequest;
    }
    if (status != 0)
        return sim.Reply(request.command, Failed(status, 4));
    QByteArray reply = StatusOnly(status);
    AppendBe32(reply, size);
    sim.Reply(request.command, reply);
}

} // namespace

void RegisterFileHandlers(Simulator& sim) {
    sim.Register(cmd::kCreateFileSystem, HandleFormat);
    sim.Register(cmd::kOpenFile, HandleOpen);
    sim.Register(cmd::kCloseFile, HandleClose);
    sim.Register(cmd::kReadFileBlock, HandleReadBlock);
    sim.Register(cmd::kWriteFileBlock, HandleWriteBlock);
    sim.Register(cmd::kFileSystemInfo, HandleInfo);
    sim.Register(cmd::kOpenDirectory, HandleOpenDirectory);
    sim.Register(cmd::kReadDirectoryEntry, HandleNextEntry);
    sim.Register(cmd::kDeleteFile, HandleDelete);
    sim.Register(cmd::kFileInfo, HandleFileInfo);
}

} // namespace kavel
