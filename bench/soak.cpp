// Runs the device operations many times against the simulator on a poor
// line, a pulled cable and a controller that restarts, and prints, per
// operation and fault, how each run ended: completed and verified against
// what the controller (or the local file) holds, failed with one of the
// operation's own messages, failed with some other message, a false success
// (the operation said done but the controller holds something else), a
// silent failure, a hang (the watchdog had to stop it) or a crash (each run
// is a child process of its own). Time runs on the line's own terms: every
// empty receive counts its whole wait, every pause its length, and the
// controller's clock is that same clock, so the figures do not depend on
// this machine's speed.
//
//   soak [runs] [firmware KiB] [WORD...]
//       defaults 100 runs, 16 KiB, a fifth as many updates as other runs;
//       with words, only the operations whose name holds one ("upload")
//
//   SOAK_VERBOSE=1      names each run that did not verify
//   SOAK_TRACE=N        prints the frames of run N of each operation at 1e-4

#include "files/AudioTransfer.h"
#include "files/DeviceFiles.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareJournal.h"
#include "firmware/FirmwareUpdate.h"
#include "keys/FobOperations.h"
#include "link/Connection.h"
#include "monitor/Clock.h"
#include "project/Project.h"
#include "project/Transfer.h"
#include "sim/DemoFramePort.h"
#include "sim/LineTime.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace kavel;

bool trace = false;

class TimedPort final : public LineTimedPort {
public:
    using LineTimedPort::LineTimedPort;
    bool Send(const Frame& frame) override {
        if (trace)
            std::fprintf(stderr, "  %8lld ms  send %d (%lld bytes)\n", time_.ms, frame.command,
                         static_cast<long long>(frame.payload.size()));
        return LineTimedPort::Send(frame);
    }
    bool SendDelimiter() override {
        if (trace)
            std::fprintf(stderr, "  %8lld ms  send delimiter\n", time_.ms);
        return LineTimedPort::SendDelimiter();
    }
    std::optional<Frame> Receive(int waitMs) override {
        const int drops = DropCount();
        std::optional<Frame> frame = LineTimedPort::Receive(waitMs);
        if (trace && (frame || DropCount() != drops))
            std::fprintf(stderr, "  %8lld ms  receive %s, %d dropped\n", time_.ms,
                         frame ? qPrintable(QString::number(frame->command)) : "nothing",
                         DropCount() - drops);
        return frame;
    }
};

// Answers yes, keeps every message, and stops a run that polls far past any
// limit (a hang).
struct SoakHost final : Host {
    QStringList messages;
    int asks = 0;
    bool stopped = false;
    void AddLogLine(const QString&) override {}
    void ShowMessage(const QString& text) override { messages.append(text); }
    // Failures some operations only log (a format that failed) count too.
    void Warn(const QString& text) override { messages.append(text); }
    bool AskYesNo(const QString&) override { return true; }
    bool CancelRequested() override {
        stopped = stopped || ++asks > 4000000;
        return stopped;
    }
};

enum class Op {
    Read,
    Write,
    Firmware,
    Upload,
    Download,
    ListFiles,
    Delete,
    Format,
    Clock,
    FobLearn,
    FobErase
};
constexpr Op kOps[] = {Op::Read,     Op::Write,     Op::Firmware, Op::Upload,
                       Op::Download, Op::ListFiles, Op::Delete,   Op::Format,
                       Op::Clock,    Op::FobLearn,  Op::FobErase};
const char* Name(Op op) {
    switch (op) {
    case Op::Read:
        return "project read";
    case Op::Write:
        return "project write";
    case Op::Firmware:
        return "firmware update";
    case Op::Upload:
        return "voice file upload";
    case Op::Download:
        return "voice file download";
    case Op::ListFiles:
        return "file list";
    case Op::Delete:
        return "file delete";
    case Op::Format:
        return "disk format";
    case Op::Clock:
        return "clock set";
    case Op::FobLearn:
        return "fob learn";
    case Op::FobErase:
        return "fob erase";
    }
    return "?";
}

struct Fault {
    const char* name;
    double ber = 0;
    bool resend = true;
    bool pull = false;    // the cable is pulled after some frames
    bool restart = false; // the controller restarts after some frames
    // Firmware only: the cable is pulled somewhere in the update, plugged
    // back, and the update resumed from its journal.
    bool resume = false;
};
const Fault kFaults[] = {
    {"bit errors 10⁻⁵", 1e-5, true},
    {"bit errors 10⁻⁵", 1e-5, false},
    {"bit errors 10⁻⁴", 1e-4, true},
    {"bit errors 10⁻⁴", 1e-4, false},
    {"cable pulled", 0, true, true},
    {"controller restarts, 2 s", 0, true, false, true},
    {"cable pulled mid-update, resumed", 0, true, true, false, true},
};

enum class End {
    Verified,
    Failed,       // with one of the operation's own messages
    OtherMessage, // failed, but said something else
    OneWayLost,   // what the controller does not answer (the firmware's start
                  // command, the clock) was damaged on the line
    FalseSuccess,
    SilentFailure,
    Hang,
    Crash,
};

struct Outcome {
    End end = End::Crash;
    long long ms = 0;
    int resends = 0;
    char message[200] = {};
};

// What an operation may say when it fails.
bool OwnMessage(Op op, const QString& text) {
    auto is = [&](const char* m) { return text == QString::fromUtf8(m); };
    if (is(kMsgPortLost) || is(kMsgDeviceNotFound) || is(kMsgNotIdentified))
        return true;
    switch (op) {
    case Op::Read:
        return text == kMsgReadBlockFailed;
    case Op::Write:
        return text == kMsgWriteBlockFailed;
    case Op::Firmware:
        return text.startsWith(QString::fromUtf8(kMsgPageWriteNoReply).section('%', 0, 0)) ||
               text.startsWith(QString::fromUtf8(kMsgPageReadNoReply).section('%', 0, 0)) ||
               text.startsWith(QString::fromUtf8(kMsgPageMismatch).section('%', 0, 0));
    case Op::Clock:
        return false;
    case Op::FobLearn:
        return text == kMsgFobLearnFailed || text == kMsgFobNotPressed;
    case Op::FobErase:
        return text == kMsgFobEraseFailed;
    case Op::Format:
        if (text.startsWith(QString::fromUtf8(kLogFormatFailed)))
            return true;
        [[fallthrough]];
    case Op::Upload:
    case Op::Download:
    case Op::ListFiles:
    case Op::Delete:
        // The file messages carry the controller's status code after them.
        for (const char* m :
             {kMsgCreateFileError, kMsgWriteFileError, kMsgReadFileError, kMsgCloseFileError,
              kMsgDeleteFileError, kMsgGetFileInfoError, kMsgFileSystemError})
            if (text.startsWith(QString::fromUtf8(m)))
                return true;
        return false;
    }
    return false;
}

QByteArray Pattern(int size, int salt) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + salt) ^ (i >> 7));
    return bytes;
}

const QByteArray kDeviceFile = "SOAK.WAV";

// A demo controller on its own line, holding a voice file to download, the
// default project to write to it, and a link to it on the line's clock.
struct Rig {
    LineTime time;
    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    ConfigImage image{};
    VoiceTableBlock voice{};
    DeviceSettings settings;
    Connection link{[this](const QString&) { return std::make_unique<TimedPort>(sim, time); },
                    time};
    SoakHost host;

    Rig() {
        sim->SetClock(time);
        LoadDemoState(sim->State());
        sim->State().disk.Put(kDeviceFile, Pattern(6000, 7));
        sim->State().live.fobs = {true, false, true};
        NewProject(image, voice, settings);
    }
};

// What the controller holds after the default project was written over a
// clean line: the reference a written project is checked against.
SimState CleanlyWritten() {
    Rig rig;
    rig.link.Connect(QStringLiteral("demo"), rig.host);
    DeviceOperation operation(rig.link, rig.host);
    if (!WriteProjectToDevice(operation.GetExchange(), rig.host, rig.image, rig.voice)) {
        std::fprintf(stderr, "soak: the clean write failed\n");
        std::exit(1);
    }
    return rig.sim->State();
}

struct Job {
    Op op;
    Fault fault;
    int seed;
    QByteArray firmware;
    QString uploadPath;   // a local file to upload
    QString downloadPath; // where a download goes (absent before the run)
    const SimState* written;
};

Outcome RunOnce(const Job& job) {
    Rig rig;
    Simulator* const sim = rig.sim.get();
    SoakHost& host = rig.host;
    Connection& link = rig.link;
    link.GetExchange().SetResend(job.fault.resend);
    SimFailures& failures = sim->Failures();
    failures.bitErrorRate = job.fault.ber;
    failures.lineSeed = static_cast<std::uint64_t>(job.seed) * 7919 + 17;
    // Somewhere in the first sixty frames: in the connect, or in the
    // operation; for a resumed update, anywhere in its pages.
    const int pages = FirmwareBodyPages(FirmwareBody(job.firmware).size());
    const int frames =
        job.fault.resume ? 4 + (job.seed * 37) % (6 * pages) : 1 + (job.seed * 37) % 60;
    if (job.fault.pull)
        failures.pullCableAfterFrames = frames;
    if (job.fault.restart)
        failures.restartAfterFrames = frames;
    const char* traceRun = std::getenv("SOAK_TRACE");
    trace = traceRun && job.fault.ber > 5e-5 && job.fault.resend && std::atoi(traceRun) == job.seed;
    if (trace)
        std::fprintf(stderr, "%s, %s, run %d:\n", Name(job.op), job.fault.name, job.seed);

    Outcome out;
    bool done = false;
    bool holds = false; // what the run left is what it should be
    if (job.fault.resume) {
        QTemporaryDir state;
        const FirmwareJournal journal(state.filePath(QStringLiteral("journal.json")));
        if (link.Connect(QStringLiteral("demo"), host)) {
            const FirmwareJob fw{QStringLiteral("/soak/firmware.bin"), FirmwareBody(job.firmware),
                                 link.State().serial};
            {
                DeviceOperation operation(link, host);
                done = UpdateFirmware(operation.GetExchange(), host, fw, journal);
            }
            // Pulled: the port went, the update stopped with its message.
            if (!done && !host.messages.isEmpty())
                host.messages.clear();
            // Cut before the journal was written: the installer starts the
            // update again, as nothing is offered.
            if (!done && link.Connect(QStringLiteral("demo"), host)) {
                DeviceOperation operation(link, host);
                done = journal.Load().entry
                           ? ResumeFirmware(operation.GetExchange(), host, fw, journal)
                           : UpdateFirmware(operation.GetExchange(), host, fw, journal);
            }
            holds = sim->State().firmware.result == SimUpdateResult::Accepted;
        }
    } else if (link.Connect(QStringLiteral("demo"), host)) {
        DeviceOperation operation(link, host);
        Exchange& ex = operation.GetExchange();
        switch (job.op) {
        case Op::Read: {
            ConfigImage got{};
            VoiceTableBlock gotVoice{};
            done = ReadProjectFromDevice(ex, host, got, gotVoice);
            holds = got == sim->State().image && gotVoice == sim->State().voice;
            break;
        }
        case Op::Write:
            done = WriteProjectToDevice(ex, host, rig.image, rig.voice);
            holds = sim->State().image == job.written->image &&
                    sim->State().voice == job.written->voice;
            break;
        case Op::Firmware:
            done = SendFirmware(ex, host, FirmwareBody(job.firmware));
            if (done && sim->State().firmware.starts == 0) {
                out.end = End::OneWayLost;
                out.ms = rig.time.ms;
                return out;
            }
            holds = sim->State().firmware.result == SimUpdateResult::Accepted;
            break;
        case Op::Upload: {
            DeviceFileList list;
            done = UploadAudio(ex, host, job.uploadPath, list);
            QFile local(job.uploadPath);
            const SimFile* file =
                sim->State().disk.Find(DeviceNameForUpload(job.uploadPath).toLatin1());
            holds = local.open(QIODevice::ReadOnly) && file && file->data == local.readAll();
            break;
        }
        case Op::Download: {
            DeviceFileList list;
            done =
                DownloadAudio(ex, host, QString::fromLatin1(kDeviceFile), job.downloadPath, list);
            QFile local(job.downloadPath);
            holds = local.open(QIODevice::ReadOnly) &&
                    local.readAll() == sim->State().disk.Find(kDeviceFile)->data;
            break;
        }
        case Op::ListFiles: {
            DeviceFileList list;
            done = RefreshDeviceFiles(ex, host, list);
            QStringList names;
            for (const SimFile& file : sim->State().disk.Files())
                names.append(QString::fromLatin1(file.name));
            holds = list.names == names;
            break;
        }
        case Op::Delete: {
            DeviceFileList list;
            done = DeleteAudio(ex, host, QString::fromLatin1(kDeviceFile), list);
            holds = !sim->State().disk.Find(kDeviceFile) &&
                    !list.names.contains(QString::fromLatin1(kDeviceFile));
            break;
        }
        case Op::Format: {
            DeviceFileList list;
            done = FormatDisk(ex, host, list);
            holds = sim->State().disk.Files().empty() && list.names.isEmpty();
            break;
        }
        case Op::Clock: {
            done = SyncDeviceClock(ex, host, QDateTime(QDate(2026, 12, 13), QTime(10, 20)));
            const SimDateTime clock = sim->DeviceClock();
            if (done && (clock.hours != 10 || clock.minutes != 20 || clock.day != 13 ||
                         clock.month != 12 || clock.year != 26)) {
                out.end = End::OneWayLost;
                out.ms = rig.time.ms;
                return out;
            }
            holds = true;
            break;
        }
        case Op::FobLearn: {
            // The controller's fob is pressed three seconds into its window.
            const std::optional<int> slot =
                StartFobLearning(ex, host) ? AwaitLearnedFob(ex, host) : std::nullopt;
            done = slot.has_value();
            holds = slot && *slot >= 1 && *slot <= kSimFobSlots &&
                    sim->State().live.fobs[std::size_t(*slot - 1)];
            break;
        }
        case Op::FobErase: {
            DeviceSettings settings;
            ConfigImage image{};
            done = EraseAllFobs(ex, host, settings, image);
            const auto& fobs = sim->State().live.fobs;
            holds = std::none_of(fobs.begin(), fobs.end(), [](bool f) { return f; });
            break;
        }
        }
    }
    out.ms = rig.time.ms;
    out.resends = link.GetExchange().Resends();
    if (!host.messages.isEmpty())
        std::snprintf(out.message, sizeof out.message, "%s", qPrintable(host.messages.last()));
    if (host.stopped)
        out.end = End::Hang;
    else if (done)
        out.end = holds ? End::Verified : End::FalseSuccess;
    else if (host.messages.isEmpty())
        out.end = End::SilentFailure;
    else if (std::all_of(host.messages.begin(), host.messages.end(),
                         [&](const QString& m) { return OwnMessage(job.op, m); }))
        out.end = End::Failed;
    else
        out.end = End::OtherMessage;
    return out;
}

// Runs the job in a child process, so a crash is counted, not fatal; a run
// that takes more than a minute of this machine's time is a hang.
Outcome RunInChild(const Job& job) {
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("soak: pipe");
        std::exit(1);
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("soak: fork");
        std::exit(1);
    }
    if (pid == 0) {
        close(fds[0]);
        alarm(60);
        const Outcome out = RunOnce(job);
        const ssize_t n = write(fds[1], &out, sizeof out);
        _exit(n == static_cast<ssize_t>(sizeof out) ? 0 : 1);
    }
    close(fds[1]);
    Outcome out;
    const ssize_t n = read(fds[0], &out, sizeof out);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n != static_cast<ssize_t>(sizeof out)) {
        out = Outcome{};
        out.end = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? End::Hang : End::Crash;
    }
    return out;
}

struct Cell {
    int runs = 0;
    int count[int(End::Crash) + 1] = {};
    std::vector<long long> failMs;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int kib = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 190) : 16;
    const bool verbose = std::getenv("SOAK_VERBOSE") != nullptr;
    QTemporaryDir dir;
    const QString uploadPath = dir.filePath(QStringLiteral("UPLOAD.WAV"));
    {
        QFile file(uploadPath);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly) ||
            file.write(Pattern(6000, 3)) != 6000) {
            std::fprintf(stderr, "soak: cannot write %s\n", qPrintable(uploadPath));
            return 1;
        }
    }

    const SimState written = CleanlyWritten();
    std::printf(
        "| operation | fault | re-send | runs | verified | failed, own message | "
        "failed, other message | unanswered command lost | false success | failed silently | "
        "hangs | crashes | median / worst time to fail |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    QStringList only;
    for (int i = 3; i < argc; ++i)
        only.append(QString::fromLocal8Bit(argv[i]));
    for (Op op : kOps) {
        const QString opName = QString::fromUtf8(Name(op));
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&](const QString& word) {
                return opName.contains(word);
            }))
            continue;
        for (const Fault& fault : kFaults) {
            if (fault.resume && op != Op::Firmware)
                continue;
            Cell cell;
            const int n = op == Op::Firmware ? std::max(1, runs / 5) : runs;
            for (int seed = 0; seed < n; ++seed) {
                const QString downloadPath = dir.filePath(QStringLiteral("down-%1.wav").arg(seed));
                const Job job{op,         fault,        seed,    Pattern(kib * 1024, 0),
                              uploadPath, downloadPath, &written};
                const Outcome out = RunInChild(job);
                QFile::remove(downloadPath);
                ++cell.runs;
                ++cell.count[int(out.end)];
                if (out.end == End::Failed || out.end == End::OtherMessage)
                    cell.failMs.push_back(out.ms);
                if (verbose && out.end != End::Verified)
                    std::fprintf(stderr, "%s, %s, re-send %s, run %d: end %d, %s (%d re-sends)\n",
                                 Name(op), fault.name, fault.resend ? "on" : "off", seed,
                                 int(out.end), out.message, out.resends);
            }
            std::sort(cell.failMs.begin(), cell.failMs.end());
            char times[64] = "-";
            if (!cell.failMs.empty())
                std::snprintf(times, sizeof times, "%.1f s / %.1f s",
                              cell.failMs[cell.failMs.size() / 2] / 1000.0,
                              cell.failMs.back() / 1000.0);
            char name[64];
            std::snprintf(name, sizeof name, "%s", Name(op));
            if (op == Op::Firmware)
                std::snprintf(name, sizeof name, "firmware update, %d KiB", kib);
            const auto c = [&](End e) { return cell.count[int(e)]; };
            std::printf(
                "| %s | %s | %s | %d | %d (%.1f %%) | %d | %d | %d | %d | %d | %d | %d | %s |\n",
                name, fault.name, fault.resend ? "on" : "off", cell.runs, c(End::Verified),
                100.0 * c(End::Verified) / cell.runs, c(End::Failed), c(End::OtherMessage),
                c(End::OneWayLost), c(End::FalseSuccess), c(End::SilentFailure), c(End::Hang),
                c(End::Crash), times);
            std::fflush(stdout);
        }
    }
    return 0;
}
