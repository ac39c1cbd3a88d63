// The simulated controller: its answers, its failure modes as the connection
// sees them (in-process, through the demo port and the wire framing), and its
// counters.
#include "link/LinkFakes.h"

#include "image/Checksums.h"
#include "link/CommandCodes.h"
#include "link/Connection.h"
#include "link/SerialFramePort.h"
#include "project/Project.h"
#include "sim/DemoFramePort.h"
#include "sim/SimLine.h"
#include "sim/Simulator.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace kavel {
namespace {

using test::CountingPauser;
using test::RecordingHost;

// The exact texts the connection reports to the host: the first when no controller gives a good
// probe echo, the second when one does but identification fails. The failure cases compare the
// host's messages against these.
const QString kNotFound = QString::fromUtf8("Устройство не найдено");
const QString kNotIdentified = QString::fromUtf8("Устройство не опознано!");

// Turns hex text into bytes. Spaces are removed first, so the expected frames can be written in
// byte groups.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Drains the simulator's outgoing queue in the order the replies were queued. Afterwards the queue
// is empty, so each check sees only the replies to requests sent since the previous drain.
std::vector<Frame> Replies(Simulator& sim) {
    std::vector<Frame> out;
    while (std::optional<Frame> f = sim.TakeOutgoing())
        out.push_back(*f);
    return out;
}

TEST(Simulator, AnswersProbeAndIdentification) {
    Simulator sim;
    sim.Receive(Frame{0, cmd::kProbe, Hex("55")});
    sim.Receive(Frame{0, cmd::kIdentify, {}});
    // Replies come back in request order. The probe is echoed with its payload unchanged, and
    // identification answers with a six-byte payload.
    EXPECT_EQ(Replies(sim),
              (std::vector<Frame>{Frame{0, cmd::kProbe, Hex("55")},
                                  Frame{0, cmd::kIdentify, Hex("01 02 03 04 1b 0a")}}));
    // A new serial changes only the last two bytes of the identification reply, low byte first:
    // 0xBEEF gives ef, then be.
    sim.State().serial = 0xBEEF;
    sim.Receive(Frame{0, cmd::kIdentify, {}});
    EXPECT_EQ(Replies(sim),
              (std::vector<Frame>{Frame{0, cmd::kIdentify, Hex("01 02 03 04 ef be")}}));
}

// A code with no handler gets no reply, yet both its own count and the total count it.
// ResetCounters sets both back to zero.
TEST(Simulator, UnknownCodesGoUnansweredButCounted) {
    Simulator sim;
    sim.Receive(Frame{0, 250, Hex("01")});
    EXPECT_TRUE(Replies(sim).empty());
    EXPECT_EQ(sim.ReceivedCount(250), 1);
    EXPECT_EQ(sim.ReceivedTotal(), 1);
    sim.ResetCounters();
    EXPECT_EQ(sim.ReceivedCount(250), 0);
    EXPECT_EQ(sim.ReceivedTotal(), 0);
}

TEST(Simulator, ANewCommandIsOneRegisteredHandler) {
    Simulator sim;
    // Register ties a code to a handler that answers through Reply; here the payload "hi" comes
    // back as "hi!" under the same code.
    sim.Register(250,
                 [](Simulator& s, const Frame& request) { s.Reply(250, request.payload + "!"); });
    sim.Receive(Frame{0, 250, "hi"});
    EXPECT_EQ(Replies(sim), (std::vector<Frame>{Frame{0, 250, "hi!"}}));
    // Failure modes apply to it like to every other command.
    sim.Failures().noReplyTo.insert(250);
    // Once the code is in noReplyTo, the same request leaves the outgoing queue empty.
    sim.Receive(Frame{0, 250, "hi"});
    EXPECT_TRUE(Replies(sim).empty());
}

TEST(Simulator, StopsAnsweringAfterNFrames) {
    Simulator sim;
    // With stopAfterFrames at 2, four probes bring two replies while the received count still
    // reaches four. The counters track what arrived, not what was answered.
    sim.Failures().stopAfterFrames = 2;
    for (int i = 0; i < 4; ++i)
        sim.Receive(Frame{0, cmd::kProbe, Hex("55")});
    EXPECT_EQ(Replies(sim).size(), 2u);
    EXPECT_EQ(sim.ReceivedCount(cmd::kProbe), 4);
}

// The connection against a demo port on a simulator of the test's own.
class DemoConnection : public ::testing::Test {
protected:
    // The simulator is shared, so the test sets failures and reads counters on the same simulator
    // the demo port talks to.
    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    CountingPauser pauser;
    RecordingHost host;
    // The factory ignores the port name it is given and builds a demo port on this test's
    // simulator.
    Connection link{[this](const QString&) { return std::make_unique<DemoFramePort>(sim); },
                    pauser};
};

TEST_F(DemoConnection, ConnectsAndCountsWhatWentOnTheWire) {
    // The serial set here comes back as the text "31337". A successful connect costs one probe and
    // one identification, two frames in all; disconnecting adds none and reports nothing.
    sim->State().serial = 31337;
    ASSERT_TRUE(link.Connect("demo", host));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(link.SerialNumberText(), "31337");
    EXPECT_EQ(sim->ReceivedCount(cmd::kProbe), 1);
    EXPECT_EQ(sim->ReceivedCount(cmd::kIdentify), 1);
    EXPECT_EQ(sim->ReceivedTotal(), 2);
    link.Disconnect(host);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(sim->ReceivedTotal(), 2) << "nothing is sent when disconnecting";
}

TEST_F(DemoConnection, FailureModesAsTheConnectionSeesThem) {
    // Each row names a failure setting and what the connection must show afterwards: the connect
    // result, IsConnected, the host's messages, the serial text and how many probes arrived.
    struct Case {
        const char* name;
        std::function<void(SimFailures&)> set;
        bool connected;
        QStringList messages;
        QString serial;
        int probes; // probe frames the controller received
    };
    // A missing or garbled probe echo leads to a second probe (count 2), so one garbled echo is
    // recovered and two are not, while a wrong echo ends the attempt after one probe. A failed
    // identification leaves the link connected, with an empty serial and the not-identified
    // message.
    const std::vector<Case> cases{
        {"healthy", [](SimFailures&) {}, true, {}, "2587", 1},
        {"no reply to the probe",
         [](SimFailures& f) { f.noReplyTo = {cmd::kProbe}; },
         false,
         {kNotFound},
         "",
         2},
        {"wrong probe echo",
         [](SimFailures& f) { f.wrongProbeEcho = true; },
         false,
         {kNotFound},
         "",
         1},
        {"no identification reply",
         [](SimFailures& f) { f.noReplyTo = {cmd::kIdentify}; },
         true,
         {kNotIdentified},
         "",
         1},
        {"stops after the probe",
         [](SimFailures& f) { f.stopAfterFrames = 1; },
         true,
         {kNotIdentified},
         "",
         1},
        {"stops at once", [](SimFailures& f) { f.stopAfterFrames = 0; }, false, {kNotFound}, "", 2},
        {"first probe echo garbled",
         [](SimFailures& f) { f.garbleReplies = 1; },
         true,
         {},
         "2587",
         2},
        {"both probe echoes garbled",
         [](SimFailures& f) { f.garbleReplies = 2; },
         false,
         {kNotFound},
         "",
         2},
        {"every reply garbled",
         [](SimFailures& f) { f.garbleReplies = -1; },
         false,
         {kNotFound},
         "",
         2},
        {"noise before replies", [](SimFailures& f) { f.lineNoise = true; }, true, {}, "2587", 1},
        {"restarts after the probe",
         [](SimFailures& f) { f.restartAfterFrames = 1; },
         true,
         {kNotIdentified},
         "",
         1},
        // The requests are lost on the way in: the controller sees none.
        {"every byte lost", [](SimFailures& f) { f.dropByteRate = 1; }, false, {kNotFound}, "", 0},
    };
    for (const Case& c : cases) {
        // Each case gets its own simulator and connection, so failure settings and counters never
        // carry over from one row to the next; only the pauser is reused.
        auto s = std::make_shared<Simulator>();
        c.set(s->Failures());
        RecordingHost h;
        Connection conn([&](const QString&) { return std::make_unique<DemoFramePort>(s); }, pauser);
        EXPECT_EQ(conn.Connect("demo", h), c.connected) << c.name;
        EXPECT_EQ(conn.IsConnected(), c.connected) << c.name;
        EXPECT_EQ(h.messages, c.messages) << c.name;
        EXPECT_EQ(conn.SerialNumberText(), c.serial) << c.name;
        EXPECT_EQ(s->ReceivedCount(cmd::kProbe), c.probes) << c.name;
    }
}

TEST_F(DemoConnection, AfterTwoGarbledEchoesTheNextAttemptWorks) {
    // A garble count of 2 spoils both probe echoes of the first attempt. The count is then spent,
    // so the second Connect succeeds with one more probe, three in all.
    sim->Failures().garbleReplies = 2;
    EXPECT_FALSE(link.Connect("demo", host));
    EXPECT_EQ(host.messages, QStringList{kNotFound});
    EXPECT_EQ(sim->ReceivedCount(cmd::kProbe), 2);
    EXPECT_TRUE(link.Connect("demo", host));
    EXPECT_EQ(link.SerialNumberText(), "2587");
    EXPECT_EQ(sim->ReceivedCount(cmd::kProbe), 3);
}

TEST_F(DemoConnection, ExchangeSkipsUnaskedFramesAndOpeningClearsOldOnes) {
    // This frame is queued before Connect opens the port, and opening discards it, so the exchange
    // never sees it.
    sim->SendUnasked(cmd::kDtmfData, "9"); // before the port opens: cleared
    ASSERT_TRUE(link.Connect("demo", host));
    EXPECT_EQ(link.SerialNumberText(), "2587");
    sim->SendUnasked(cmd::kTouchKeyRead, "key");
    // An unasked frame sent after connecting is returned by ReceiveOnce as sent. A second
    // ReceiveOnce gets nothing, so each frame is delivered once.
    const std::optional<Frame> f = link.GetExchange().ReceiveOnce(10);
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (Frame{0, cmd::kTouchKeyRead, QByteArray("key")}));
    EXPECT_FALSE(link.GetExchange().ReceiveOnce(10));
}

TEST(SimLine, AnswersBytesFedOneAtATime) {
    SimLine line(std::make_shared<Simulator>());
    // Two encoded requests, a probe and then an identification, are fed one byte at a time. Each
    // is answered once it is complete: the output starts with the probe echo, byte for byte the
    // same as its request, followed by the encoded identification reply.
    const QByteArray request = Hex("01 06 02 01 55 60 4b 00") + Hex("01 02 03 03 71 30 00");
    for (char b : request)
        line.Feed(QByteArrayView(&b, 1));
    EXPECT_EQ(line.TakeOutput(),
              Hex("01 06 02 01 55 60 4b 00 01 0b 03 06 01 02 03 04 1b 0a 9f 86 00"));
    // TakeOutput drains what it returns, so a second call finds nothing.
    EXPECT_TRUE(line.TakeOutput().isEmpty());
}

TEST(SimLine, GarbledRequestsAreNeverAnswered) {
    SimLine line(std::make_shared<Simulator>());
    // One changed byte makes the frame fail to decode. The simulator receives nothing (total 0),
    // nothing is answered, and the line's decoder counts one drop.
    line.Feed(Hex("01 06 02 01 56 60 4b 00")); // probe with a changed byte
    EXPECT_TRUE(line.TakeOutput().isEmpty());
    EXPECT_EQ(line.Sim().ReceivedTotal(), 0);
    EXPECT_EQ(line.Decoder().DropCount(), 1);
}

TEST(SimLine, LineFaultsReachTheReceiverAsDrops) {
    struct Case {
        const char* name;
        bool noise;
        int garble;
        std::deque<DropReason> drops;
        bool replyArrives;
    };
    // In each case a probe goes in and its encoded reply goes to a separate receiver. Noise shows
    // up as a BadCobs drop but leaves the reply intact; a garbled reply shows up as a CrcMismatch
    // drop and loses the frame. When both apply, the noise drop comes first.
    const Case cases[] = {
        {"garbled", false, 1, {DropReason::CrcMismatch}, false},
        {"noise", true, 0, {DropReason::BadCobs}, true},
        {"noise and garbled", true, 1, {DropReason::BadCobs, DropReason::CrcMismatch}, false},
    };
    for (const Case& c : cases) {
        SimLine line(std::make_shared<Simulator>());
        line.Sim().Failures().lineNoise = c.noise;
        line.Sim().Failures().garbleReplies = c.garble;
        line.Feed(EncodeFrame(Frame{0, cmd::kProbe, Hex("55")}));
        FrameDecoder receiver;
        receiver.Feed(line.TakeOutput());
        EXPECT_EQ(receiver.TakeDrops(), c.drops) << c.name;
        EXPECT_EQ(receiver.HasFrame(), c.replyArrives) << c.name;
        // A limited garble count runs out; the next reply is whole.
        line.Feed(EncodeFrame(Frame{0, cmd::kProbe, Hex("55")}));
        receiver.Feed(line.TakeOutput());
        EXPECT_EQ(receiver.TakeFrame().has_value(), true) << c.name;
    }
}

TEST(PortFactory, DemoIsTheSimulatorAndLastInTheList) {
    // ListPortNames ends with exactly one "demo". MakeFramePort gives a demo port for that name
    // and a serial port for other names, whether a path or a bare device name.
    const QStringList names = ListPortNames();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.last(), "demo");
    EXPECT_EQ(names.count("demo"), 1);
    EXPECT_NE(dynamic_cast<DemoFramePort*>(MakeFramePort("demo").get()), nullptr);
    EXPECT_NE(dynamic_cast<SerialFramePort*>(MakeFramePort("/dev/pts/5").get()), nullptr);
    EXPECT_NE(dynamic_cast<SerialFramePort*>(MakeFramePort("ttyUSB0").get()), nullptr);
}

// The demo controller keeps its memory between connections, like a real one.
TEST(PortFactory, DemoControllerOutlivesAConnection) {
    // DemoSimulator hands back one simulator across both connections, so the serial set here is
    // seen by each. The saved value is put back at the end because that simulator persists beyond
    // this test.
    const std::uint16_t saved = DemoSimulator()->State().serial;
    DemoSimulator()->State().serial = 777;
    CountingPauser pauser;
    RecordingHost host;
    {
        // This connection is destroyed when its block ends, before the second one is made.
        Connection link(MakeFramePort, pauser);
        ASSERT_TRUE(link.Connect("demo", host));
        EXPECT_EQ(link.SerialNumberText(), "777");
    }
    Connection again(MakeFramePort, pauser);
    ASSERT_TRUE(again.Connect("demo", host));
    EXPECT_EQ(again.SerialNumberText(), "777");
    DemoSimulator()->State().serial = saved;
}

// What a new user finds on the demo port: the program's default
// configuration as a write of it leaves a controller, and a disk that holds
// some of the default voice files but not all, each a plausible clip.
TEST(PortFactory, DemoControllerStartsWithTheDefaults) {
    const SimState& state = DemoSimulator()->State();
    ConfigImage image{};
    LoadDefaultImage(image);
    // The expected image is the default image with the start marks in bytes 0 and 1 and a transfer
    // checksum of the first 1456 bytes stored at index 1456.
    image[0] = kStartMark0;
    image[1] = kStartMark1;
    image[1456] = TransferChecksum(image.data(), 1456);
    EXPECT_EQ(state.image, image);
    VoiceTableBlock voice{};
    LoadDefaultVoiceTable(voice);
    // The voice table likewise holds the checksum of its first 560 bytes at index 560.
    voice[560] = TransferChecksum(voice.data(), 560);
    EXPECT_EQ(state.voice, voice);

    QStringList names;
    for (const SimFile& f : state.disk.Files())
        names.append(QString::fromLatin1(f.name));
    // At least two default voice names are on the disk and at least two are missing, so both the
    // present case and the absent case occur.
    int present = 0;
    for (int entry = 1; entry <= kVoiceEntryCount; ++entry)
        present += IsDeviceFile(names, DefaultVoiceFileName(entry)) ? 1 : 0;
    EXPECT_GE(present, 2);
    EXPECT_LE(present, kVoiceEntryCount - 2);
    for (const SimFile& f : state.disk.Files()) {
        // Each file has at least the 44 bytes of its header and starts with "RIFF". The
        // little-endian size at offset 4 equals the file size less 8, and the one at offset 40
        // equals the file size less 44.
        ASSERT_GE(f.data.size(), 44) << f.name.constData();
        EXPECT_TRUE(f.data.startsWith("RIFF")) << f.name.constData();
        EXPECT_EQ(qFromLittleEndian<quint32>(f.data.constData() + 4), f.data.size() - 8)
            << f.name.constData();
        EXPECT_EQ(qFromLittleEndian<quint32>(f.data.constData() + 40), f.data.size() - 44)
            << f.name.constData();
    }
    // The files occupy sectors, so fewer sectors are free than the disk holds.
    EXPECT_LT(state.disk.FreeSectors(), state.disk.TotalSectors());
}

} // namespace
} // namespace kavel
