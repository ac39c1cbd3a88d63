// kavelctl diff and write --verify against project files and the demo controller.
#include "CliFixture.h"

#include "image/SettingsFields.h"
#include "project/Project.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavel::cli::test {
namespace {

// Each test starts from two fresh default project files, a.kvd and b.kvd, on the faulty demo
// controller, and the controller's image and voice are put back afterwards so a write in one test
// does not carry into the next.
class CliCompare : public CliOnFaultyDemo {
protected:
    void SetUp() override {
        CliOnFaultyDemo::SetUp();
        // Taken after the base SetUp, so it holds the state every test starts from.
        kept = DemoSimulator()->State();
        NewProjectFile(Path("a.kvd"));
        NewProjectFile(Path("b.kvd"));
    }
    void TearDown() override {
        // Restored before the base TearDown runs.
        DemoSimulator()->State().image = kept.image;
        DemoSimulator()->State().voice = kept.voice;
        CliOnFaultyDemo::TearDown();
    }
    // The project file with one setting changed.
    void Change(const char* file, const char* field, const QVariant& value) {
        // Opens, changes one field by its control name and saves under the same key, so the file
        // differs from a.kvd in exactly that field; a failed ASSERT here ends only this helper,
        // not the test.
        ConfigImage image{};
        DeviceSettings s;
        RecordingNoHost host;
        ASSERT_TRUE(OpenProject(Path(file), kDefaultImageKey, image, s, host));
        ASSERT_TRUE(SetField(s, QString::fromLatin1(field), value));
        ASSERT_TRUE(SaveProject(Path(file), kDefaultImageKey, s, image, host));
    }
    // Answers no to every question and turns any message into a test failure, so an open or save
    // that wants to tell the user something fails the test.
    struct RecordingNoHost final : Host {
        void AddLogLine(const QString&) override {}
        void ShowMessage(const QString& text) override { ADD_FAILURE() << text.toStdString(); }
        bool AskYesNo(const QString&) override { return false; }
    };
    SimState kept;
};

TEST_F(CliCompare, DiffExitsLikeDiff) {
    Change("b.kvd", "eInp3Name", QStringLiteral("Склад"));
    const QString demo = QStringLiteral("demo");
    struct Case {
        const char* what;
        QStringList args;
        int status;
        const char* out; // a line of standard output, or "" for none
        const char* err; // in standard error, or ""
    };
    // Exit codes: 0 for no differences, 1 when settings differ, 2 for bad arguments or a side that
    // cannot be read.
    const Case cases[] = {
        {"same file", {Path("a.kvd"), Path("a.kvd")}, 0, "", ""},
        {"one setting changed",
         {Path("a.kvd"), Path("b.kvd")},
         1,
         "Вход 3 / Название входа (eInp3Name): \"IN3\" -> \"Склад\"\n",
         ""},
        {"a file missing", {Path("a.kvd"), Path("none.kvd")}, 2, "", "none.kvd"},
        {"one side only", {Path("a.kvd")}, 2, "", "two sides"},
        {"the device twice",
         {QStringLiteral("device"), QStringLiteral("device"), QStringLiteral("--port"), demo},
         2,
         "",
         "one side"},
        {"the device without a port", {QStringLiteral("device"), Path("a.kvd")}, 2, "", "--port"},
        {"a port that is not there",
         {QStringLiteral("device"), Path("a.kvd"), QStringLiteral("--port"),
          QStringLiteral("/dev/kavel-no-such-port")},
         2,
         "",
         "/dev/kavel-no-such-port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case runs diff with its own arguments.
        const Result r = Ctl(QStringList{QStringLiteral("diff")} + c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        // Standard output is compared whole; standard error only by substring.
        EXPECT_EQ(r.out.toStdString(), c.out);
        // An empty expected err passes for any output, since every string contains the empty
        // string.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
}

TEST_F(CliCompare, DiffWithTheDeviceAfterAWriteAndAsJson) {
    // After writing b.kvd, the device must match it exactly (exit 0, no output), and a.kvd against
    // the device must show only the changed field.
    Change("b.kvd", "cbCallEnInp3Link2", true);
    const QString demo = QStringLiteral("demo");
    Result r = Ctl({QStringLiteral("write"), Path("b.kvd"), QStringLiteral("--port"), demo});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = Ctl({QStringLiteral("diff"), QStringLiteral("device"), Path("b.kvd"),
             QStringLiteral("--port"), demo});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());

    r = Ctl({QStringLiteral("diff"), Path("a.kvd"), QStringLiteral("device"),
             QStringLiteral("--json"), QStringLiteral("--port"), demo});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    // Output that is not a JSON array gives an empty array, so the size check fails and prints
    // what came out.
    const QJsonArray array = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(array.size(), 1) << r.out.toStdString();
    const QJsonObject d = array[0].toObject();
    EXPECT_EQ(d[QStringLiteral("control")].toString(), QStringLiteral("cbCallEnInp3Link2"));
    EXPECT_EQ(d[QStringLiteral("caption")].toString(), QStringLiteral("Дозвон: вход 3"));
    EXPECT_EQ(d[QStringLiteral("left")].toString(), QStringLiteral("нет"));
    // Left is a.kvd, right is the device, in argument order.
    EXPECT_EQ(d[QStringLiteral("right")].toString(), QStringLiteral("да"));
}

TEST_F(CliCompare, VerifiedWriteNamesTheSettingTheControllerDidNotKeep) {
    Change("b.kvd", "eInp3Name", QStringLiteral("Склад"));
    const QString demo = QStringLiteral("demo");
    // Input 3 is item 2 of section 7: the controller answers its write and keeps the old bytes.
    Failures().ignoreWrites.insert({7, 2});
    Result r = Ctl({QStringLiteral("write"), Path("b.kvd"), QStringLiteral("--verify"),
                    QStringLiteral("--port"), demo});
    // The read-back after the write shows the device still holds the old name, so the reported
    // difference runs from the file's "Склад" to the device's "IN3".
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Проверка записи не пройдена")))
        << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("Вход 3 / Название входа (eInp3Name): \"Склад\" -> \"IN3\"")))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());

    // Unchecked, the same write says nothing and succeeds: what --verify is for.
    r = Ctl({QStringLiteral("write"), Path("b.kvd"), QStringLiteral("--port"), demo});
    // The ignored write is still in effect here.
    EXPECT_EQ(r.status, kExitOk) << r.err.toStdString();

    // With writes kept again, verification finds nothing and standard error stays empty.
    Failures().ignoreWrites.clear();
    r = Ctl({QStringLiteral("write"), Path("b.kvd"), QStringLiteral("--verify"),
             QStringLiteral("--port"), demo});
    EXPECT_EQ(r.status, kExitOk) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

} // namespace
} // namespace kavel::cli::test
