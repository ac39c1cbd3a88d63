/*
 * Sends a device operation's output to the err_ stream. Messages and warnings go through Print,
 * which first closes any open progress line. Log lines appear only when showLog_ is set. A
 * question is answered yes only under assumeYes_; otherwise it is printed with " -> no".
 */
#include "CliHost.h"

namespace kavel::cli {

void CliHost::Print(const QString& text) {
    EndProgress();
    // The subject prefix is skipped when the text already names it: subject "a.kvp" and text
    // "a.kvp: bad key" prints the name once.
    if (!subject_.isEmpty() && !text.contains(subject_))
        err_ << subject_ << ": ";
    err_ << text << "\n";
    err_.flush();
}

void CliHost::AddLogLine(const QString& text) {
    if (showLog_) {
        EndProgress();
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
    if (assumeYes_) {
        AddLogLine(question + QStringLiteral(" -> yes"));
        return true;
    }
    EndProgress();
    err_ << question << " -> no\n";
    err_.flush();
    return false;
}

void CliHost::Progress(int done, int total) {
    if (!showProgress_ || total <= 0)
        return;
    // Back to the line's start and clear it: a new file's figures are shorter.
    err_ << "\r\033[K" << done << " / " << total;
    err_.flush();
    progressOpen_ = true;
}

void CliHost::EndProgress() {
    if (!progressOpen_)
        return;
    progressOpen_ = false;
    err_ << "\n";
    err_.flush();
}

} // namespace kavel::cli
