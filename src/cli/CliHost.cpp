#include "CliHost.h"

namespace kavel::cli {

void CliHost::Print(const QString& text) {
    if (!subject_.isEmpty() && !text.contains(subject_))
        err_ << subject_ << ": ";
    err_ << text << "\n";
    err_.flush();
}

void CliHost::AddLogLine(const QString& text) {
    if (showLog_) {
        err_ << text << "\n";
        err_.flush();
    }
}

void CliHost::ShowMessage(const QString& text) {
    messages_.append(text);
    Print(text);
}

void CliHost::Warn(const QString& text) {
    Print(text);
}

bool CliHost::AskYesNo(const QString& question) {
    err_ << question << (assumeYes_ ? " -> yes\n" : " -> no\n");
    err_.flush();
    return assumeYes_;
}

} // namespace kavel::cli
