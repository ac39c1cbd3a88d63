#pragma once
// kavelctl run in-process through RunCli, in a folder of its own and with
// settings of its own, so the user's settings never leak into a run.

#include "cli/Commands.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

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

inline DeviceEnvironment TestEnvironment() {
    static InstantPauser pauser;
    DeviceEnvironment env = SystemEnvironment();
    env.pauser = &pauser;
    env.showProgress = false;
    return env;
}

inline Result Ctl(const QStringList& args) {
    QString out, err;
    QTextStream o(&out), e(&err);
    const int status =
        RunCli(QStringList{QStringLiteral("kavelctl")} + args, {o, e}, TestEnvironment());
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

} // namespace kavel::cli::test
