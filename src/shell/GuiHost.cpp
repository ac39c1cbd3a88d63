#include "GuiHost.h"

#include "StatusLog.h"
#include "link/Connection.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace kavel {

QString NotConnectedMessage() {
    return QString::fromUtf8(kMsgNotConnected) + QLatin1Char('\n') + kNotConnectedWhere;
}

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
    openQuestion_ = &box;
    const bool yes = box.exec() == QMessageBox::Yes;
    openQuestion_ = nullptr;
    return yes;
}

void GuiHost::CloseOpenQuestion() {
    if (openQuestion_)
        openQuestion_->done(QMessageBox::No);
}

bool GuiHost::AskAfterWarning(const QString& text, const QString& yes, const QString& no) {
    if (question_)
        return question_(text);
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                    QMessageBox::NoButton, window_);
    box.setObjectName(QStringLiteral("mbWarning"));
    QPushButton* again = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton* close = box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    box.exec();
    return box.clickedButton() == again;
}

void GuiHost::PauseStatusPoll() {
    ++poll_.statusPollPauses;
}

void GuiHost::ResumeStatusPoll() {
    if (poll_.statusPollPauses > 0)
        --poll_.statusPollPauses;
}

} // namespace kavel
