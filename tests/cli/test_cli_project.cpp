// kavelctl new, export and import, run in-process through RunCli, and once
// as the real program.
#include "cli/CliFixture.h"
#include "image/Checksums.h"
#include "project/Project.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace kavel::cli {
namespace {

using test::Ctl;
using test::Result;

// Runs project commands in-process against files in the fixture's directory.
class CliProject : public test::CliFixture {
protected:
    // Exports kvd to stdout, with extra options placed before the command as --image-key is given,
    // and returns the parsed object. A failed run or bad JSON is reported and yields an empty
    // object, so the checks made on it fail as well.
    QJsonObject Export(const QString& kvd, const QStringList& extra = {}) {
        const Result r = Ctl(extra + QStringList{QStringLiteral("export"), kvd});
        EXPECT_EQ(r.status, kExitOk) << r.err.toStdString();
        QJsonParseError e{};
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << r.out.toStdString();
        return doc.object();
    }
};

TEST_F(CliProject, NewWritesTheDefaultProject) {
    const Result r = Ctl({QStringLiteral("new"), QStringLiteral("-o"), Path("new.kvd")});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    // The new file must open with the default image key.
    const auto image = ParseProjectFile(Read(Path("new.kvd")), kDefaultImageKey);
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)[0], 0x55);
    EXPECT_EQ((*image)[1], 0xAA);
    const auto& def = DefaultImage();
    // Bytes 0 and 1 are checked above against fixed values. From byte 2 up to kImageDeviceBytes
    // each byte must equal the default image, and bytes past that are not compared.
    for (int b = 2; b < kImageDeviceBytes; ++b)
        EXPECT_EQ((*image)[b], def[b]) << b;
}

// Each exported value takes the JSON type of its setting: the PIN and times as text, on/off
// settings as booleans, levels and choices as numbers, and an unset key code as empty text.
TEST_F(CliProject, ExportTypesFollowTheControls) {
    ASSERT_EQ(Ctl({QStringLiteral("new"), QStringLiteral("-o"), Path("p.kvd")}).status, kExitOk);
    const QJsonObject json = Export(Path("p.kvd"));
    EXPECT_EQ(json.value(QStringLiteral("ePIN")), QJsonValue(QStringLiteral("9654")));
    EXPECT_EQ(json.value(QStringLiteral("cbGSMLowBalance")), QJsonValue(true));
    EXPECT_EQ(json.value(QStringLiteral("rbOut1Level")), QJsonValue(true));
    EXPECT_EQ(json.value(QStringLiteral("rbOut1Impulse")), QJsonValue(false));
    EXPECT_EQ(json.value(QStringLiteral("eGSMLowBalance")), QJsonValue(5));
    EXPECT_EQ(json.value(QStringLiteral("eHighLevTimeout")), QJsonValue(40));
    EXPECT_EQ(json.value(QStringLiteral("tbHighBorderInp1")), QJsonValue(0));
    EXPECT_EQ(json.value(QStringLiteral("cbAlertTypePoint1")), QJsonValue(0));
    EXPECT_EQ(json.value(QStringLiteral("meCtrlTime1")), QJsonValue(QStringLiteral("00:00")));
    EXPECT_EQ(json.value(QStringLiteral("meTamplate1Rule1")),
              QJsonValue(QStringLiteral("00:00-00:00")));
    EXPECT_EQ(json.value(QStringLiteral("touchKey1Code")), QJsonValue(QString()));
    EXPECT_EQ(json.value(QStringLiteral("eTouch1TamplateNum")), QJsonValue(1));

    // -o writes the same JSON to a file.
    const Result r =
        Ctl({QStringLiteral("export"), Path("p.kvd"), QStringLiteral("-o"), Path("p.json")});
    ASSERT_EQ(r.status, kExitOk);
    // The file written with -o holds the same object as stdout.
    EXPECT_EQ(QJsonDocument::fromJson(Read(Path("p.json"))).object(), json);
}

// The edited values are chosen to pass the value rules untouched, so the export can equal the
// edited object exactly. For example, a high bar of 3000 sits above a low bar of 1000, and Impulse
// is on with Level off.
TEST_F(CliProject, ImportedSettingsExportAgainUnchanged) {
    ASSERT_EQ(Ctl({QStringLiteral("new"), QStringLiteral("-o"), Path("base.kvd")}).status, kExitOk);
    QJsonObject json = Export(Path("base.kvd"));
    json[QStringLiteral("ePIN")] = QStringLiteral("4321");
    json[QStringLiteral("eInp2Name")] = QStringLiteral("Окно");
    json[QStringLiteral("cbLink3En")] = true;
    json[QStringLiteral("eTelNumLink3")] = QStringLiteral("+79001234567");
    json[QStringLiteral("cbSMSEnInp10Link3")] = true;
    json[QStringLiteral("tbHighBorderInp4")] = 3000;
    json[QStringLiteral("tbLowBorderInp4")] = 1000;
    json[QStringLiteral("cbHighLevChoiceInp4")] = -1;
    json[QStringLiteral("rbRele2Impulse")] = true;
    json[QStringLiteral("rbRele2Level")] = false;
    json[QStringLiteral("touchKey2Code")] = QStringLiteral("01 02 03 04 05 06 07 08");
    json[QStringLiteral("touchKey2Name")] = QStringLiteral("Иван");
    json[QStringLiteral("meTouch2DelKeyTime")] = QStringLiteral("10:20   01.02.27");
    json[QStringLiteral("eTouch2TamplateNum")] = 3;
    json[QStringLiteral("cbTamplate3Rule2Enable")] = true;
    json[QStringLiteral("meTamplate3Rule2")] = QStringLiteral("08:00-18:30");
    json[QStringLiteral("keeloq5Name")] = QStringLiteral("fob");
    json[QStringLiteral("cbKEELOQ5Enable")] = true;
    Write(Path("in.json"), QJsonDocument(json).toJson());

    const Result r =
        Ctl({QStringLiteral("import"), Path("in.json"), QStringLiteral("-o"), Path("out.kvd")});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    // Whole objects are compared, so every key left untouched must come back too.
    EXPECT_EQ(Export(Path("out.kvd")), json);
}

TEST_F(CliProject, ImportAppliesValueRulesOverABase) {
    ASSERT_EQ(Ctl({QStringLiteral("new"), QStringLiteral("-o"), Path("base.kvd")}).status, kExitOk);
    // a.kvd changes two keys from the defaults and becomes the base for b.json.
    Write(Path("a.json"), R"({"ePIN": "1111", "eInp1TimeoutHighLev": 7})");
    ASSERT_EQ(
        Ctl({QStringLiteral("import"), Path("a.json"), QStringLiteral("-o"), Path("a.kvd")}).status,
        kExitOk);
    // Only the keys given change; the rest comes from the base.
    Write(Path("b.json"),
          R"({"eGSMLowBalance": 150, "tbLowBorderInp1": 2000, "eOut1ImpulseLen": 300})");
    const Result r = Ctl({QStringLiteral("import"), Path("b.json"), QStringLiteral("-o"),
                          Path("b.kvd"), QStringLiteral("--base"), Path("a.kvd")});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    const QJsonObject json = Export(Path("b.kvd"));
    EXPECT_EQ(json.value(QStringLiteral("ePIN")), QJsonValue(QStringLiteral("1111")));
    EXPECT_EQ(json.value(QStringLiteral("eInp1TimeoutHighLev")), QJsonValue(7));
    // Out-of-range numbers are brought to a limit rather than refused: 150 comes back as 99, and
    // 300 as 255.
    EXPECT_EQ(json.value(QStringLiteral("eGSMLowBalance")), QJsonValue(99));
    EXPECT_EQ(json.value(QStringLiteral("eOut1ImpulseLen")), QJsonValue(255));
    // The lower bar pushes the upper one along: both at the lower value.
    EXPECT_EQ(json.value(QStringLiteral("tbHighBorderInp1")), QJsonValue(2000));
    EXPECT_EQ(json.value(QStringLiteral("tbLowBorderInp1")), QJsonValue(2000));
}

// Each bad input must fail, name the offending key or the file in stderr, and leave no output
// file.
TEST_F(CliProject, BadImportsNameTheKeyAndWriteNothing) {
    struct Case {
        const char* json;
        const char* mentions;
    } cases[] = {
        {R"({"eNoSuch": 1})", "eNoSuch"},
        {R"({"cbLink1En": 1})", "cbLink1En"},
        {R"({"eInp1RecTime": "5"})", "eInp1RecTime"},
        {R"({"tbLowBorderInp1": 1.5})", "tbLowBorderInp1"},
        {R"({"ePIN": 1234})", "ePIN"},
        {R"({"cbAlertTypePoint2": 4})", "cbAlertTypePoint2"},
        {R"({"meCtrlTime3": "ab:cd"})", "meCtrlTime3"},
        {R"({"eInp1Name": "中"})", "eInp1Name"},
        {R"({"touchKey1Code": "ZZ 00 00 00 00 00 00 00", "touchKey1Name": "x"})", "touchKey1Code"},
        {R"([1, 2])", "object"},
        {R"({"ePIN": )", "in.json"},
    };
    for (const Case& c : cases) {
        Write(Path("in.json"), c.json);
        // Removed first, so the existence check speaks for this run only.
        QFile::remove(Path("out.kvd"));
        const Result r =
            Ctl({QStringLiteral("import"), Path("in.json"), QStringLiteral("-o"), Path("out.kvd")});
        // The result is kExitFailed rather than a usage error, because the command line is valid
        // and only the content is bad.
        EXPECT_EQ(r.status, kExitFailed) << c.json;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.mentions)))
            << c.json << " -> " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("out.kvd"))) << c.json;
    }
}

// A missing -o or input, and an image key that is out of range or not a number, are usage errors,
// and none of these refused runs writes k.kvd.
TEST_F(CliProject, UsageErrorsAndTheImageKey) {
    EXPECT_EQ(Ctl({QStringLiteral("new")}).status, kExitUsage);
    EXPECT_EQ(Ctl({QStringLiteral("export")}).status, kExitUsage);
    EXPECT_EQ(Ctl({QStringLiteral("import"), Path("x.json")}).status, kExitUsage);
    EXPECT_EQ(Ctl({QStringLiteral("--image-key"), QStringLiteral("256"), QStringLiteral("new"),
                   QStringLiteral("-o"), Path("k.kvd")})
                  .status,
              kExitUsage);
    EXPECT_EQ(Ctl({QStringLiteral("--image-key"), QStringLiteral("0xZZ"), QStringLiteral("new"),
                   QStringLiteral("-o"), Path("k.kvd")})
                  .status,
              kExitUsage);
    EXPECT_FALSE(QFile::exists(Path("k.kvd")));

    // Each command's own help is shown, not taken for a usage error.
    for (const char* command : {"new", "export", "import"}) {
        // --help after a command prints that command's help, listing --output, and exits kExitOk.
        const Result help = Ctl({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(help.status, kExitOk) << command << ": " << help.err.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("--output"))) << command;
    }
    // ports and info take no positional arguments, so a stray one is a usage error with nothing on
    // stdout.
    for (const char* command : {"ports", "info"}) {
        const Result help = Ctl({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(help.status, kExitOk) << command << ": " << help.err.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("--help"))) << command;
        const Result stray = Ctl({QString::fromLatin1(command), QStringLiteral("extra")});
        EXPECT_EQ(stray.status, kExitUsage) << command;
        EXPECT_TRUE(stray.out.isEmpty()) << command;
    }

    // A file written with one key opens with the same key, given either way, and no other.
    ASSERT_EQ(Ctl({QStringLiteral("--image-key"), QStringLiteral("0x1f"), QStringLiteral("new"),
                   QStringLiteral("-o"), Path("k.kvd")})
                  .status,
              kExitOk);
    // The key given as 0x1f opens the file, and the same key given in decimal as 31 exports the
    // default PIN.
    EXPECT_TRUE(ParseProjectFile(Read(Path("k.kvd")), 0x1F));
    EXPECT_EQ(Export(Path("k.kvd"), {QStringLiteral("--image-key"), QStringLiteral("31")})
                  .value(QStringLiteral("ePIN")),
              QJsonValue(QStringLiteral("9654")));
    // With another key the checks pass (the header is not scrambled) but the
    // image is another: the key matters to the content, not to the opening.
    const Result other = Ctl({QStringLiteral("export"), Path("k.kvd")});
    EXPECT_EQ(other.status, kExitOk);
    // "9654" is the default PIN exported above. Its absence shows the content was read with the
    // default key instead of 0x1f.
    EXPECT_FALSE(other.out.contains(QStringLiteral("\"9654\"")));

    // A missing file and a file that is no project both fail, the latter with the not-a-project
    // message.
    const Result missing = Ctl({QStringLiteral("export"), Path("missing.kvd")});
    EXPECT_EQ(missing.status, kExitFailed);
    Write(Path("junk.kvd"), "not a project");
    const Result junk = Ctl({QStringLiteral("export"), Path("junk.kvd")});
    EXPECT_EQ(junk.status, kExitFailed);
    EXPECT_TRUE(junk.err.contains(kNotProjectFileMessage));
}

// Runs the built program as a child through QProcess, reusing one QProcess for two runs in turn
// and giving each 30 seconds to finish.
TEST_F(CliProject, RealProgramRoundTrip) {
    QProcess p;
    p.start(QStringLiteral(KAVEL_CTL_PATH),
            {QStringLiteral("new"), QStringLiteral("-o"), Path("r.kvd")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), kExitOk) << p.readAllStandardError().toStdString();
    p.start(QStringLiteral(KAVEL_CTL_PATH), {QStringLiteral("export"), Path("r.kvd")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), kExitOk);
    const QJsonObject json = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    // A default input name on stdout shows the export went through the real program's output.
    EXPECT_EQ(json.value(QStringLiteral("eInp10Name")), QJsonValue(QStringLiteral("IN10")));
}

} // namespace
} // namespace kavel::cli
