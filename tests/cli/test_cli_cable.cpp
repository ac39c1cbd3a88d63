// kavelctl against the demo controller when its cable is pulled mid-way: exit
// 1 at once with the message naming the port, and no local file left behind.
#include "cli/CliFixture.h"

#include "link/Exchange.h"
#include "session/Operations.h"
#include "sim/DemoFramePort.h"

#include <QFileInfo>

namespace kavel::cli {
namespace {

using test::Ctl;
using test::Result;

class CliCable : public test::CliFixture {
protected:
    void TearDown() override { DemoSimulator()->PlugCableBack(); }
};

TEST_F(CliCable, EveryTransferStopsAtOnceWithTheMessageAndLeavesNoFile) {
    NewProjectFile(Path("site.kvd"));
    Write(Path("tone.wav"), QByteArray(3000, '\x11'));
    ASSERT_TRUE(DemoSimulator()->State().disk.Put("BIG.WAV", QByteArray(3000, '\x22')));
    struct Case {
        const char* name;
        QStringList args;
        const char* leavesNo; // a local file that must not appear ("" for none)
        QString then;         // said after the loss ("" for nothing)
    } cases[] = {
        {"read", {QStringLiteral("read"), QStringLiteral("-o"), Path("out.kvd")}, "out.kvd", {}},
        // The cable goes in the backup read: the write never starts.
        {"write",
         {QStringLiteral("write"), Path("site.kvd")},
         "",
         "\n" + kMsgBackupFailed.arg(QStringLiteral("Запись проекта"))},
        {"write without the backup",
         {QStringLiteral("write"), Path("site.kvd"), QStringLiteral("--no-backup")},
         "",
         {}},
        {"upload", {QStringLiteral("audio"), QStringLiteral("put"), Path("tone.wav")}, "", {}},
        {"download",
         {QStringLiteral("audio"), QStringLiteral("get"), QStringLiteral("BIG.WAV"),
          QStringLiteral("-o"), Path("big.wav")},
         "big.wav",
         {}},
    };
    for (const Case& c : cases) {
        // Connecting takes the probe and the identification; the cable goes
        // a few frames into the transfer.
        DemoSimulator()->Failures().pullCableAfterFrames = 6;
        const Result r =
            Ctl(c.args + QStringList{QStringLiteral("--port"), QStringLiteral("demo")});
        EXPECT_EQ(r.status, kExitFailed) << c.name;
        EXPECT_EQ(r.err, QStringLiteral("demo: ") + QString::fromUtf8(kMsgPortLost) + c.then + "\n")
            << c.name << ": " << r.err.toStdString();
        if (*c.leavesNo) {
            EXPECT_FALSE(QFileInfo::exists(Path(c.leavesNo))) << c.name;
        }
        // Plugged back in: the same command goes through.
        DemoSimulator()->PlugCableBack();
    }
    EXPECT_EQ(Ctl({QStringLiteral("read"), QStringLiteral("-o"), Path("out.kvd"),
                   QStringLiteral("--port"), QStringLiteral("demo")})
                  .status,
              kExitOk);
}

} // namespace
} // namespace kavel::cli
