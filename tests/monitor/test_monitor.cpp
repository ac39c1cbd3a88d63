// The status poll's tick and its dispatch, and the clock frames.
#include "link/CommandCodes.h"
#include "link/LinkFakes.h"
#include "monitor/Clock.h"
#include "monitor/Monitor.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

using test::MakeFrame;

class MonitorTest : public ::testing::Test, protected test::FakeLink {
protected:
    // Filled by the first callback, one record per decoded status reply.
    std::vector<StatusRecord> statuses;
    // Filled by the second callback with each touch key the monitor passes on.
    std::vector<QByteArray> keys;
    // Filled by the third callback with each learned fob slot.
    std::vector<int> fobs;
    MonitorFlags flags;
    // The callbacks come in this order: status record, key bytes, fob slot. Each only appends, so
    // tests count and inspect what was delivered, and tests steer the monitor by changing flags
    // between calls.
    Monitor monitor{flags,
                    {[this](const StatusRecord& r) { statuses.push_back(r); },
                     [this](const QByteArray& k) { keys.push_back(k); },
                     [this](int slot) { fobs.push_back(slot); }}};
};

// One waiting all-zero status reply of the full payload size, long enough to decode into a record;
// the tick waits for it, dispatches it, and only then sends the next request.
TEST_F(MonitorTest, ATickReceivesOnceThenAsksForTheNextStatus) {
    port.unasked = {MakeFrame(cmd::kStatus, QByteArray(kStatusPayloadSize, '\0'))};
    monitor.Tick(exchange, host);
    EXPECT_EQ(statuses.size(), 1u);
    // Exactly one receive per tick, using the status wait.
    EXPECT_EQ(port.log->receiveWaits, std::vector<int>{kStatusReceiveMs});
    ASSERT_EQ(port.Sent().size(), 1u);
    // The request is a kStatus frame with 0 in its first field and no payload.
    EXPECT_EQ(port.Sent()[0], (Frame{0, cmd::kStatus, {}}));

    // No request while the poll is paused or a fob is being learned; the
    // receive goes on.
    flags.statusPollPauses = 1;
    monitor.Tick(exchange, host);
    flags.statusPollPauses = 0;
    // A nonzero fob countdown suppresses it too, even with the pause count back at 0.
    flags.fobLearnCountdown = 3;
    monitor.Tick(exchange, host);
    // Still only the request from the first tick.
    EXPECT_EQ(port.Sent().size(), 1u);
    // Skipping the request does not go through the pauser.
    EXPECT_EQ(pauser.pauses, 0);
}

TEST_F(MonitorTest, DispatchRules) {
    // Eight bytes, the length a touch-key read must have; the seven-byte case below is dropped.
    const QByteArray key("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    // One row per frame: the flags set before it, then the counts, the slot and the countdown
    // expected after it.
    struct Case {
        const char* what;
        Frame frame;
        bool keyWait;
        int countdown;
        std::size_t keys, fobs;
        int slot;
        int countdownAfter;
    } cases[] = {
        {"a key while none is awaited", MakeFrame(cmd::kTouchKeyRead, key), false, 0, 0, 0, 0, 0},
        {"a key while the dialog waits", MakeFrame(cmd::kTouchKeyRead, key), true, 0, 1, 0, 0, 0},
        {"a short key frame", MakeFrame(cmd::kTouchKeyRead, key.left(7)), true, 0, 0, 0, 0, 0},
        {"a fob with no learning window", MakeFrame(cmd::kKeeloqLearned, "\x23"), false, 0, 0, 0, 0,
         0},
        {"0x23 learned: row 3", MakeFrame(cmd::kKeeloqLearned, "\x23"), false, 20, 0, 1, 3, 0},
        {"slot 9 closes the window only", MakeFrame(cmd::kKeeloqLearned, "\x09"), false, 20, 0, 0,
         0, 0},
        {"a short status reply", MakeFrame(cmd::kStatus, QByteArray(10, '\0')), false, 0, 0, 0, 0,
         0},
    };
    // Recorders and both flags are reset for each case, so no case sees another's leftovers.
    for (const Case& c : cases) {
        keys.clear();
        fobs.clear();
        statuses.clear();
        flags.keyWait = c.keyWait;
        flags.fobLearnCountdown = c.countdown;
        // Dispatch handles one frame directly, with no receive.
        monitor.Dispatch(c.frame, host);
        EXPECT_EQ(keys.size(), c.keys) << c.what;
        if (c.keys) {
            EXPECT_EQ(keys[0], key) << c.what;
        }
        EXPECT_EQ(fobs.size(), c.fobs) << c.what;
        if (c.fobs) {
            EXPECT_EQ(fobs[0], c.slot) << c.what;
        }
        // Every case ends with the countdown at 0. A learned frame inside a window of 20 closes
        // it, whether the slot is reported (0x23 gives slot 3) or not (0x09).
        EXPECT_EQ(flags.fobLearnCountdown, c.countdownAfter) << c.what;
        // None of these frames produces a status record, the 10-byte status reply included.
        EXPECT_TRUE(statuses.empty()) << c.what;
    }
    // A DTMF frame is only logged, with its byte written in decimal.
    monitor.Dispatch(MakeFrame(cmd::kDtmfData, "\x07"), host);
    EXPECT_EQ(host.logLines, QStringList{QStringLiteral("Данные DTMF = 7")});
}

TEST_F(MonitorTest, ClockFramesAndRefusedTimes) {
    struct Case {
        bool time;
        const char* text;
        QByteArray payload;        // empty: refused, nothing sent
        bool laidOutWrong = false; // refused for its layout, not its value
    } cases[] = {
        {true, "07:30", QByteArray("\x07\x1e", 2)},
        {true, " 7:30", QByteArray("\x07\x1e", 2)},
        {true, "23:59", QByteArray("\x17\x3b", 2)},
        {true, "00:00", QByteArray("\x00\x00", 2)},
        {true, "99:99", {}},
        {true, "24:00", {}},
        {true, "12:60", {}},
        {true, "12:  ", {}, true},
        {true, "ab:cd", {}, true},
        {true, "7:30", {}, true},
        {true, "07-30", {}, true},
        {false, "31.12.09", QByteArray("\x1f\x0c\x09", 3)},
        {false, "29.02.24", QByteArray("\x1d\x02\x18", 3)},
        {false, "29.02.25", {}},
        {false, "00.01.10", {}},
        {false, "12.13.10", {}},
        {false, "32.01.10", {}},
        {false, "12/01/10", {}, true},
        {false, "1.1.26", {}, true},
    };
    for (const Case& c : cases) {
        // Sends are counted from here, so each case checks only its own frame.
        const std::size_t before = port.Sent().size();
        host.messages.clear();
        const QString text = QString::fromLatin1(c.text);
        // Both setters check the text, then either send one frame or show one message, and they
        // return whether they sent.
        const bool sent =
            c.time ? SetDeviceTime(exchange, host, text) : SetDeviceDate(exchange, host, text);
        EXPECT_EQ(sent, !c.payload.isEmpty()) << c.text;
        if (sent) {
            ASSERT_EQ(port.Sent().size(), before + 1) << c.text;
            // The time goes as hour then minute, the date as day, month and two-digit year:
            // "07:30" gives 0x07, 0x1E and "31.12.09" gives 0x1F, 0x0C, 0x09. " 7:30" passes
            // because a space may pad the hour, while the four-character "7:30" is refused for its
            // layout.
            EXPECT_EQ(port.Sent().back(),
                      (Frame{0, c.time ? cmd::kSetTime : cmd::kSetDate, c.payload}))
                << c.text;
            EXPECT_TRUE(host.messages.isEmpty());
        } else {
            EXPECT_EQ(port.Sent().size(), before) << c.text;
            ASSERT_EQ(host.messages.size(), 1) << c.text;
            // The same words as the image's refusals of a time or date; a
            // text laid out wrong is told the layout instead.
            const QString expected =
                c.laidOutWrong
                    ? (c.time ? QStringLiteral("Время '%1' не по образцу ЧЧ:ММ (например, 07:30)")
                              : QStringLiteral(
                                    "Дата '%1' не по образцу ДД.ММ.ГГ (например, 31.12.26)"))
                          .arg(text)
                : c.time ? QStringLiteral("Время '%1' не существует: допустимо от 00:00 до 23:59")
                               .arg(text)
                         : QStringLiteral("Дата '%1' не существует").arg(text);
            EXPECT_EQ(host.messages[0], expected);
        }
    }
    // Neither setter waits for a reply.
    EXPECT_EQ(port.ReceiveCalls(), 0);

    const std::size_t before = port.Sent().size();
    // The sync sends the time first, then the date, both taken from one QDateTime; the year 2026
    // goes as 26.
    ASSERT_TRUE(SyncDeviceClock(exchange, host, QDateTime(QDate(2026, 12, 13), QTime(4, 5))));
    ASSERT_EQ(port.Sent().size(), before + 2);
    EXPECT_EQ(port.Sent()[before], (Frame{0, cmd::kSetTime, QByteArray("\x04\x05", 2)}));
    // 13 December 2026 gives 0x0D, 0x0C, 0x1A.
    EXPECT_EQ(port.Sent()[before + 1], (Frame{0, cmd::kSetDate, QByteArray("\x0d\x0c\x1a", 3)}));
}

} // namespace
} // namespace kavel
