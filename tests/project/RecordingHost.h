#pragma once
// A host that records what an operation logged and showed.

#include "link/Host.h"

#include <QStringList>

namespace kavel::test {

class RecordingHost : public Host {
public:
    QStringList log;
    QStringList messages;

    void AddLogLine(const QString& text) override { log << text; }
    void ShowMessage(const QString& text) override { messages << text; }
    bool AskYesNo(const QString&) override { return true; }
};

} // namespace kavel::test
