#pragma once
// The command line as a host of device operations: messages and warnings go
// to stderr, log lines too when asked for, questions are answered from a
// fixed choice.

#include "link/Host.h"

#include <QStringList>
#include <QTextStream>

namespace kavel::cli {

class CliHost final : public Host {
public:
    // assumeYes answers every question (a script cannot click).
    explicit CliHost(QTextStream& err, bool showLog = false, bool assumeYes = false)
        : err_(err), showLog_(showLog), assumeYes_(assumeYes) {}

    // The file or port the next messages are about: a message that does not
    // name it already is prefixed with it, so that a script's log says which.
    void SetSubject(const QString& subject) { subject_ = subject; }
    // Shows "done/total" on one line of stderr as an operation runs; for a
    // terminal only, so that a script's log holds no progress noise.
    void ShowProgress(bool on) { showProgress_ = on; }

    void AddLogLine(const QString& text) override;
    void ShowMessage(const QString& text) override;
    void Warn(const QString& text) override;
    bool AskYesNo(const QString& question) override;
    void Progress(int done, int total) override;

    // Every message shown, in order, so a command can tell how it went.
    const QStringList& Messages() const { return messages_; }

private:
    void Print(const QString& text);

    QTextStream& err_;
    bool showLog_;
    bool assumeYes_;
    QString subject_;
    bool showProgress_ = false;
    QStringList messages_;
};

} // namespace kavel::cli
