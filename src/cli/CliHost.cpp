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

void CliHost::Progress(int done, int total) {
    if (!showProgress_)
        return;
    err_ << "\r" << done << "/" << total << (done >= total ? "\n" : "");
    err_.flush();
}

bool CliHost::AskYesNo(const QString& question) {
    err_ << question << (assumeYes_ ? " -> yes\n" : " -> no\n");
    err_.flush();
    return assumeYes_;
}

} // namespace kavel::cli
