/*
 * Carries out the host's work for the main window. Log lines go to the status log, messages and
 * questions become message boxes, and pauses of the status poll pass straight to the session.
 * Functions set by tests replace every box. Each question defaults to its no answer, and the box
 * last opened by AskYesNo or Ask is held weakly so that CloseOpenQuestion can end it as no.
 */
#include "GuiHost.h"

#include "StatusLog.h"
#include "link/Connection.h"
#include "session/SessionThread.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace kavel {

QString NotConnectedMessage() {
    // The message and where to connect sit on two lines.
    return QString::fromUtf8(kMsgNotConnected) + QLatin1Char('\n') + kNotConnectedWhere;
}

GuiHost::GuiHost(QWidget* window, StatusLog* log, SessionThread& session)
    : window_(window), log_(log), session_(session) {}

void GuiHost::AddLogLine(const QString& text) {
    // Without a status log, the line is dropped.
    if (log_)
        log_->AddLogLine(text);
}

void GuiHost::ShowMessage(const QString& text) {
    if (message_) {
        message_(text);
        return;
    }
    // While a modal dialog is active, the box is parented to that dialog and run with exec, so it
    // stays over the dialog and the call returns only once it is closed.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text,
                        QMessageBox::Ok, dialog);
        box.exec();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), text,
                                QMessageBox::Ok, window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

namespace {

// Every question here guards something done to the controller (a format, an
// erase, an update, going on with one): Enter must not do it.
QMessageBox* MakeQuestion(const QString& question, QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::Question, QCoreApplication::applicationName(),
                                question, QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::No);
    return box;
}

} // namespace

bool GuiHost::AskYesNo(const QString& question) {
    if (question_)
        return question_(question);
    QMessageBox* box = MakeQuestion(question, window_);
    // openQuestion_ is a QPointer, so it reads null after the delete below, and a later
    // CloseOpenQuestion does nothing.
    openQuestion_ = box;
    const bool yes = box->exec() == QMessageBox::Yes;
    delete box;
    return yes;
}

void GuiHost::Ask(const QString& question, Answer answer) {
    if (question_) {
        answer(question_(question));
        return;
    }
    QMessageBox* box = MakeQuestion(question, window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    openQuestion_ = box;
    // The box deletes itself on close. Only the Yes button gives true; No, Esc or
    // CloseOpenQuestion give false.
    QObject::connect(box, &QMessageBox::finished, box, [answer = std::move(answer)](int result) {
        answer(result == QMessageBox::Yes);
    });
    box->open();
}

void GuiHost::CloseOpenQuestion() {
    if (openQuestion_)
        openQuestion_->done(QMessageBox::No);
}

void GuiHost::AskAfterWarning(const QString& text, const QString& yes, const QString& no,
                              Answer answer) {
    if (question_) {
        answer(question_(text));
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                                QMessageBox::NoButton, window_);
    box->setObjectName(QStringLiteral("mbWarning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // This box is never put in openQuestion_, so CloseOpenQuestion leaves it open.
    QPushButton* again = box->addButton(yes, QMessageBox::AcceptRole);
    QPushButton* close = box->addButton(no, QMessageBox::RejectRole);
    box->setDefaultButton(close);
    box->setEscapeButton(close);
    QObject::connect(
        box, &QMessageBox::finished, box,
        [box, again, answer = std::move(answer)](int) { answer(box->clickedButton() == again); });
    box->open();
}

void GuiHost::PauseStatusPoll() {
    session_.PauseStatusPoll();
}

void GuiHost::ResumeStatusPoll() {
    session_.ResumeStatusPoll();
}

} // namespace kavel
