#pragma once
// kavelctl run in-process through RunCli, in a folder of its own and with
// settings of its own, so the user's settings never leak into a run.

#include "cli/Commands.h"
#include "sim/DemoFramePort.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

namespace kavel::cli::test {

struct Result {
    int status;
    QString out;
    QString err;
};

// The program's ports ("demo" is the controller inside this process), with
// pauses that return at once: a poll limit runs out without waiting for it.
class InstantPauser final : public Pauser {
public:
    void Pause(int) override {}
};

// The journal of a firmware update in progress, in a folder of the test
// program's own: never the user's. CliFixture starts each test without one.
inline QString JournalPath() {
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("kavel/firmware-update.json"));
}

inline DeviceEnvironment TestEnvironment() {
    static InstantPauser pauser;
    DeviceEnvironment env = SystemEnvironment();
    env.pauser = &pauser;
    env.showProgress = false;
    env.firmwareJournal = JournalPath();
    return env;
}

inline Result Ctl(const QStringList& args, const DeviceEnvironment& env = TestEnvironment()) {
    QString out, err;
    QTextStream o(&out), e(&err);
    const int status = RunCli(QStringList{QStringLiteral("kavelctl")} + args, {o, e}, env);
    o.flush();
    e.flush();
    return {status, out, err};
}

class CliFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QTemporaryDir settingsDir;

    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel")).clear();
        QFile::remove(JournalPath());
    }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void NewProjectFile(const QString& path) {
        const Result r = Ctl({QStringLiteral("new"), QStringLiteral("-o"), path});
        ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    }
};

// Against the demo controller inside the process with a fault switched on
// (Failures()), cleared again after each test. Its stand-in for a user at
// the key reader is off meanwhile, and what earlier tests left on its timers
// is dropped: a receive that finds nothing else would wait on the wall clock
// for such a frame.
class CliOnFaultyDemo : public CliFixture {
protected:
    void SetUp() override {
        CliFixture::SetUp();
        keyWhenQuietFor = DemoSimulator()->State().live.keyWhenQuietFor;
        DemoSimulator()->State().live.keyWhenQuietFor.reset();
        DemoSimulator()->SetClock(SteadySimClock());
    }
    void TearDown() override {
        DemoSimulator()->Failures() = SimFailures{};
        DemoSimulator()->State().live.keyWhenQuietFor = keyWhenQuietFor;
    }
    static SimFailures& Failures() { return DemoSimulator()->Failures(); }

    std::optional<std::chrono::milliseconds> keyWhenQuietFor;
};

} // namespace kavel::cli::test
