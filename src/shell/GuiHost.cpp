#include "GuiHost.h"

#include "StatusLog.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace kavel {

GuiHost::GuiHost(QWidget* window, StatusLog* log, MonitorFlags& poll)
    : window_(window), log_(log), poll_(poll) {}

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
    // Every question here guards something done to the controller (a
    // format, an erase, an update, going on with one): Enter must not do it.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void GuiHost::PauseStatusPoll() {
    ++poll_.statusPollPauses;
}

void GuiHost::ResumeStatusPoll() {
    if (poll_.statusPollPauses > 0)
        --poll_.statusPollPauses;
}

} // namespace kavel
