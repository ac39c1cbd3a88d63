#include "GuiHost.h"

#include "StatusLog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

namespace kavel {

GuiHost::GuiHost(QWidget* window, StatusLog* log, QTimer* statusPoll)
    : window_(window), log_(log), statusPoll_(statusPoll) {}

void GuiHost::AddLogLine(const QString& text) {
    if (log_)
        log_->AddLogLine(text);
}

void GuiHost::ShowMessage(const QString& text) {
    if (message_) {
        message_(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    window_);
    box.exec();
}

bool GuiHost::AskYesNo(const QString& question) {
    if (question_)
        return question_(question);
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), question,
                    QMessageBox::Yes | QMessageBox::No, window_);
    return box.exec() == QMessageBox::Yes;
}

void GuiHost::ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void GuiHost::PauseStatusPoll() {
    if (pauseDepth_++ == 0 && statusPoll_)
        statusPoll_->stop();
}

void GuiHost::ResumeStatusPoll() {
    if (pauseDepth_ == 0)
        return;
    if (--pauseDepth_ == 0 && statusPoll_)
        statusPoll_->start();
}

void GuiHost::Progress(int done, int total) {
    if (progress_)
        progress_(done, total);
}

void GuiHost::SetBusy(bool busy) {
    if (busy)
        cancel_ = false;
    if (busy_)
        busy_(busy);
}

} // namespace kavel
