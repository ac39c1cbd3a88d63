#pragma once
// The command line as a host of device operations: messages go to stderr,
// log lines too when asked for, questions are answered from a fixed choice.

#include "link/Host.h"

#include <QStringList>
#include <QTextStream>

namespace kavel::cli {

class CliHost final : public Host {
public:
    // assumeYes answers every question (a script cannot click).
    explicit CliHost(QTextStream& err, bool showLog = false, bool assumeYes = false)
        : err_(err), showLog_(showLog), assumeYes_(assumeYes) {}

    void AddLogLine(const QString& text) override;
    void ShowMessage(const QString& text) override;
    bool AskYesNo(const QString& question) override;

    // Every message shown, in order, so a command can tell how it went.
    const QStringList& Messages() const { return messages_; }

private:
    QTextStream& err_;
    bool showLog_;
    bool assumeYes_;
    QStringList messages_;
};

} // namespace kavel::cli
