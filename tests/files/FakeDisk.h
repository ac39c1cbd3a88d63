#pragma once
// A scripted port that serves the file-system commands from a small model of
// the controller's disk, so a test can check both what went on the wire and
// what the disk holds afterwards. Any request can be given another reply, and
// the scripted port's own faults (lost requests, a lost port) still apply.

#include "link/LinkFakes.h"

#include "link/CommandCodes.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <map>
#include <utility>
#include <vector>

namespace kavel::test {

inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

inline QByteArray BigEndian(std::uint32_t v) {
    return Bytes({int(v >> 24) & 0xFF, int(v >> 16) & 0xFF, int(v >> 8) & 0xFF, int(v) & 0xFF});
}

class FakeDisk : public ScriptedPort {
public:
    std::vector<std::pair<QByteArray, QByteArray>> files; // in directory order
    std::uint32_t totalSectors = 2048;
    std::uint32_t freeSectors = 1024;
    int readBlock = 100; // data bytes of each read reply
    // Another reply for the n-th request (1 = the first) of a command; the
    // model does not see that request.
    std::map<std::uint8_t, std::map<int, Frame>> replace;
    // The answers to the next n requests of a code come damaged: the
    // request is carried out, its answer dropped by the receiver.
    std::map<std::uint8_t, int> damage;

    FakeDisk() { Open(QStringLiteral("fake"), kBaudRate); }

    void Replace(std::uint8_t command, int nth, QByteArray payload) {
        replace[command][nth] = MakeFrame(command, std::move(payload));
    }
    const QByteArray* File(const QByteArray& name) const {
        for (const auto& f : files)
            if (f.first == name)
                return &f.second;
        return nullptr;
    }
    int Requests(std::uint8_t command) const {
        const auto it = calls_.find(command);
        return it == calls_.end() ? 0 : it->second;
    }
    std::vector<std::uint8_t> Commands() const {
        std::vector<std::uint8_t> c;
        for (const Frame& f : Sent())
            c.push_back(f.command);
        return c;
    }
    std::vector<Frame> SentOf(std::uint8_t command) const {
        std::vector<Frame> out;
        for (const Frame& f : Sent())
            if (f.command == command)
                out.push_back(f);
        return out;
    }
    bool FileOpen() const { return open_; }

    bool Send(const Frame& frame) override {
        const int n = ++calls_[frame.command];
        const bool lostOnTheWay = lose[frame.command] > 0;
        if (sendResult && !lost && !lostOnTheWay) {
            const auto r = replace.find(frame.command);
            Frame reply = r != replace.end() && r->second.count(n)
                              ? r->second[n]
                              : MakeFrame(frame.command, Serve(frame));
            if (int& damaged = damage[frame.command]; damaged > 0) {
                --damaged;
                ++drops;
                script.erase(frame.command); // no earlier answer stands in for it
                return ScriptedPort::Send(frame);
            }
            Answer(frame.command, 1, std::move(reply));
        }
        return ScriptedPort::Send(frame);
    }

private:
    static QByteArray Ok(const QByteArray& rest = {}) { return Bytes({0}) + rest; }
    static QByteArray Fail(int status) { return Bytes({status}); }

    QByteArray Name(const QByteArray& p, int lengthAt) const {
        return p.mid(lengthAt + 1, static_cast<std::uint8_t>(p.at(lengthAt)));
    }
    std::vector<std::pair<QByteArray, QByteArray>>::iterator Find(const QByteArray& name) {
        auto it = files.begin();
        while (it != files.end() && it->first != name)
            ++it;
        return it;
    }

    QByteArray Serve(const Frame& f) {
        const QByteArray& p = f.payload;
        switch (f.command) {
        case cmd::kFileSystemInfo:
            return Ok(BigEndian(totalSectors) + BigEndian(freeSectors));
        case cmd::kOpenDirectory:
            listed_ = 0;
            return Ok();
        case cmd::kReadDirectoryEntry:
            if (listed_ >= files.size())
                return Bytes({0, 0, 0});
            {
                const QByteArray& name = files[listed_++].first;
                return Ok(QByteArray(1, static_cast<char>(name.size() + 1)) + name + '\0');
            }
        case cmd::kCreateFileSystem:
            files.clear();
            return Ok();
        case cmd::kOpenFile: {
            const QByteArray name = Name(p, 1);
            if (p.at(0) == 11) {
                auto it = Find(name);
                if (it == files.end())
                    files.emplace_back(name, QByteArray());
                else
                    it->second.clear();
            } else if (Find(name) == files.end()) {
                return Fail(1);
            }
            open_ = true;
            openName_ = name;
            readAt_ = 0;
            return Ok();
        }
        case cmd::kCloseFile:
            if (!open_)
                return Fail(2);
            open_ = false;
            return Ok();
        case cmd::kReadFileBlock: {
            auto it = Find(openName_);
            if (!open_ || it == files.end())
                return Fail(3);
            const QByteArray data = it->second.mid(readAt_, readBlock);
            readAt_ += data.size();
            return Ok(QByteArray(1, static_cast<char>(data.size())) + data);
        }
        case cmd::kWriteFileBlock: {
            auto it = Find(openName_);
            if (!open_ || it == files.end())
                return Fail(4);
            it->second += p.mid(1, static_cast<std::uint8_t>(p.at(0)));
            return Ok();
        }
        case cmd::kDeleteFile: {
            auto it = Find(Name(p, 0));
            if (it == files.end())
                return Fail(5);
            files.erase(it);
            return Ok();
        }
        case cmd::kFileInfo: {
            auto it = Find(Name(p, 0));
            if (it == files.end())
                return Fail(6);
            return Ok(BigEndian(static_cast<std::uint32_t>(it->second.size())));
        }
        default:
            return Fail(99);
        }
    }

    std::map<std::uint8_t, int> calls_;
    std::size_t listed_ = 0;
    bool open_ = false;
    QByteArray openName_;
    int readAt_ = 0;
};

// Records progress and warnings besides what the recording host keeps.
class FilesHost : public RecordingHost {
public:
    std::vector<std::pair<int, int>> progress;
    QStringList warnings;
    void Progress(int done, int total) override { progress.emplace_back(done, total); }
    void Warn(const QString& text) override { warnings.append(text); }
};

// A disk, a host and an exchange over them, time only counted.
class DiskTest : public ::testing::Test {
protected:
    void SetUp() override { exchange.SetPort(&disk); }
    FakeDisk disk;
    FilesHost host;
    CountingPauser pauser;
    Exchange exchange{pauser};
};

} // namespace kavel::test
