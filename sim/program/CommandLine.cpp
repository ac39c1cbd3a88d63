/*
 * Turns the simulator's command-line arguments into settings on a Simulator and a PeriodicFrames.
 * ReadCommandLine builds one Options set, whose help texts list the codes the given simulator
 * answers, and parses the arguments. It deals with help, version and stray arguments first, then
 * sets the serial number, the failure modes (ReadFailures), pacing and the starting state, and
 * last the live values (ReadLive). A returned number is the exit code to stop with: 0 after help
 * or version, kExitUsage after any refused value. std::nullopt means the simulator is set up and
 * should go on to serve.
 */
#include "CommandLine.h"

#include "OptionValues.h"

#include "common/Version.h"

#include <QCommandLineParser>

#include <climits>
#include <tuple>

namespace kavel::simprogram {

namespace {

// The codes whose replies carry a status, for the help.
QString StatusCodes() {
    QStringList codes;
    // The counter is an int rather than a uint8_t because a uint8_t would wrap from 255 to 0 and
    // `code <= 0xFF` would never fail. Matching codes come out in ascending order, joined by ", ".
    // A status set holding only 7 and 9 gives "7, 9".
    for (int code = 0; code <= 0xFF; ++code)
        if (HasStatusByte(static_cast<std::uint8_t>(code)))
            codes.append(QString::number(code));
    return codes.join(QStringLiteral(", "));
}

// The codes the simulator answers, from its own handler table, so the help
// stays true when a command is added.
QString AnsweredCodes(const Simulator& sim) {
    QStringList codes;
    // Handles is asked at call time, so the list reflects the handler table of the sim passed in,
    // not a fixed list.
    for (int code = 0; code <= 0xFF; ++code)
        if (sim.Handles(static_cast<std::uint8_t>(code)))
            codes.append(QString::number(code));
    return codes.join(QStringLiteral(", "));
}

// Every option with its help text.
struct Options {
    // Members are initialised in declaration order. `answered` is declared above noReplyOpt, whose
    // help text formats it with .arg, so it must stay above every option that reads it.
    explicit Options(const QString& answeredCodes) : answered(answeredCodes) {}

    // In the order the help lists them.
    void AddTo(QCommandLineParser& parser) const {
        // The help lists options in this call's order, not in declaration order. damageReplyOpt
        // and loseReplyOpt are declared early but listed near the end. An option missing from this
        // list is never registered with the parser.
        parser.addOptions({serialOpt,      paceOpt,         blankOpt,          noReplyOpt,
                           wrongEchoOpt,   wrongFieldOpt,   statusOpt,         shortReplyOpt,
                           stopAfterOpt,   pullAfterOpt,    garbleOpt,         noiseOpt,
                           keyOpt,         dtmfOpt,         everyOpt,          demoKeyOpt,
                           fobAfterOpt,    signalOpt,       gsmStateOpt,       batteryOpt,
                           mainsOpt,       driftOpt,        seedOpt,           corruptPageOpt,
                           pageRepliesOpt, berOpt,          dropRateOpt,       burstEveryOpt,
                           burstBytesOpt,  restartAfterOpt, restartSilenceOpt, lineSeedOpt,
                           lateReplyOpt,   lateByOpt,       damageReplyOpt,    loseReplyOpt,
                           ignoreWriteOpt});
    }

    // The codes the simulator answers, for the help.
    const QString answered;
    // The default value "2587" makes parser.value return it when --serial is absent, which is why
    // ReadCommandLine checks the serial unconditionally.
    const QCommandLineOption serialOpt{
        QStringLiteral("serial"),
        QStringLiteral("Serial number that the identification (code 3) reports, 0-65535; "
                       "2587 when not given."),
        QStringLiteral("n"), QStringLiteral("2587")};
    // Given no value name, this option is a plain flag that is only tested with isSet.
    const QCommandLineOption paceOpt{
        QStringLiteral("pace"),
        QStringLiteral("Keep the pace of a 9600-baud line, 1.04 ms a byte in both directions: "
                       "the answer starts 5 ms after the request's last byte would be in.")};
    const QCommandLineOption blankOpt{
        QStringLiteral("blank"),
        QStringLiteral("Start as a blank controller: zero configuration and voice table, empty "
                       "disk. Otherwise it starts with the default configuration and a disk "
                       "holding some of the default voice files.")};
    // The value name makes this option take an argument. ReadFailures reads every occurrence with
    // values(), which is what makes it repeatable.
    const QCommandLineOption noReplyOpt{
        QStringLiteral("no-reply"),
        QStringLiteral("Leave requests with this command code unanswered, 0-255 (repeatable). "
                       "Only %1 are answered otherwise.")
            .arg(answered),
        QStringLiteral("code")};
    const QCommandLineOption wrongEchoOpt{
        QStringLiteral("wrong-probe-echo"),
        QStringLiteral("Answer the probe (code 2) with its byte inverted, in a frame that "
                       "arrives whole.")};
    const QCommandLineOption wrongFieldOpt{
        QStringLiteral("wrong-echo"),
        QStringLiteral("Answer this command code with a wrong echo (repeatable). CODE alone "
                       "alters the section or part number (7, 8, 12, 13) or the probe byte "
                       "(2), and the reply's command code for the others. CODE=number, "
                       "CODE=item (the item number of 7 and 8) or CODE=code name the field."),
        QStringLiteral("code[=field]")};
    // The help lists the codes for which HasStatusByte holds, scanned over all 256 byte values.
    const QCommandLineOption statusOpt{
        QStringLiteral("status"),
        QStringLiteral("Answer the file-system command CODE (%1) with status N, 1-255, and do "
                       "nothing (repeatable).")
            .arg(StatusCodes()),
        QStringLiteral("code=n")};
    const QCommandLineOption damageReplyOpt{
        QStringLiteral("damage-reply"),
        QStringLiteral("Carry out the next request with this command code, and send its answer "
                       "damaged on the line, once (repeatable: once more each time)."),
        QStringLiteral("code")};
    const QCommandLineOption loseReplyOpt{
        QStringLiteral("lose-reply"),
        QStringLiteral("Carry out the next request with this command code, and lose its answer "
                       "whole on the line, once (repeatable: once more each time)."),
        QStringLiteral("code")};
    const QCommandLineOption shortReplyOpt{
        QStringLiteral("short-reply"),
        QStringLiteral("Answer requests with this command code one payload byte short "
                       "(repeatable)."),
        QStringLiteral("code")};
    const QCommandLineOption stopAfterOpt{
        QStringLiteral("stop-after"),
        QStringLiteral("Answer only the first n frames that arrive whole, of any code (those "
                       "left unanswered count too); nothing after them."),
        QStringLiteral("n")};
    const QCommandLineOption pullAfterOpt{
        QStringLiteral("pull-after"),
        QStringLiteral("Pull the cable once n frames have come in: the terminal goes away under "
                       "the configurator's open port. A new terminal takes its place at once, "
                       "its path printed on the next line (the cable plugged back in)."),
        QStringLiteral("n")};
    const QCommandLineOption garbleOpt{
        QStringLiteral("garble"),
        QStringLiteral("Corrupt the checksum of the first n frames sent, of any code (-1: all), "
                       "so the receiver drops them. Requests left unanswered do not count."),
        QStringLiteral("n")};
    const QCommandLineOption noiseOpt{
        QStringLiteral("noise"),
        QStringLiteral("Put stray bytes and a delimiter on the line before every frame sent, of "
                       "any code; the receiver drops them and reads the frame after.")};
    const QCommandLineOption berOpt{
        QStringLiteral("ber"),
        QStringLiteral("Bit error rate of the line, both ways, 0-1 (1e-4): each bit flips with "
                       "this probability; a damaged frame is dropped whole by its receiver."),
        QStringLiteral("p")};
    const QCommandLineOption dropRateOpt{
        QStringLiteral("drop-rate"),
        QStringLiteral("Lose each byte on the line, both ways, with this probability, 0-1."),
        QStringLiteral("p")};
    const QCommandLineOption burstEveryOpt{
        QStringLiteral("burst-every"),
        QStringLiteral("Put a burst of random bytes, zeros among them, on the line before every "
                       "n-th frame sent, of any code; the frame after it is mostly lost."),
        QStringLiteral("n")};
    const QCommandLineOption burstBytesOpt{
        QStringLiteral("burst-bytes"),
        QStringLiteral("Bytes in each burst of --burst-every, 1-4096; 32 when not given."),
        QStringLiteral("b")};
    const QCommandLineOption restartAfterOpt{
        QStringLiteral("restart-after"),
        QStringLiteral("Restart once, after n frames have come in: the open file is forgotten "
                       "(what was written to it stays) and nothing is answered until "
                       "--restart-silence has passed."),
        QStringLiteral("n")};
    const QCommandLineOption restartSilenceOpt{
        QStringLiteral("restart-silence"),
        QStringLiteral("Milliseconds the controller stays silent after --restart-after, "
                       "0-3600000; 2000 when not given."),
        QStringLiteral("ms")};
    const QCommandLineOption lateReplyOpt{
        QStringLiteral("late-reply"),
        QStringLiteral("Hold back the reply to the nth frame that comes in (1: the first) for "
                       "--late-by, like a controller busy for a moment."),
        QStringLiteral("n")};
    const QCommandLineOption lateByOpt{
        QStringLiteral("late-by"),
        QStringLiteral("Milliseconds --late-reply holds its reply back, 0-3600000; 1500 when "
                       "not given."),
        QStringLiteral("ms")};
    const QCommandLineOption lineSeedOpt{
        QStringLiteral("line-seed"),
        QStringLiteral("Seed of the random line faults (--ber, --drop-rate, --burst-every), "
                       "0-4294967295; the same seed gives the same damage."),
        QStringLiteral("n")};
    // The upper bound shown here, kSimFirmwarePages - 1, is the same bound ReadFailures passes to
    // IntValue, so help and check agree as long as both use the constant.
    const QCommandLineOption corruptPageOpt{
        QStringLiteral("corrupt-page"),
        QStringLiteral("Keep firmware page n (0-%1) with its first byte altered when it is "
                       "written (code 9), so that it reads back (code 10) differently "
                       "(repeatable).")
            .arg(kSimFirmwarePages - 1),
        QStringLiteral("n")};
    const QCommandLineOption ignoreWriteOpt{
        QStringLiteral("ignore-write"),
        QStringLiteral("Answer writes of configuration section s, item i (code 8) as usual but "
                       "keep the bytes it had, as a controller that did not take a value "
                       "(repeatable; \"6:2\" is touch key 3)."),
        QStringLiteral("s:i")};
    const QCommandLineOption pageRepliesOpt{
        QStringLiteral("page-replies"),
        QStringLiteral("Answer only the first n firmware page commands (codes 9 and 10 "
                       "together); after them pages are neither written nor read."),
        QStringLiteral("n")};
    const QCommandLineOption keyOpt{
        QStringLiteral("key"),
        QStringLiteral("Hold this touch key to the reader every --every seconds (code 20). HEX "
                       "is 16 hexadecimal digits as the key table shows the code, byte 7 "
                       "first; blanks between the groups are allowed."),
        QStringLiteral("hex")};
    const QCommandLineOption dtmfOpt{
        QStringLiteral("dtmf"),
        QStringLiteral("Send this DTMF data byte, 0-255 (code 59), every --every seconds; "
                       "repeated, the bytes take turns."),
        QStringLiteral("n")};
    // Because of the default "5", ReadLive validates --every on every run, even when neither --key
    // nor --dtmf is given.
    const QCommandLineOption everyOpt{
        QStringLiteral("every"),
        QStringLiteral("Seconds between the frames of --key and --dtmf, 1-3600; 5 when not "
                       "given. The first comes one period after the start."),
        QStringLiteral("s"), QStringLiteral("5")};
    const QCommandLineOption demoKeyOpt{
        QStringLiteral("demo-key"),
        QStringLiteral("Like the built-in demo: hold a new key to the reader whenever no "
                       "request came for 1 s, once until the next request. A configurator "
                       "stops polling while it waits for a key.")};
    // The default "3" means FobAfterValue is always called. The value name lets the argument be
    // either a number of seconds or the word "never".
    const QCommandLineOption fobAfterOpt{
        QStringLiteral("fob-after"),
        QStringLiteral("Seconds after a learn request (code 111) until the fob is pressed and "
                       "reported (code 114), 0-3600, or never; 3 when not given."),
        QStringLiteral("s|never"), QStringLiteral("3")};
    const QCommandLineOption signalOpt{
        QStringLiteral("signal"),
        QStringLiteral("GSM signal level in the status reply (code 80), 0-255."),
        QStringLiteral("n")};
    const QCommandLineOption gsmStateOpt{
        QStringLiteral("gsm-state"),
        QStringLiteral("GSM state byte in the status reply, 0-255 (34: SIM card error)."),
        QStringLiteral("n")};
    // As a worked example of the help formula, raw 2048 gives 2048 / 4096 × 19 = 9.5 V.
    const QCommandLineOption batteryOpt{
        QStringLiteral("battery"),
        QStringLiteral("Raw battery voltage in the status reply, 0-65280 (volts = raw / 4096 x "
                       "19)."),
        QStringLiteral("raw")};
    const QCommandLineOption mainsOpt{
        QStringLiteral("mains"),
        QStringLiteral("Raw external supply voltage in the status reply, 0-65280."),
        QStringLiteral("raw")};
    const QCommandLineOption driftOpt{
        QStringLiteral("drift"),
        QStringLiteral("Move each input level by up to n either way in every status reply, "
                       "0-1000 (0: steady levels)."),
        QStringLiteral("n")};
    const QCommandLineOption seedOpt{
        QStringLiteral("seed"),
        QStringLiteral("Seed of the level drift, 0-4294967295; the same seed gives the same "
                       "levels reply by reply."),
        QStringLiteral("n")};
};

// The failure modes; false after a refused value.
bool ReadFailures(const QCommandLineParser& parser, const Options& o, SimFailures& failures,
                  QTextStream& err) {
    // noReplyTo is filled with insert, so naming the same code twice has the same effect as naming
    // it once.
    for (const QString& text : parser.values(o.noReplyOpt)) {
        int code = 0;
        if (!IntValue(text, 0, 255, "--no-reply", &code, err))
            return false;
        failures.noReplyTo.insert(static_cast<std::uint8_t>(code));
    }
    // WrongEchoValue and StatusValue get the raw text and the whole failures struct. Splitting
    // CODE from its field or status happens inside them.
    for (const QString& text : parser.values(o.wrongFieldOpt))
        if (!WrongEchoValue(text, failures, err))
            return false;
    for (const QString& text : parser.values(o.statusOpt))
        if (!StatusValue(text, failures, err))
            return false;
    // Unlike the sets above, these options count. Each occurrence adds one for its code, so giving
    // --lose-reply 5 twice records 2 for code 5, which the help describes as losing one more
    // answer.
    for (const auto& [option, counts, name] :
         {std::tuple{&o.damageReplyOpt, &failures.damageReplyTo, "--damage-reply"},
          std::tuple{&o.loseReplyOpt, &failures.loseReplyTo, "--lose-reply"}}) {
        for (const QString& text : parser.values(*option)) {
            int code = 0;
            if (!IntValue(text, 0, 255, name, &code, err))
                return false;
            ++(*counts)[static_cast<std::uint8_t>(code)];
        }
    }
    // shortReplyTo is also a set, so repeating a code adds nothing.
    for (const QString& text : parser.values(o.shortReplyOpt)) {
        int code = 0;
        if (!IntValue(text, 0, 255, "--short-reply", &code, err))
            return false;
        failures.shortReplyTo.insert(static_cast<std::uint8_t>(code));
    }
    // Page numbers are range-checked against the firmware page count before they are inserted.
    for (const QString& text : parser.values(o.corruptPageOpt)) {
        int page = 0;
        if (!IntValue(text, 0, kSimFirmwarePages - 1, "--corrupt-page", &page, err))
            return false;
        failures.corruptPages.insert(page);
    }
    // The value must split into exactly two parts on ':'. "6:2" gives section 6, item 2, while "6"
    // or "6:2:1" is refused before any number is read.
    for (const QString& text : parser.values(o.ignoreWriteOpt)) {
        const QStringList parts = text.split(QLatin1Char(':'));
        int section = 0;
        int item = 0;
        if (parts.size() != 2) {
            err << "kavel-sim: --ignore-write wants section:item, not '" << text << "'\n";
            return false;
        }
        if (!IntValue(parts[0], 0, 255, "--ignore-write", &section, err) ||
            !IntValue(parts[1], 0, 255, "--ignore-write", &item, err))
            return false;
        // The pair is stored as (section, item), both already checked to be within 0-255.
        failures.ignoreWrites.insert({section, item});
    }
    // For single-value options, parser.value returns the last occurrence when an option is
    // repeated. An option left out keeps whatever the failures struct already held.
    if (parser.isSet(o.pageRepliesOpt) &&
        !IntValue(parser.value(o.pageRepliesOpt), 0, INT_MAX, "--page-replies",
                  &failures.pageCommandsAnswered, err))
        return false;
    // These two flags are assigned whether or not they are set, so an absent flag writes false
    // over any earlier value.
    failures.wrongProbeEcho = parser.isSet(o.wrongEchoOpt);
    failures.lineNoise = parser.isSet(o.noiseOpt);
    if (parser.isSet(o.stopAfterOpt) && !IntValue(parser.value(o.stopAfterOpt), 0, INT_MAX,
                                                  "--stop-after", &failures.stopAfterFrames, err))
        return false;
    if (parser.isSet(o.pullAfterOpt) &&
        !IntValue(parser.value(o.pullAfterOpt), 0, INT_MAX, "--pull-after",
                  &failures.pullCableAfterFrames, err))
        return false;
    // The lower bound is -1 rather than 0 because -1 stands for every frame, as the help says.
    if (parser.isSet(o.garbleOpt) &&
        !IntValue(parser.value(o.garbleOpt), -1, INT_MAX, "--garble", &failures.garbleReplies, err))
        return false;
    if (parser.isSet(o.berOpt) &&
        !RateValue(parser.value(o.berOpt), "--ber", &failures.bitErrorRate, err))
        return false;
    if (parser.isSet(o.dropRateOpt) &&
        !RateValue(parser.value(o.dropRateOpt), "--drop-rate", &failures.dropByteRate, err))
        return false;
    // The range starts at 1, so a burst can be asked for before every frame at most.
    if (parser.isSet(o.burstEveryOpt) &&
        !IntValue(parser.value(o.burstEveryOpt), 1, INT_MAX, "--burst-every",
                  &failures.garbageBurstEvery, err))
        return false;
    if (parser.isSet(o.burstBytesOpt) &&
        !IntValue(parser.value(o.burstBytesOpt), 1, 4096, "--burst-bytes",
                  &failures.garbageBurstBytes, err))
        return false;
    if (parser.isSet(o.restartAfterOpt) &&
        !IntValue(parser.value(o.restartAfterOpt), 0, INT_MAX, "--restart-after",
                  &failures.restartAfterFrames, err))
        return false;
    if (parser.isSet(o.restartSilenceOpt)) {
        int ms = 0;
        // 3'600'000 ms is one hour. The value is read into an int and only converted to a duration
        // once it has passed the check.
        if (!IntValue(parser.value(o.restartSilenceOpt), 0, 3'600'000, "--restart-silence", &ms,
                      err))
            return false;
        failures.restartSilence = std::chrono::milliseconds(ms);
    }
    // The lower bound is 1 because the frame count is one-based: 1 is the first frame that comes
    // in.
    if (parser.isSet(o.lateReplyOpt) && !IntValue(parser.value(o.lateReplyOpt), 1, INT_MAX,
                                                  "--late-reply", &failures.lateReplyTo, err))
        return false;
    if (parser.isSet(o.lateByOpt)) {
        int ms = 0;
        if (!IntValue(parser.value(o.lateByOpt), 0, 3'600'000, "--late-by", &ms, err))
            return false;
        failures.lateReplyBy = std::chrono::milliseconds(ms);
    }
    // A companion option alone would change nothing the user could see.
    for (const auto& [companion, needs, name] :
         {std::tuple{&o.burstBytesOpt, &o.burstEveryOpt, "--burst-bytes needs --burst-every"},
          std::tuple{&o.restartSilenceOpt, &o.restartAfterOpt,
                     "--restart-silence needs --restart-after"},
          std::tuple{&o.lateByOpt, &o.lateReplyOpt, "--late-by needs --late-reply"}}) {
        // This check runs after all the values have been parsed. "--burst-bytes 0" given alone is
        // therefore reported as out of range, not as missing --burst-every.
        if (parser.isSet(*companion) && !parser.isSet(*needs)) {
            err << "kavel-sim: " << name << '\n';
            return false;
        }
    }
    // The line seed is separate from --seed, so the random line faults and the level drift can be
    // repeated independently.
    if (parser.isSet(o.lineSeedOpt) &&
        !SeedValue(parser.value(o.lineSeedOpt), "--line-seed", &failures.lineSeed, err))
        return false;
    return true;
}

// The live values and the frames sent on the controller's own; false after a
// refused value.
bool ReadLive(const QCommandLineParser& parser, const Options& o, SimLive& live,
              PeriodicFrames* periodic, QTextStream& err) {
    // periodic is dereferenced without a check, so callers must pass a non-null pointer. emplace
    // starts from a fresh KeyCodeBytes for KeyValue to fill.
    std::optional<KeyCodeBytes>& key = periodic->key;
    if (parser.isSet(o.keyOpt) && !KeyValue(parser.value(o.keyOpt), &key.emplace(), err))
        return false;
    std::vector<std::uint8_t>& dtmf = periodic->dtmf;
    // values() returns occurrences in the order given, so the DTMF bytes take turns in
    // command-line order.
    for (const QString& text : parser.values(o.dtmfOpt)) {
        int value = 0;
        if (!IntValue(text, 0, 255, "--dtmf", &value, err))
            return false;
        dtmf.push_back(static_cast<std::uint8_t>(value));
    }
    int everySeconds = 0;
    // Unlike the optional values, --every is validated unconditionally because it always has a
    // value through its default.
    if (!IntValue(parser.value(o.everyOpt), 1, 3600, "--every", &everySeconds, err))
        return false;
    periodic->every = std::chrono::seconds(everySeconds);
    // FobAfterValue writes straight into live, and it is always called because --fob-after has a
    // default.
    if (!FobAfterValue(parser.value(o.fobAfterOpt), live, err))
        return false;
    // The struct pairs each option with its name and its target byte, so one loop range-checks and
    // stores both GSM bytes. The int is only narrowed to a byte after it has passed the 0-255
    // check.
    struct ByteOption {
        const QCommandLineOption& option;
        const char* name;
        std::uint8_t* field;
    };
    for (const ByteOption& b : {ByteOption{o.signalOpt, "--signal", &live.gsmSignal},
                                ByteOption{o.gsmStateOpt, "--gsm-state", &live.gsmState}}) {
        int value = 0;
        if (!parser.isSet(b.option))
            continue;
        if (!IntValue(parser.value(b.option), 0, 255, b.name, &value, err))
            return false;
        *b.field = static_cast<std::uint8_t>(value);
    }
    // The battery and mains readings are checked against kSimMaxReading and stored as ints in
    // live, with no narrowing.
    if (parser.isSet(o.batteryOpt) && !IntValue(parser.value(o.batteryOpt), 0, kSimMaxReading,
                                                "--battery", &live.batteryRaw, err))
        return false;
    if (parser.isSet(o.mainsOpt) &&
        !IntValue(parser.value(o.mainsOpt), 0, kSimMaxReading, "--mains", &live.mainsRaw, err))
        return false;
    if (parser.isSet(o.driftOpt) &&
        !IntValue(parser.value(o.driftOpt), 0, 1000, "--drift", &live.drift, err))
        return false;
    if (parser.isSet(o.seedOpt) &&
        !SeedValue(parser.value(o.seedOpt), "--seed", &live.driftSeed, err))
        return false;
    // --demo-key is a flag, so its quiet time is fixed at one second and cannot be changed from
    // the command line.
    if (parser.isSet(o.demoKeyOpt))
        live.keyWhenQuietFor = std::chrono::seconds(1);
    return true;
}

} // namespace

// Options must be built from the sim before parsing, because their help texts embed its answered
// codes.
std::optional<int> ReadCommandLine(const QStringList& arguments, Simulator& sim,
                                   PeriodicFrames* periodic, QTextStream& out, QTextStream& err) {
    const Options o(AnsweredCodes(sim));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated controller on a pseudo-terminal. Prints the port name to "
                       "connect to and serves until SIGINT or SIGTERM.\n"
                       "It takes the command codes %1 and leaves every other code "
                       "unanswered; 30 and 31 set its clock and 11 starts a firmware update, and "
                       "none of them is answered.\n"
                       "Numbers are decimal, or hexadecimal after 0x (0x10E1).")
            .arg(o.answered));
    // Qt's help option also brings --help-all, which is handled further down by name.
    const QCommandLineOption helpOpt = parser.addHelpOption();
    const QCommandLineOption versionOpt(QStringLiteral("version"),
                                        QStringLiteral("Show the program's version."));
    parser.addOption(versionOpt);
    o.AddTo(parser);

    // parse is used rather than process, so an error is printed with this program's prefix and
    // returned as kExitUsage instead of Qt ending the process.
    if (!parser.parse(arguments)) {
        err << "kavel-sim: " << parser.errorText() << '\n';
        return kExitUsage;
    }
    // Help is checked before version, so giving both prints only the help.
    if (parser.isSet(helpOpt)) {
        out << parser.helpText();
        return 0;
    }
    if (parser.isSet(versionOpt)) {
        out << "kavel-sim " << QStringLiteral(KAVEL_VERSION) << '\n';
        return 0;
    }
    // Qt's own help of its options; prints and exits.
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(arguments);
    // No positional arguments are declared, so any one is refused. Only the first is named in the
    // message.
    if (!parser.positionalArguments().isEmpty()) {
        err << "kavel-sim: unexpected argument '" << parser.positionalArguments().first() << "'\n";
        return kExitUsage;
    }

    int serial = 0;
    // The serial always has a value through its default "2587", and 0xFFFF keeps it within the
    // uint16_t it is narrowed to.
    if (!IntValue(parser.value(o.serialOpt), 0, 0xFFFF, "--serial", &serial, err))
        return kExitUsage;
    sim.State().serial = static_cast<std::uint16_t>(serial);
    // The failure modes are read before pacing and the starting state. Any refusal here ends the
    // run before anything else is touched.
    if (!ReadFailures(parser, o, sim.Failures(), err))
        return kExitUsage;
    sim.Pacing().on = parser.isSet(o.paceOpt);
    // LoadDemoState runs before ReadLive, so live options given on the command line overwrite the
    // demo values rather than being replaced by them.
    if (!parser.isSet(o.blankOpt))
        LoadDemoState(sim.State());

    // The live side, after the starting state so the options win over it.
    if (!ReadLive(parser, o, sim.State().live, periodic, err))
        return kExitUsage;
    // Every value has been accepted, so the caller goes on to serve instead of exiting.
    return std::nullopt;
}

} // namespace kavel::simprogram
