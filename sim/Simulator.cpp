/*
 * Plays the controller's side of the link. Receive runs the timers that are due, counts the
 * request, handles the restart fault, and hands the request to the handler registered for its
 * code. Reply and SendUnasked put frames in an outbox that HasOutgoing and TakeOutgoing drain, and
 * both of those run due timers first. Timers are kept in a map keyed by name, so setting a timer
 * with a name already pending replaces it. While a handler runs, current_ points at its request,
 * so Reply can apply that request's per-command faults.
 */
#include "Simulator.h"

#include "SimHandlers.h"

#include "link/CommandCodes.h"

#include <algorithm>

namespace kavel {

namespace {

// Fixed timer names, so that setting one again replaces the pending timer instead of adding a
// second one.
constexpr char kFobPressTimer[] = "fob press";
constexpr char kQuietKeyTimer[] = "quiet key";

// A code no command uses, for a reply that carries the wrong one.
std::uint8_t WrongCode(std::uint8_t command) {
    // Flips the top bit, so code 3 becomes 131 and 131 becomes 3.
    return static_cast<std::uint8_t>(command ^ 0x80);
}

} // namespace

EchoField DefaultEchoField(std::uint8_t command) {
    switch (command) {
    case cmd::kProbe:
    case cmd::kReadSection:
    case cmd::kWriteSection:
    case cmd::kReadVoicePart:
    case cmd::kWriteVoicePart:
        return EchoField::Number;
    default:
        return EchoField::Code;
    }
}

bool HasStatusByte(std::uint8_t command) {
    switch (command) {
    case cmd::kCreateFileSystem:
    case cmd::kOpenFile:
    case cmd::kCloseFile:
    case cmd::kReadFileBlock:
    case cmd::kWriteFileBlock:
    case cmd::kFileSystemInfo:
    case cmd::kOpenDirectory:
    case cmd::kReadDirectoryEntry:
    case cmd::kDeleteFile:
    case cmd::kFileInfo:
        return true;
    default:
        return false;
    }
}

// clock_ is declared before clockSetAt_, so it is already set when clockSetAt_ reads it.
Simulator::Simulator() : clock_(&SteadySimClock()), clockSetAt_(clock_->Now()) {
    RegisterAllHandlers(*this);
}

void Simulator::SetClock(SimClock& clock) {
    // The device clock has to be read on the old clock before clock_ changes; reading it
    // afterwards would mix time points from two clocks.
    clockBase_ = DeviceClock();
    timers_.clear();
    silentUntil_.reset();
    clock_ = &clock;
    clockSetAt_ = clock_->Now();
}

void Simulator::Advance() {
    const SimClock::TimePoint now = clock_->Now();
    // Earliest first; an action may set new timers, so look again after each.
    for (;;) {
        // Scans all timers linearly. When two timers fall due at the same time, the one whose name
        // sorts first runs first.
        const auto due = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
            return a.second.when < b.second.when;
        });
        if (due == timers_.end() || due->second.when > now)
            return;
        // The action is moved out and its entry erased before it runs, so the action can set a
        // timer under its own name without that timer being erased afterwards.
        const std::function<void(Simulator&)> action = std::move(due->second.action);
        timers_.erase(due);
        action(*this);
    }
}

std::optional<SimClock::TimePoint> Simulator::NextDue() const {
    std::optional<SimClock::TimePoint> next;
    for (const auto& [name, timer] : timers_)
        if (!next || timer.when < *next)
            next = timer.when;
    return next;
}

void Simulator::At(SimClock::TimePoint when, const std::string& name,
                   std::function<void(Simulator&)> action) {
    timers_[name] = Timer{when, std::move(action)};
}

void Simulator::Cancel(const std::string& name) {
    timers_.erase(name);
}

SimDateTime Simulator::DeviceClock() {
    // Whole seconds only. Set at 10.0 s and read at 12.7 s, the device clock is 2 s on; an elapsed
    // time below zero counts as 0.
    const auto elapsed = std::chrono::floor<std::chrono::seconds>(clock_->Now() - clockSetAt_);
    return AddSeconds(clockBase_, std::max<long long>(0, elapsed.count()));
}

void Simulator::SetDeviceClock(const SimDateTime& t) {
    clockBase_ = t;
    clockSetAt_ = clock_->Now();
}

void Simulator::HoldKey(const KeyCodeBytes& code) {
    SendUnasked(cmd::kTouchKeyRead,
                QByteArray(reinterpret_cast<const char*>(code.data()), kKeyCodeBytes));
}

void Simulator::SendDtmf(std::uint8_t data) {
    SendUnasked(cmd::kDtmfData, QByteArray(1, static_cast<char>(data)));
}

void Simulator::StartFobLearning() {
    fobLearning_ = true;
    // Cancels any press left over from an earlier learn request.
    Cancel(kFobPressTimer);
    const std::optional<std::chrono::milliseconds> after = state_.live.fobPressAfter;
    if (!after)
        return;
    // A zero or negative delay presses the fob at once, which also ends the learning.
    if (after->count() <= 0) {
        PressFob();
        return;
    }
    At(clock_->Now() + *after, kFobPressTimer, [](Simulator& sim) { sim.PressFob(); });
}

void Simulator::StopFobLearning() {
    fobLearning_ = false;
    Cancel(kFobPressTimer);
}

bool Simulator::PressFob() {
    if (!fobLearning_)
        return false;
    StopFobLearning();
    std::array<bool, kSimFobSlots>& fobs = state_.live.fobs;
    // Takes the lowest free slot. With fobs {true, true, false, ...}, index 2 is found and slot 3
    // is reported.
    const auto free = std::find(fobs.begin(), fobs.end(), false);
    if (free == fobs.end())
        return true;
    *free = true;
    const int slot = static_cast<int>(free - fobs.begin()) + 1;
    SendUnasked(cmd::kKeeloqLearned, QByteArray(1, static_cast<char>(slot)));
    return true;
}

void Simulator::Register(std::uint8_t command, SimHandler handler) {
    // Registering a code again replaces its handler.
    handlers_[command] = std::move(handler);
}

bool Simulator::FaultsApply(const Frame& request) const {
    return !failures_.only || failures_.only(request);
}

void Simulator::Receive(const Frame& request) {
    // What fell due before this request goes out before its reply.
    Advance();
    // Each request sets the quiet-key timer again under the same name, pushing it back. A key is
    // held only after a whole quiet spell, and demoKeysHeld++ makes each key a new one.
    if (const auto quiet = state_.live.keyWhenQuietFor)
        At(clock_->Now() + *quiet, kQuietKeyTimer,
           [](Simulator& sim) { sim.HoldKey(DemoKeyCode(sim.State().live.demoKeysHeld++)); });
    // Counted before the restart and stop checks, so frames dropped during silence still count
    // toward total_.
    ++received_[request.command];
    ++total_;
    if (Restarting())
        return;
    // With restartAfterFrames at 0, this frame itself triggers the restart and goes unanswered.
    if (RestartDue()) {
        Restart();
        return;
    }
    Answer(request);
    // Counts after answering. With 2, the first frame brings towardRestart_ to 1 and the second,
    // once answered, to 2, which restarts.
    if (failures_.restartAfterFrames >= 0) {
        ++towardRestart_;
        if (RestartDue())
            Restart();
    }
}

void Simulator::Answer(const Frame& request) {
    // total_ already includes this frame. With 3, frames 1 to 3 are answered and every later frame
    // is not.
    if (failures_.stopAfterFrames >= 0 && total_ > failures_.stopAfterFrames)
        return;
    if (failures_.noReplyTo.count(request.command) && FaultsApply(request))
        return;
    // A real controller ignores codes it does not know; so does this one.
    const auto it = handlers_.find(request.command);
    if (it == handlers_.end())
        return;
    // current_ is null outside handlers, so replies sent from timers get no per-request faults.
    current_ = &request;
    it->second(*this, request);
    current_ = nullptr;
}

bool Simulator::RestartDue() const {
    return failures_.restartAfterFrames >= 0 && towardRestart_ >= failures_.restartAfterFrames;
}

// What a controller coming back up has lost: the open file, a listing under
// way, a fob being learned. What it stores stays.
void Simulator::Restart() {
    // Disarms itself, so a restart fires only once.
    failures_.restartAfterFrames = -1;
    towardRestart_ = 0;
    ++restarts_;
    silentUntil_ = clock_->Now() + failures_.restartSilence;
    state_.disk.Restart();
    StopFobLearning();
}

bool Simulator::Restarting() const {
    // False when no restart has happened.
    return silentUntil_ && clock_->Now() < *silentUntil_;
}

bool Simulator::CablePulled() {
    if (failures_.pullCableAfterFrames < 0)
        return false;
    // The base is taken on the first call after arming. Armed with 3 when total_ is 10, the cable
    // is pulled once total_ reaches 13.
    if (pullBase_ < 0)
        pullBase_ = total_;
    return total_ - pullBase_ >= failures_.pullCableAfterFrames;
}

void Simulator::PlugCableBack() {
    failures_.pullCableAfterFrames = -1;
    pullBase_ = -1;
}

bool Simulator::HasOutgoing() {
    Advance();
    return !outbox_.empty();
}

std::optional<Frame> Simulator::TakeOutgoing() {
    Advance();
    if (outbox_.empty())
        return std::nullopt;
    Frame frame = std::move(outbox_.front());
    outbox_.pop_front();
    return frame;
}

void Simulator::Reply(std::uint8_t command, const QByteArray& payload) {
    Frame frame{0, command, payload};
    // The per-request faults apply only to a reply that carries the request's own code.
    if (current_ && current_->command == command && FaultsApply(*current_)) {
        // An empty payload is left as it is.
        if (failures_.shortReplyTo.count(command) && !frame.payload.isEmpty())
            frame.payload.chop(1);
        const auto echo = failures_.wrongEcho.find(command);
        if (echo != failures_.wrongEcho.end() && echo->second == EchoField::Code)
            frame.command = WrongCode(command);
    }
    // The delayed frame is captured by value. Replies to later requests can reach the outbox
    // before it.
    if (failures_.lateReplyTo > 0 && current_ && total_ == failures_.lateReplyTo) {
        At(clock_->Now() + failures_.lateReplyBy, "late reply",
           [frame = std::move(frame)](Simulator& sim) { sim.outbox_.push_back(frame); });
        return;
    }
    outbox_.push_back(std::move(frame));
}

std::uint8_t Simulator::Echo(const Frame& request, EchoField field, std::uint8_t value) const {
    const auto it = failures_.wrongEcho.find(request.command);
    if (it == failures_.wrongEcho.end() || it->second != field || !FaultsApply(request))
        return value;
    // Wraps within a byte, so 255 becomes 0.
    return static_cast<std::uint8_t>(value + 1);
}

std::uint8_t Simulator::ForcedStatus(const Frame& request) const {
    const auto it = failures_.status.find(request.command);
    if (it == failures_.status.end() || !FaultsApply(request))
        return 0;
    return it->second;
}

void Simulator::Ignore(const Frame& request) {
    ++ignored_[request.command];
    ++ignoredTotal_;
}

void Simulator::SendUnasked(std::uint8_t command, const QByteArray& payload) {
    // Frames the controller would send during the silence after a restart are lost, including
    // those sent by timers.
    if (Restarting())
        return;
    outbox_.push_back(Frame{0, command, payload});
}

int Simulator::ReceivedCount(std::uint8_t command) const {
    const auto it = received_.find(command);
    return it == received_.end() ? 0 : it->second;
}

int Simulator::IgnoredCount(std::uint8_t command) const {
    const auto it = ignored_.find(command);
    return it == ignored_.end() ? 0 : it->second;
}

void Simulator::ResetCounters() {
    // stopAfterFrames and lateReplyTo compare against total_, so after a reset they count again
    // from zero. Timers and state are untouched.
    received_.clear();
    ignored_.clear();
    total_ = 0;
    ignoredTotal_ = 0;
}

} // namespace kavel
