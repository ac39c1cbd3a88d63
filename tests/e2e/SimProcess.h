#pragma once
// kavel-sim started for one test: the pseudo-terminal it serves is the port
// name; stopped with SIGTERM at the end, and it must exit cleanly then.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kavel::test {

class SimProcess {
public:
    explicit SimProcess(const QStringList& args = {}) {
        process_.start(QStringLiteral(KAVEL_SIM_PATH), args);
        if (!process_.waitForStarted(5000))
            return;
        // The first line is the port name; wait for all of it.
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
        }
        port_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~SimProcess() { Stop(); }

    // Empty when the simulator did not come up.
    const QString& Port() const { return port_; }
    // The next terminal path it prints (after a pulled cable, the new one);
    // empty when none comes within five seconds.
    QString NextPort() {
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
        }
        port_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
        return port_;
    }
    qint64 Pid() const { return process_.processId(); }

    // SIGTERM, and the exit status it ended with (-1: did not end by itself).
    int Stop() {
        if (process_.state() == QProcess::NotRunning)
            return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
            return -1;
        }
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QProcess& Process() { return process_; }

private:
    QProcess process_;
    QString port_;
};

struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end and collects what it said; exit code -1 when it
// did not end within the time given.
inline RunResult RunProgram(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.start(program, args);
    RunResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline RunResult RunCtl(const QStringList& args) {
    return RunProgram(QStringLiteral(KAVEL_CTL_PATH), args, 30000);
}

// For command lines kavel-sim refuses or only answers (--help): it ends at
// once. One it takes by mistake serves until killed after a short while.
inline RunResult RunSim(const QStringList& args) {
    return RunProgram(QStringLiteral(KAVEL_SIM_PATH), args, 5000);
}

} // namespace kavel::test
