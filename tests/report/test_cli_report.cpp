// kavelctl report: in-process through RunCli for the outcomes and exit
// statuses, and once as the real program on a machine without a display.
#include "cli/CliFixture.h"
#include "report/PdfText.h"

#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

namespace kavel::cli {
namespace {

using kavel::test::PdfText;
using test::Ctl;
using test::Result;

// A fixed moment, so the report's date is known in advance.
const QDateTime kNow(QDate(2025, 5, 14), QTime(10, 30));

class CliReport : public test::CliFixture {
protected:
    // A project with a PIN, a password, a key and a named input of its own.
    void SetUp() override {
        CliFixture::SetUp();
        // Raw JSON settings for import, including a PIN, an SMS password, a key code and a named
        // input.
        Write(Path("site.json"),
              R"({"ePIN": "4826", "eSMSPass": "smsPw77", "eInp3Name": "Склад",
                  "cbLink2En": true, "eTelNumLink2": "+79005550102",
                  "touchKey1Code": "7B 00 00 0E 2F 4A 3C 01", "touchKey1Name": "Иванов"})");
        const Result r = Ctl(
            {QStringLiteral("import"), Path("site.json"), QStringLiteral("-o"), Path("site.kvd")});
        // A failed import stops SetUp, so no test runs without site.kvd.
        ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    }

    // kavelctl at a fixed moment, so the report's date is known.
    static Result CtlAt(const QStringList& args) {
        // Output goes into strings rather than the terminal.
        QString out, err;
        QTextStream o(&out), e(&err);
        DeviceEnvironment env = test::TestEnvironment();
        env.now = [] { return kNow; };
        // argv[0] is prepended as the real program would get it; env.now replaces the clock with
        // kNow.
        const int status = RunCli(QStringList{QStringLiteral("kavelctl")} + args, {o, e}, env);
        // QTextStream buffers its writes, so flushing is needed before the strings hold the full
        // output.
        o.flush();
        e.flush();
        return {status, out, err};
    }
};

TEST_F(CliReport, ProjectFileReportHidesSecretsUnlessAsked) {
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "--show-secrets" : "hidden");
        QStringList args{QStringLiteral("report"), Path("site.kvd"), QStringLiteral("-o"),
                         Path("r.pdf")};
        if (show)
            args.prepend(QStringLiteral("--show-secrets")); // options before the command too
        const Result r = CtlAt(args);
        ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
        // A successful report prints nothing at all.
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(r.err, QString());
        const QString text = PdfText(Path("r.pdf"));
        for (const char* expected :
             {"Отчёт о настройке контроллера", "14.05.2025", "site.kvd", "Склад", "+79005550102",
              "Иванов", "4A 3C 01", "Серийный номер не известен",
              "Таблица голосовых сообщений не известна"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
        // The PIN, the SMS password and the first bytes of the key code appear only with
        // --show-secrets; the key code's last bytes are always shown.
        for (const char* secret : {"4826", "smsPw77", "7B 00 00 0E"})
            EXPECT_EQ(text.contains(QString::fromUtf8(secret)), show) << secret;
    }
}

TEST_F(CliReport, VoiceTableFileIsShown) {
    QStringList lines;
    // Forty lines, one per event; both the first and the last must reach the report.
    for (int e = 1; e <= 40; ++e)
        lines << QStringLiteral("EV%1.WAV").arg(e);
    Write(Path("voice.txt"), lines.join(u'\n').toUtf8());
    const Result r = CtlAt({QStringLiteral("report"), Path("site.kvd"), QStringLiteral("--voice"),
                            Path("voice.txt"), QStringLiteral("-o"), Path("r.pdf")});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    const QString text = PdfText(Path("r.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("EV1.WAV")));
    EXPECT_TRUE(text.contains(QStringLiteral("EV40.WAV")));
    // With a voice file given, the report no longer says the voice table is unknown.
    EXPECT_FALSE(text.contains(QStringLiteral("не известна: файл проекта")));
}

// The controller's own configuration, read for the report, with its serial.
TEST_F(CliReport, DeviceReportReadsTheController) {
    const Result r =
        CtlAt({QStringLiteral("report"), QStringLiteral("device"), QStringLiteral("--port"),
               QString::fromLatin1(kDemoPortName), QStringLiteral("-o"), Path("d.pdf")});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    const QString text = PdfText(Path("d.pdf"));
    // The serial is taken from the demo simulator's state, so it always matches the simulator.
    const QString serial = QString::number(DemoSimulator()->State().serial);
    EXPECT_TRUE(text.contains(QStringLiteral("Серийный номер ") + serial))
        << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("контроллер, порт demo")));
    // The default voice table the demo controller holds.
    EXPECT_TRUE(text.contains(QStringLiteral("PASS_ENT.WAV")));
    // Secrets stay hidden in a device report too.
    EXPECT_FALSE(text.contains(QStringLiteral("9654"))); // the default PIN
}

TEST_F(CliReport, UsageErrors) {
    const struct {
        const char* why;
        QStringList args;
    } cases[] = {
        {"no -o", {QStringLiteral("report"), Path("site.kvd")}},
        {"no source", {QStringLiteral("report"), QStringLiteral("-o"), Path("r.pdf")}},
        {"two sources",
         {QStringLiteral("report"), Path("site.kvd"), Path("site.kvd"), QStringLiteral("-o"),
          Path("r.pdf")}},
        {"standard output",
         {QStringLiteral("report"), Path("site.kvd"), QStringLiteral("-o"), QStringLiteral("-")}},
        {"output is the input",
         {QStringLiteral("report"), Path("site.kvd"), QStringLiteral("-o"), Path("site.kvd")}},
        {"device without a port",
         {QStringLiteral("report"), QStringLiteral("device"), QStringLiteral("-o"), Path("r.pdf")}},
        {"device with a voice file",
         {QStringLiteral("report"), QStringLiteral("device"), QStringLiteral("--port"),
          QStringLiteral("demo"), QStringLiteral("--voice"), Path("v.txt"), QStringLiteral("-o"),
          Path("r.pdf")}},
        {"--show-secrets elsewhere",
         {QStringLiteral("export"), Path("site.kvd"), QStringLiteral("--show-secrets")}},
    };
    // Every usage error must exit with kExitUsage before creating the output file.
    for (const auto& c : cases) {
        const Result r = CtlAt(c.args);
        EXPECT_EQ(r.status, kExitUsage) << c.why << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("r.pdf"))) << c.why;
    }
}

TEST_F(CliReport, FailuresNameTheFileOrPort) {
    Write(Path("bad.kvd"), "not a project");
    // 100 KiB of 'x' is not a voice table.
    Write(Path("bad.txt"), QByteArray(100 * 1024, 'x'));
    const QString missingDir = Path("no/such/dir/r.pdf");
    const QString fifo = Path("pipe");
    // No process ever opens this pipe for reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("adir")));
    const struct {
        const char* why;
        QStringList args;
        QString named;
    } cases[] = {
        {"missing project",
         {QStringLiteral("report"), Path("none.kvd"), QStringLiteral("-o"), Path("r.pdf")},
         Path("none.kvd")},
        {"not a project",
         {QStringLiteral("report"), Path("bad.kvd"), QStringLiteral("-o"), Path("r.pdf")},
         Path("bad.kvd")},
        {"not a voice table",
         {QStringLiteral("report"), Path("site.kvd"), QStringLiteral("--voice"), Path("bad.txt"),
          QStringLiteral("-o"), Path("r.pdf")},
         Path("bad.txt")},
        {"output folder missing",
         {QStringLiteral("report"), Path("site.kvd"), QStringLiteral("-o"), missingDir},
         missingDir},
        // Never replaced by a file: the disk being full is said so; a FIFO
        // nobody reads and a folder are refused.
        {"the full device",
         {QStringLiteral("report"), Path("site.kvd"), QStringLiteral("-o"),
          QStringLiteral("/dev/full")},
         QStringLiteral("на диске нет места")},
        {"a FIFO nobody reads",
         {QStringLiteral("report"), Path("site.kvd"), QStringLiteral("-o"), fifo},
         fifo},
        {"a folder",
         {QStringLiteral("report"), Path("site.kvd"), QStringLiteral("-o"), Path("adir")},
         Path("adir")},
        {"from the controller into a folder, before connecting",
         {QStringLiteral("report"), QStringLiteral("device"), QStringLiteral("--port"),
          Path("ttyNone"), QStringLiteral("-o"), Path("adir")},
         Path("adir")},
        {"no such port",
         {QStringLiteral("report"), QStringLiteral("device"), QStringLiteral("--port"),
          Path("ttyNone"), QStringLiteral("-o"), Path("r.pdf")},
         Path("ttyNone")},
    };
    // Every failure must exit with kExitFailed, name the file or port concerned, and leave no
    // r.pdf behind.
    for (const auto& c : cases) {
        const Result r = CtlAt(c.args);
        EXPECT_EQ(r.status, kExitFailed) << c.why << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.named)) << c.why << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("r.pdf"))) << c.why;
    }
}

// The real program, as an installer runs it over ssh: no display, no
// platform chosen, and still a PDF and not a word on the terminal.
TEST_F(CliReport, RealProgramNeedsNoDisplay) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these variables removed, Qt must choose a platform on its own, as over ssh.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    // Points settings at the fixture's directory, so the user's own settings are never read or
    // written.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsDir.path());
    // A login session has one; without it Qt's GUI part warns on stderr.
    QTemporaryDir runtimeDir;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KAVEL_CTL_PATH),
            {QStringLiteral("report"), Path("site.kvd"), QStringLiteral("-o"), Path("p.pdf")});
    // A program that hangs fails here after 60 seconds instead of blocking the suite.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), kExitOk) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(p.readAllStandardError(), QByteArray());
    // The PDF must hold the imported input name, so a real report was written.
    EXPECT_TRUE(PdfText(Path("p.pdf")).contains(QStringLiteral("Склад")));
}

} // namespace
} // namespace kavel::cli
