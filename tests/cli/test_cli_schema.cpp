// kavelctl schema checked by a validator of its own (python3-jsonschema):
// the export of a default and of a changed project passes, settings that
// import refuses do not.
#include "cli/CliFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace kavel::cli {
namespace {

using test::Ctl;
using test::Result;

// Runs the validator over the instance; empty when it passes, else what it said.
QString Validate(const QString& schemaPath, const QString& instancePath) {
    QProcess p;
    p.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import json, sys, jsonschema\n"
                        "schema = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                        "jsonschema.Draft202012Validator.check_schema(schema)\n"
                        "v = jsonschema.Draft202012Validator(schema)\n"
                        "errors = [e.message for e in v.iter_errors(json.load(open(sys.argv[2], "
                        "encoding='utf-8')))]\n"
                        "print('\\n'.join(errors)); sys.exit(1 if errors else 0)\n"),
         schemaPath, instancePath});
    if (!p.waitForFinished(60000))
        return QStringLiteral("the validator did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    return {};
}

class CliSchema : public test::CliFixture {
protected:
    void SetUp() override {
        CliFixture::SetUp();
        QProcess probe;
        probe.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"), QStringLiteral("import jsonschema")});
        ASSERT_TRUE(probe.waitForFinished(60000) && probe.exitCode() == 0)
            << "python3-jsonschema is missing: scripts/install-deps.sh installs it";
        const Result r = Ctl({QStringLiteral("schema"), QStringLiteral("-o"), Path("s.json")});
        ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty() && r.err.isEmpty());
    }
};

TEST_F(CliSchema, TheExportOfADefaultAndOfAChangedProjectPasses) {
    // Standard output holds the same schema as -o.
    const Result printed = Ctl({QStringLiteral("schema")});
    ASSERT_EQ(printed.status, kExitOk);
    EXPECT_EQ(printed.out.toUtf8(), Read(Path("s.json")));

    NewProjectFile(Path("default.kvd"));
    ASSERT_EQ(Ctl({QStringLiteral("export"), Path("default.kvd"), QStringLiteral("-o"),
                   Path("default.json")})
                  .status,
              kExitOk);
    EXPECT_EQ(Validate(Path("s.json"), Path("default.json")), QString());

    // Every kind of value changed: texts in Cyrillic, a key row in use with
    // its code, times, a list entry, thresholds, numbers at their limits.
    Write(Path("change.json"), R"({
        "ePIN": "4321", "eInp2Name": "Склад", "cbLink1En": true, "eTelNumLink1": "+79991234567",
        "touchKey1Code": "01 A2 B3 C4 D5 E6 F7 08", "touchKey1Name": "Иванов",
        "cbTouch1TempEnable": true, "meTouch1DelKeyTime": "23:59   31.12.29",
        "cbTouch1TemplateEnable": true, "eTouch1TamplateNum": 2,
        "cbTamplate2Rule1Enable": true, "meTamplate2Rule1": "08:00-17:30",
        "cbHighLevChoiceInp3": 2, "cbOutp2DoWhenInp3On": 1, "meCtrlTime1": "07:15",
        "tbHighBorderInp1": 4095, "tbLowBorderInp1": 100, "eInp1MaxAlCount": 255,
        "eGSMLowBalance": 99, "rbRele1Level": true, "rbRele1Impulse": false,
        "keeloq3Name": "Гараж", "cbKEELOQ3Enable": true
    })");
    const Result imported = Ctl(
        {QStringLiteral("import"), Path("change.json"), QStringLiteral("-o"), Path("changed.kvd")});
    ASSERT_EQ(imported.status, kExitOk) << imported.err.toStdString();
    EXPECT_TRUE(imported.err.isEmpty()) << imported.err.toStdString();
    ASSERT_EQ(Ctl({QStringLiteral("export"), Path("changed.kvd"), QStringLiteral("-o"),
                   Path("changed.json")})
                  .status,
              kExitOk);
    const QJsonObject changed = QJsonDocument::fromJson(Read(Path("changed.json"))).object();
    EXPECT_EQ(changed[QStringLiteral("touchKey1Name")].toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(Validate(Path("s.json"), Path("changed.json")), QString());
}

// What import refuses, the schema refuses too: an editor flags it before
// kavelctl would.
TEST_F(CliSchema, SettingsImportRefusesDoNotPass) {
    const char* refused[] = {
        R"({"noSuchKey": 1})",           R"({"cbLink1En": 1})",
        R"({"cbHighLevChoiceInp3": 4})", R"({"eInp1MaxAlCount": "12"})",
        R"({"eInp1MaxAlCount": -1})",    R"({"touchKey1Code": "01 A2 B3"})",
        R"({"meCtrlTime1": "7:15"})",    R"({"ePIN": "123456789012345678901234567890"})",
    };
    for (const char* json : refused) {
        Write(Path("bad.json"), json);
        EXPECT_NE(Validate(Path("s.json"), Path("bad.json")), QString()) << json;
        EXPECT_NE(
            Ctl({QStringLiteral("import"), Path("bad.json"), QStringLiteral("-o"), Path("bad.kvd")})
                .status,
            kExitOk)
            << json;
    }
}

} // namespace
} // namespace kavel::cli
