#pragma once
// The controller's disk: named files of bytes on a disk counted in 512-byte
// sectors, one file open at a time, and a directory listing cursor. Pure
// state and rules; the frames of the file-system commands are in SimFiles.cpp.

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace kavel {

// Status bytes of the file-system replies. 0 is success; the others are this
// simulator's own codes, each one a reason a test can tell apart.
namespace simfs {
inline constexpr std::uint8_t kOk = 0;
inline constexpr std::uint8_t kNoFileOpen = 1; // read, write or close without a fitting open file
inline constexpr std::uint8_t kNotFound = 2;   // open for reading, delete or info of a missing file
inline constexpr std::uint8_t kDiskFull = 3;   // a write that needs more sectors than are free
inline constexpr std::uint8_t kBadName = 4;    // empty, too long, or holding a zero byte
inline constexpr std::uint8_t kBadRequest = 5; // payload of the wrong length, or an unknown mode
inline constexpr std::uint8_t kNoDirectory = 6; // next entry before the directory was opened
} // namespace simfs

inline constexpr int kSimSectorSize = 512;
// A directory entry travels as status, length, name and a zero byte in one
// 255-byte payload, so a longer name could never be listed.
inline constexpr int kSimMaxNameLength = 252;
// The open modes of the open command.
inline constexpr std::uint8_t kSimOpenRead = 1;
inline constexpr std::uint8_t kSimOpenWrite = 11; // create, replacing a file of the name

struct SimFile {
    QByteArray name; // single-byte characters as they came, letter case kept
    QByteArray data;
    bool operator==(const SimFile&) const = default;
};

class SimDisk {
public:
    explicit SimDisk(std::int32_t totalSectors = 4096) : total_(totalSectors) {}

    // Files in directory order: the order they were first created in; a file
    // written again keeps its place.
    const std::vector<SimFile>& Files() const { return files_; }
    const SimFile* Find(const QByteArray& name) const;
    // Puts a file on the disk as if it had been uploaded (for test set-up and
    // the demo); replaces one of the same name. False when it does not fit.
    bool Put(const QByteArray& name, const QByteArray& data);

    std::int32_t TotalSectors() const { return total_; }
    std::int32_t FreeSectors() const;
    // A new size; files stay, so free may go below zero until some are deleted.
    void SetTotalSectors(std::int32_t sectors) { total_ = sectors; }

    // The commands, each returning its status byte.
    std::uint8_t Format();
    std::uint8_t Open(std::uint8_t mode, const QByteArray& name);
    std::uint8_t Close();
    // Up to maxBytes from the read position of a file open for reading;
    // empty at end of file.
    std::uint8_t Read(int maxBytes, QByteArray* out);
    std::uint8_t Write(const QByteArray& data);
    std::uint8_t OpenDirectory();
    // The next name, or an empty name once the listing is through.
    std::uint8_t NextEntry(QByteArray* name);
    std::uint8_t Delete(const QByteArray& name);
    std::uint8_t Size(const QByteArray& name, std::uint32_t* size) const;

    // The controller came back up: the open file and the directory listing
    // are forgotten, the files keep what was written to them.
    void Restart();

    // The open file, if any (for tests).
    std::optional<QByteArray> OpenName() const;
    bool OpenForWriting() const { return open_ && open_->writing; }

private:
    struct OpenFile {
        QByteArray name;
        bool writing = false;
        int position = 0;
    };
    static std::int32_t SectorsFor(qsizetype bytes);
    SimFile* FindMutable(const QByteArray& name);

    std::int32_t total_;
    std::vector<SimFile> files_;
    std::optional<OpenFile> open_;
    std::optional<std::size_t> listing_; // next directory index; empty until opened
};

} // namespace kavel
