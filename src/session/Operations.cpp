#include "Operations.h"

#include "keys/FobOperations.h"
#include "link/CommandCodes.h"
#include "project/Transfer.h"

#include <QStringList>

#include <algorithm>

namespace kavel {

namespace {

// Adds a note of its own to every message shown until the project arrived.
class UnchangedNoteHost final : public ForwardingHost {
public:
    UnchangedNoteHost(Host& host, const QString& note) : ForwardingHost(host), note_(note) {}
    void ShowMessage(const QString& text) override {
        ForwardingHost::ShowMessage(note_.isEmpty() ? text : text + QLatin1Char('\n') + note_);
    }

private:
    QString note_;
};

} // namespace

bool ReadProject(Exchange& exchange, Host& host, ProjectRead& read) {
    UnchangedNoteHost noted(host, read.unchangedNote);
    read.arrived = ReadProjectFromDevice(exchange, noted, read.image, read.voice);
    if (!read.arrived)
        return false;
    return !read.withFiles || RefreshDeviceFiles(exchange, host, read.files);
}

namespace {

// The most differences a message lists; the rest are counted.
constexpr int kDifferencesShown = 12;

} // namespace

namespace {

QString NotKept(const std::vector<Difference>& differences,
                QString (*line)(const Difference& difference)) {
    QStringList lines{kMsgWriteNotKept.arg(differences.size())};
    const int shown = std::min<int>(int(differences.size()), kDifferencesShown);
    for (int i = 0; i < shown; ++i)
        lines << line(differences[std::size_t(i)]);
    if (int(differences.size()) > shown)
        lines << QStringLiteral("... и ещё %1").arg(int(differences.size()) - shown);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString WriteNotKeptMessage(const std::vector<Difference>& differences) {
    return NotKept(differences, &DifferenceLine);
}

QString WriteNotKeptInWords(const std::vector<Difference>& differences) {
    return NotKept(differences, &NotKeptLine);
}

QString NotKeptLine(const Difference& d) {
    const QString where = d.pageTitle.isEmpty() ? d.caption
                          : d.caption.isEmpty()
                              ? d.pageTitle
                              : QStringLiteral("%1 / %2").arg(d.pageTitle, d.caption);
    return QStringLiteral("%1: записано «%2», прочитано «%3»").arg(where, d.left, d.right);
}

bool WriteProject(Exchange& exchange, Host& host, const ConfigImage& image,
                  const std::optional<VoiceTableBlock>& voice, WriteCheck* check) {
    VoiceTableBlock sent{};
    if (voice)
        sent = *voice;
    else if (!ReadVoiceTableFromDevice(exchange, host, sent))
        return false;
    if (!WriteProjectToDevice(exchange, host, image, sent))
        return false;
    if (!check)
        return true;
    host.AddLogLine(kMsgVerifyingWrite);
    // Bytes past those that travel stay as sent, so only what the controller
    // holds can differ.
    ConfigImage back = image;
    VoiceTableBlock backVoice = sent;
    if (!ReadProjectFromDevice(exchange, host, back, backVoice))
        return false;
    check->differences = CompareImages(image, back, &sent, &backVoice);
    if (check->differences.empty())
        return true;
    for (const Difference& d : check->differences)
        host.AddLogLine(DifferenceLine(d));
    if (check->shownByFrontEnd)
        host.AddLogLine(kMsgWriteNotKept.arg(check->differences.size()));
    else
        host.ShowMessage(WriteNotKeptMessage(check->differences));
    return false;
}

std::optional<int> LearnFob(Exchange& exchange, Host& host, const std::function<void()>& opened) {
    if (!StartFobLearning(exchange, host))
        return std::nullopt;
    if (opened)
        opened();
    return AwaitLearnedFob(exchange, host);
}

std::optional<StatusRecord> ReadStatus(Exchange& exchange, Host& host) {
    const ExchangeResult reply =
        exchange.Request(host, cmd::kStatus, QByteArray(), kStatusPollLimit);
    auto record = reply ? DecodeStatus(reply->payload) : std::nullopt;
    if (!record)
        ReportExchangeFailure(host, reply.End(), kMsgNoStatus);
    return record;
}

} // namespace kavel
