#include "CliHost.h"

namespace kavel::cli {

void CliHost::AddLogLine(const QString& text) {
    if (showLog_) {
        err_ << text << "\n";
        err_.flush();
    }
}

void CliHost::ShowMessage(const QString& text) {
    messages_.append(text);
    err_ << text << "\n";
    err_.flush();
}

bool CliHost::AskYesNo(const QString& question) {
    err_ << question << (assumeYes_ ? " -> yes\n" : " -> no\n");
    err_.flush();
    return assumeYes_;
}

} // namespace kavel::cli
