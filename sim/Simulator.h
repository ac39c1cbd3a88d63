#pragma once
// The controller's side of the link: takes request frames, answers them from
// its own state, and can misbehave in named ways a test switches on. Each
// command is one handler registered in a table by its code; adding a command
// is adding one handler unit (see SimHandlers.h).

#include "files/VoiceTable.h"
#include "image/ConfigImage.h"
#include "image/KeyCode.h"
#include "link/Frame.h"
#include "sim/SimDateTime.h"
#include "sim/SimDisk.h"
#include "sim/SimPacing.h"

#include <QByteArray>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace kavel {

inline constexpr int kSimInputs = kInputCount;
inline constexpr int kSimFobSlots = 7;
// The largest level or voltage two bytes carry at high x 255 + low.
inline constexpr int kSimMaxReading = 255 * 255 + 255;

// What the controller measures and reports in its status reply, and its fob
// memory. The clock is the Simulator's (it needs time).
struct SimLive {
    // Each input's level, 0 to kSimMaxReading.
    std::array<int, kSimInputs> levels{};
    // Each status reply moves each level by up to this much either way, by a
    // sequence fixed by the seed (same seed, same replies); 0 reports the
    // levels exactly.
    int drift = 0;
    std::uint64_t driftSeed = 1;
    // Raw voltages, volts = raw / 4096 x 19.
    int batteryRaw = 0;
    int mainsRaw = 0;
    std::uint8_t gsmSignal = 0;
    std::uint8_t gsmState = 0;
    std::uint8_t callState = 0;
    std::uint8_t smsState = 0;
    std::uint8_t dialState = 0;

    // Learned fobs: slot n (1-7) is fobs[n - 1].
    std::array<bool, kSimFobSlots> fobs{};
    // How long after a learn request the user presses the fob: zero reports
    // the fob right behind the reply, empty never (the learning runs out).
    std::optional<std::chrono::milliseconds> fobPressAfter = std::chrono::seconds(3);
    // The demo's stand-in for a user at the reader: when no request came for
    // this long, hold a new demo key to the reader, once per quiet spell. The
    // configurator stops polling while it waits for a key; empty: never.
    std::optional<std::chrono::milliseconds> keyWhenQuietFor;
    int demoKeysHeld = 0;
};

// The n-th demo key (from 0): family byte 1, a serial from n, and the
// reader's CRC-8 as byte 7, so each one held is a new key.
KeyCodeBytes DemoKeyCode(int n);

inline constexpr int kSimFirmwarePageSize = 528;
inline constexpr int kSimFirmwarePageData = 512;
// Pages of the firmware memory; a page number beyond is not answered.
inline constexpr int kSimFirmwarePages = 2048;
using SimPage = std::array<std::uint8_t, kSimFirmwarePageSize>;

// What the controller's loader made of the last start command (code 11).
enum class SimUpdateResult {
    None,      // no start command yet
    Accepted,  // the marker held and the body's CRC-16 matched: it installs
    BadMarker, // page 0 holds no valid marker record
    BadCrc,    // the marker held, the body's CRC-16 did not
};

// The firmware memory the page commands (9, 10) write and read, and what the
// loader found on the start command.
struct SimFirmware {
    // Pages written so far; a page never written reads as erased, all 0xFF.
    std::map<int, SimPage> pages;
    SimUpdateResult result = SimUpdateResult::None;
    int starts = 0;
    // The body the loader accepted last (empty until one was).
    QByteArray installed;

    // A page as the controller holds it.
    SimPage Page(int page) const;
};

// What the loader makes of the memory as it is now.
SimUpdateResult CheckFirmwareMemory(const SimFirmware& memory, QByteArray* body = nullptr);

// What the simulated controller stores. A new Simulator is a blank
// controller: zero image and voice table, an empty disk.
struct SimState {
    std::uint16_t serial = 2587;
    // The bytes before the serial in the identification reply.
    std::array<std::uint8_t, 4> identPrefix{1, 2, 3, 4};

    // The configuration image and voice table block as written section by
    // section and part by part; reads answer from them. The transfer
    // checksums that arrive are stored too, at 1456 and at 560.
    ConfigImage image{};
    VoiceTableBlock voice{};
    // Whether the checksum that closed the last image (voice) write matched
    // the stored bytes 0-1455 (0-559); empty until one arrived.
    std::optional<bool> imageChecksumOk;
    std::optional<bool> voiceChecksumOk;

    SimDisk disk;
    // Data bytes per read-block reply; at most 253 fit a reply.
    int readBlockSize = 200;

    SimLive live;
    SimFirmware firmware;
};

// The demo controller's memory: the program's default image and voice table
// as a write of them leaves it (start mark, both checksums), and a disk
// holding some of the default voice files, so the voice grid shows files that
// are there and files that are not. Its readings look alive: levels that
// drift, a charged battery, mains present, a fair signal.
void LoadDemoState(SimState& state);

// Which echoed part of a reply a wrong-echo fault alters.
enum class EchoField {
    Number, // payload byte 0: the section or voice part number, the probe byte
    Item,   // payload byte 1 of a section reply: the item number
    Code,   // the reply's command code
};
// The field a wrong echo of the command alters when none is named: the number
// for the commands that echo one, the code for the others.
EchoField DefaultEchoField(std::uint8_t command);
// Whether the command's reply starts with a status byte (the file-system commands).
bool HasStatusByte(std::uint8_t command);

// The line faults' seed when none is given: runs repeat unless a test asks otherwise.
inline constexpr std::uint64_t kDefaultLineSeed = 0x4b4156454c;

// Named ways to misbehave. All off by default.
struct SimFailures {
    std::set<std::uint8_t> noReplyTo; // commands left unanswered
    bool wrongProbeEcho = false;      // the probe reply carries another byte
    // Replies that carry a wrong echo: the field is one more than it should be
    // (the code is changed to one nobody uses).
    std::map<std::uint8_t, EchoField> wrongEcho;
    // File-system commands that answer this non-zero status and do nothing.
    std::map<std::uint8_t, std::uint8_t> status;
    // Replies sent one payload byte short.
    std::set<std::uint8_t> shortReplyTo;
    // Narrows the per-command faults above (no reply, wrong echo, status,
    // short reply) to the requests it accepts; all requests when empty.
    std::function<bool(const Frame& request)> only;

    // Firmware pages whose writes reach memory with their first byte altered,
    // as a failing memory would keep them; the reply still comes.
    std::set<int> corruptPages;
    // Answer only the first N page commands (9 and 10), then neither write
    // nor answer them (-1: always).
    int pageCommandsAnswered = -1;

    // Configuration writes (section, item) answered as usual whose bytes are
    // not kept: a controller that did not take a value.
    std::set<std::pair<int, int>> ignoreWrites;
    int stopAfterFrames = -1; // answer only the first N frames received (-1: always)
    // The cable is pulled once N more frames have come in (-1: never): the
    // port fails under its handle, nothing goes either way. Opening the port
    // again plugs it back.
    int pullCableAfterFrames = -1;
    int garbleReplies = 0; // corrupt the next N replies on the line (-1: all)
    // Replies to these command codes, this many of them, go out damaged on
    // the line (damage) or not at all (lose); the command is carried out
    // either way, as when the line takes the answer.
    std::map<std::uint8_t, int> damageReplyTo;
    std::map<std::uint8_t, int> loseReplyTo;
    // The reply to the Nth frame received (1: the first; 0: none) goes out
    // only lateReplyBy later on the controller's clock, as from a controller
    // busy for a moment: one that asked again meanwhile gets both answers.
    int lateReplyTo = 0;
    std::chrono::milliseconds lateReplyBy = std::chrono::milliseconds(1500);
    bool lineNoise = false; // stray bytes and a delimiter before each reply

    // A noisy line, both ways: the configurator's bytes before the controller
    // decodes them, the controller's as they go out. Each bit flips with this
    // probability; each byte is lost with the other.
    double bitErrorRate = 0;
    double dropByteRate = 0;
    // Before every Nth frame the controller sends (0: never), this many random
    // bytes, zeros among them, so the frame after a burst is mostly lost.
    int garbageBurstEvery = 0;
    int garbageBurstBytes = 32;
    // The controller restarts after the next N frames (-1: never; it fires
    // once and sets this back to -1): it forgets its open file and answers
    // nothing until restartSilence has passed on its clock. With 0 it
    // restarts as the next frame comes in, leaving that one unanswered.
    int restartAfterFrames = -1;
    std::chrono::milliseconds restartSilence = std::chrono::seconds(2);
    // Seed of every random line fault above: the same seed, the same damage.
    std::uint64_t lineSeed = kDefaultLineSeed;
};

class Simulator;
// A handler answers one request through sim.Reply(); it may also change
// sim.State(). No reply, short replies and a wrong code are applied around
// it; the echoed fields and the status it asks for through Echo() and Status().
using SimHandler = std::function<void(Simulator& sim, const Frame& request)>;

class Simulator {
public:
    Simulator();

    // One request frame from the configurator; replies go to the outbox.
    void Receive(const Frame& request);
    // Oldest reply or unasked frame not yet taken, the frames that fell due
    // on the clock included.
    std::optional<Frame> TakeOutgoing();
    bool HasOutgoing();

    // Time, for what the controller does on its own (its clock, a fob pressed
    // after a learn request, the demo key). The steady clock unless a test
    // puts in its own; put it in before anything else, since times taken on
    // the old clock mean nothing on the new one (pending timers are dropped,
    // the device clock keeps its reading).
    void SetClock(SimClock& clock);
    SimClock& Clock() { return *clock_; }
    // Runs the timers that are due by now; TakeOutgoing and Receive do it too.
    void Advance();
    // When the next timer falls due; empty when none is pending. A port that
    // waits for frames wakes up then.
    std::optional<SimClock::TimePoint> NextDue() const;

    // For handlers: run `action` once the clock reaches `when`. A timer of the
    // same name is replaced.
    void At(SimClock::TimePoint when, const std::string& name,
            std::function<void(Simulator&)> action);
    void Cancel(const std::string& name);
    bool Pending(const std::string& name) const { return timers_.count(name) != 0; }

    // The controller's clock as it reads now, and setting it (its seconds run
    // on from the moment it is set).
    SimDateTime DeviceClock();
    void SetDeviceClock(const SimDateTime& t);

    // Unasked frames a test asks for: a key held to the reader (code byte 0
    // first) and one DTMF data byte.
    void HoldKey(const KeyCodeBytes& code);
    void SendDtmf(std::uint8_t data);
    // The fob learning: the user presses the fob; the lowest free slot takes
    // it and is reported. With every slot taken nothing is reported. False
    // when no learning was waiting for a press.
    bool PressFob();
    // For the learn and erase handlers: learning mode on (a press then comes
    // after state.live.fobPressAfter) or off.
    void StartFobLearning();
    void StopFobLearning();
    bool FobLearning() const { return fobLearning_; }
    // How many status replies were sent (drift follows it).
    long long StatusReplies() const { return statusReplies_; }
    void CountStatusReply() { ++statusReplies_; }

    // For handlers: queue a reply (lead byte 0).
    void Reply(std::uint8_t command, const QByteArray& payload);
    // For handlers: the value to echo as the request's field, made wrong when
    // a wrong-echo fault is on for it.
    std::uint8_t Echo(const Frame& request, EchoField field, std::uint8_t value) const;
    // For handlers of the file-system commands: the status a fault forces, 0
    // when none does (the handler then does its work and answers its own).
    std::uint8_t ForcedStatus(const Frame& request) const;
    // For handlers: a request the controller cannot make sense of (wrong
    // length, unknown section); it goes unanswered and is counted.
    void Ignore(const Frame& request);

    // A frame the controller sends on its own (key read, DTMF, learned fob).
    void SendUnasked(std::uint8_t command, const QByteArray& payload);

    void Register(std::uint8_t command, SimHandler handler);
    bool Handles(std::uint8_t command) const { return handlers_.count(command) != 0; }

    SimState& State() { return state_; }
    const SimState& State() const { return state_; }
    SimFailures& Failures() { return failures_; }
    // Off by default; the demo port and kavel-sim follow it.
    SimPacing& Pacing() { return pacing_; }

    // Counters of what came over the wire.
    int ReceivedCount(std::uint8_t command) const;
    int ReceivedTotal() const { return total_; }
    // Whether the cable is out (see SimFailures::pullCableAfterFrames).
    bool CablePulled();
    // The cable back in: the port can be opened and used again.
    void PlugCableBack();
    // Whether the controller is silent after a restart (see
    // SimFailures::restartAfterFrames), and how often it restarted.
    bool Restarting() const;
    int Restarts() const { return restarts_; }
    // Requests left unanswered because they made no sense (see Ignore).
    int IgnoredCount(std::uint8_t command) const;
    int IgnoredTotal() const { return ignoredTotal_; }
    void ResetCounters();

private:
    bool FaultsApply(const Frame& request) const;
    // The request through its handler and the per-command faults.
    void Answer(const Frame& request);
    bool RestartDue() const;
    void Restart();

    std::map<std::uint8_t, SimHandler> handlers_;
    std::map<std::uint8_t, int> received_;
    std::map<std::uint8_t, int> ignored_;
    int total_ = 0;
    int ignoredTotal_ = 0;
    // Frames counted when the cable pull was armed (-1: not armed).
    int pullBase_ = -1;
    // Frames counted toward an armed restart, and when its silence ends.
    int towardRestart_ = 0;
    std::optional<SimClock::TimePoint> silentUntil_;
    int restarts_ = 0;
    std::deque<Frame> outbox_;
    struct Timer {
        SimClock::TimePoint when;
        std::function<void(Simulator&)> action;
    };
    std::map<std::string, Timer> timers_;
    SimClock* clock_;
    SimDateTime clockBase_;
    SimClock::TimePoint clockSetAt_;
    long long statusReplies_ = 0;
    bool fobLearning_ = false;
    SimState state_;
    SimFailures failures_;
    SimPacing pacing_;
    // The request being handled, so Reply can apply its faults.
    const Frame* current_ = nullptr;
};

} // namespace kavel
