#pragma once
// The command line as a host of device operations: messages and warnings go
// to stderr, log lines too when asked for, questions are answered from a
// fixed choice.

#include "link/Host.h"

#include <QStringList>
#include <QTextStream>

#include <functional>

namespace kavel::cli {

class CliHost final : public Host {
public:
    // assumeYes answers every question (a script cannot click); the question
    // then goes to the log, so a run confirmed in advance stays quiet.
    explicit CliHost(QTextStream& err, bool showLog = false, bool assumeYes = false)
        : err_(err), showLog_(showLog), assumeYes_(assumeYes) {}

    // The file or port the next messages are about: a message that does not
    // name it already is prefixed with it, so that a script's log says which.
    void SetSubject(const QString& subject) { subject_ = subject; }

    void AddLogLine(const QString& text) override;
    void ShowMessage(const QString& text) override;
    void Warn(const QString& text) override;
    bool AskYesNo(const QString& question) override;
    // Progress as one line rewritten in place; only when switched on (the
    // caller does that when stderr is a terminal, never in a script's log).
    void Progress(int done, int total) override;
    void SetShowProgress(bool show) { showProgress_ = show; }
    // What tells a cancel: the signal that asked the program to stop.
    void SetInterrupt(std::function<int()> interrupted) { interrupted_ = std::move(interrupted); }
    bool CancelRequested() override { return interrupted_ && interrupted_() != 0; }
    // Ends a progress line left open.
    void EndProgress();

    // Every message shown, in order, so a command can tell how it went.
    const QStringList& Messages() const { return messages_; }

private:
    void Print(const QString& text);

    QTextStream& err_;
    bool showLog_;
    bool assumeYes_;
    bool showProgress_ = false;
    bool progressOpen_ = false;
    QString subject_;
    QStringList messages_;
    std::function<int()> interrupted_;
};

} // namespace kavel::cli
