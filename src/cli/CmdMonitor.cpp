// Live state and clock commands: status, clock.
#include "Commands.h"
#include "DeviceRun.h"

#include "image/Encoding.h"
#include "monitor/Clock.h"
#include "monitor/Monitor.h"
#include "session/Operations.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavel::cli {

namespace {

// Upper bound for --count, so the read loop always ends after a bounded number of reads.
constexpr int kMaxCount = 1000000;

// One record as a text line: date, time, battery, mains, signal percent, state, then each input as
// level(percent). For example, inputs at levels 1 and 0 with percents 40 and 0 give "inputs 1(40)
// 0(0)".
QString StatusLine(const StatusRecord& r) {
    QStringList levels;
    for (const StatusRecord::Input& in : r.inputs)
        levels << QStringLiteral("%1(%2)").arg(in.level).arg(in.percent);
    return QStringLiteral("%1 %2  battery %3 mains %4  signal %5  %6  inputs %7")
        .arg(r.date, r.time, r.battery, r.mains, r.signalPercent, r.stateText,
             levels.join(QLatin1Char(' ')));
}

// One compact JSON object per record, so each read stays on a single output line. Unlike the text
// line, each input here also carries its gauge, and the signal carries its gauge too.
QString StatusJson(const StatusRecord& r) {
    QJsonArray inputs;
    for (const StatusRecord::Input& in : r.inputs)
        inputs.append(QJsonObject{{QStringLiteral("level"), in.level},
                                  {QStringLiteral("gauge"), in.gauge},
                                  {QStringLiteral("percent"), in.percent}});
    const QJsonObject o{
        {QStringLiteral("inputs"), inputs},
        {QStringLiteral("battery"), r.battery},
        {QStringLiteral("mains"), r.mains},
        {QStringLiteral("time"), r.time},
        {QStringLiteral("date"), r.date},
        {QStringLiteral("signalGauge"), r.signalGauge},
        {QStringLiteral("signalPercent"), r.signalPercent},
        {QStringLiteral("state"), r.stateText},
    };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

int RunStatus(const Invocation& call, Streams io) {
    if (!call.args.isEmpty())
        return UsageError(call, io, QStringLiteral("takes no arguments"));
    // Without --count, exactly one read is made.
    int count = 1;
    if (call.count) {
        bool ok = false;
        count = call.count->toInt(&ok);
        // Text that is not a number, zero, negatives and anything above kMaxCount are refused as
        // usage errors before any connection is made.
        if (!ok || count < 1 || count > kMaxCount)
            return UsageError(call, io, QStringLiteral("--count must be a number from 1"));
    }
    return RunOnDevice(call, io, false, [&](Exchange& exchange, Host& host) {
        for (int i = 0; i < count; ++i) {
            // The pause comes between reads only: a count of 3 gives two pauses of kStatusTickMs.
            if (i > 0)
                exchange.GetPauser().Pause(kStatusTickMs);
            // Checked after the pause, so an interrupt during the wait stops the run before
            // another read. Returning false makes RunOnDevice exit 1.
            if (host.CancelRequested())
                return false;
            const std::optional<StatusRecord> record = ReadStatus(exchange, host);
            if (!record)
                return false;
            io.out << (call.json ? StatusJson(*record) : EscapeControls(StatusLine(*record)))
                   << "\n";
            // Flushed per record so that a watcher sees each line as it is read.
            io.out.flush();
        }
        return true;
    });
}

// Accepts exactly "sync", or "time"/"date" followed by one value. Anything else, including extra
// arguments, is a usage error.
int RunClock(const Invocation& call, Streams io) {
    const QString sub = call.args.value(0);
    const bool sync = sub == QStringLiteral("sync") && call.args.size() == 1;
    const bool set =
        (sub == QStringLiteral("time") || sub == QStringLiteral("date")) && call.args.size() == 2;
    if (!sync && !set)
        return UsageError(call, io, QStringLiteral("needs time HH:MM, date DD.MM.YY or sync"));
    // Refused before connecting: nothing is sent for a time that cannot be.
    QString error;
    // The payload builders serve only as validators here. Their result is not kept, and the device
    // call is given the original text again.
    if (sub == QStringLiteral("time") && !TimePayload(call.args[1], &error))
        return UsageError(call, io, error);
    if (sub == QStringLiteral("date") && !DatePayload(call.args[1], &error))
        return UsageError(call, io, error);
    return RunOnDevice(call, io, false, [&](Exchange& exchange, Host& host) {
        // The time to sync comes from env.now, which tests replace with their own clock.
        if (sync)
            return SyncDeviceClock(exchange, host, call.env.now());
        return sub == QStringLiteral("time") ? SetDeviceTime(exchange, host, call.args[1])
                                             : SetDeviceDate(exchange, host, call.args[1]);
    });
}

} // namespace kavel::cli
