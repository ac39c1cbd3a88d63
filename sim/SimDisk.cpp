#include "SimDisk.h"

#include <algorithm>

namespace kavel {

namespace {

bool ValidName(const QByteArray& name) {
    return !name.isEmpty() && name.size() <= kSimMaxNameLength && !name.contains('\0');
}

} // namespace

// Rounds up, so an empty file takes 0 sectors and a file of kSimSectorSize + 1 bytes takes 2.
std::int32_t SimDisk::SectorsFor(qsizetype bytes) {
    return static_cast<std::int32_t>((bytes + kSimSectorSize - 1) / kSimSectorSize);
}

const SimFile* SimDisk::Find(const QByteArray& name) const {
    const auto it = std::find_if(files_.begin(), files_.end(),
                                 [&](const SimFile& f) { return f.name == name; });
    return it == files_.end() ? nullptr : &*it;
}

SimFile* SimDisk::FindMutable(const QByteArray& name) {
    return const_cast<SimFile*>(std::as_const(*this).Find(name));
}

std::int32_t SimDisk::FreeSectors() const {
    std::int32_t used = 0;
    for (const SimFile& f : files_)
        used += SectorsFor(f.data.size());
    return total_ - used;
}

// The sectors the old contents of the same name hold count as free here, so replacing a file is
// checked against its net change. Put never touches the open file or the listing.
bool SimDisk::Put(const QByteArray& name, const QByteArray& data) {
    if (!ValidName(name))
        return false;
    const SimFile* old = Find(name);
    const std::int32_t freed = old ? SectorsFor(old->data.size()) : 0;
    if (SectorsFor(data.size()) > FreeSectors() + freed)
        return false;
    if (SimFile* f = FindMutable(name))
        f->data = data;
    else
        files_.push_back(SimFile{name, data});
    return true;
}

std::uint8_t SimDisk::Format() {
    files_.clear();
    open_.reset();
    listing_.reset();
    return simfs::kOk;
}

std::uint8_t SimDisk::Open(std::uint8_t mode, const QByteArray& name) {
    if (mode != kSimOpenRead && mode != kSimOpenWrite)
        return simfs::kBadRequest;
    if (!ValidName(name))
        return simfs::kBadName;
    // A failed open returns before the reset below, so the file already open stays open.
    if (mode == kSimOpenRead && !Find(name))
        return simfs::kNotFound;
    // One file at a time: opening another closes the one before, keeping what
    // was written to it. A configurator that gave up on a transfer without
    // closing must still be able to start the next one.
    open_.reset();
    if (mode == kSimOpenWrite) {
        if (SimFile* f = FindMutable(name))
            f->data.clear();
        else
            files_.push_back(SimFile{name, {}});
    }
    open_ = OpenFile{name, mode == kSimOpenWrite, 0};
    return simfs::kOk;
}

void SimDisk::Restart() {
    open_.reset();
    listing_.reset();
}

std::uint8_t SimDisk::Close() {
    if (!open_)
        return simfs::kNoFileOpen;
    open_.reset();
    return simfs::kOk;
}

// Reads up to maxBytes from the position and moves it on. For example, a 10-byte file at position
// 8 with maxBytes 4 gives 2 bytes and position 10. At the end it gives no bytes with kOk.
std::uint8_t SimDisk::Read(int maxBytes, QByteArray* out) {
    out->clear();
    if (!open_ || open_->writing)
        return simfs::kNoFileOpen;
    const SimFile* f = Find(open_->name);
    if (!f)
        return simfs::kNoFileOpen;
    *out = f->data.mid(open_->position, maxBytes);
    open_->position += static_cast<int>(out->size());
    return simfs::kOk;
}

std::uint8_t SimDisk::Write(const QByteArray& data) {
    if (!open_ || !open_->writing)
        return simfs::kNoFileOpen;
    SimFile* f = FindMutable(open_->name);
    if (!f)
        return simfs::kNoFileOpen;
    // Only new sectors count: an append that still fits in the file's last partly used sector
    // needs none, even on a full disk.
    const std::int32_t more = SectorsFor(f->data.size() + data.size()) - SectorsFor(f->data.size());
    if (more > FreeSectors())
        return simfs::kDiskFull;
    f->data.append(data);
    open_->position += static_cast<int>(data.size());
    return simfs::kOk;
}

std::uint8_t SimDisk::OpenDirectory() {
    listing_ = 0;
    return simfs::kOk;
}

// Without OpenDirectory this gives kNoDirectory. Past the last file it gives an empty name with
// kOk.
std::uint8_t SimDisk::NextEntry(QByteArray* name) {
    name->clear();
    if (!listing_)
        return simfs::kNoDirectory;
    if (*listing_ < files_.size())
        *name = files_[(*listing_)++].name;
    return simfs::kOk;
}

std::uint8_t SimDisk::Delete(const QByteArray& name) {
    const auto it = std::find_if(files_.begin(), files_.end(),
                                 [&](const SimFile& f) { return f.name == name; });
    if (it == files_.end())
        return simfs::kNotFound;
    // Deleting the open file closes it; a listing in progress skips nothing
    // that is still there.
    if (open_ && open_->name == name)
        open_.reset();
    const std::size_t index = static_cast<std::size_t>(it - files_.begin());
    // If the listing's next index is 3 and the file at index 1 goes, the later files shift down by
    // one, so the index becomes 2 and the file that was at 3 is still listed.
    if (listing_ && *listing_ > index)
        --*listing_;
    files_.erase(it);
    return simfs::kOk;
}

std::uint8_t SimDisk::Size(const QByteArray& name, std::uint32_t* size) const {
    *size = 0;
    const SimFile* f = Find(name);
    if (!f)
        return simfs::kNotFound;
    *size = static_cast<std::uint32_t>(f->data.size());
    return simfs::kOk;
}

std::optional<QByteArray> SimDisk::OpenName() const {
    if (!open_)
        return std::nullopt;
    return open_->name;
}

} // namespace kavel
