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

struct CtlResult {
    int exitCode = -1;
    QString out;
    QString err;
};

inline CtlResult RunCtl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KAVEL_CTL_PATH), args);
    CtlResult r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace kavel::test
