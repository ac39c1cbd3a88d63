#pragma once
// The window's own host: messages and questions as boxes over the window,
// log lines into the status log, and the status requests paused (the
// session keeps the poll's state) while the add-key dialog waits for a key.
// Device operations run on the session's thread; what they say reaches this
// host through the session's signals.

#include "link/Host.h"

#include <QPointer>

#include <functional>

class QMessageBox;
class QWidget;

namespace kavel {

// Said after "Устройство не подключено!": where the link is made.
inline const QString kNotConnectedWhere =
    QStringLiteral("Подключитесь на странице «Подключение к устройству»: выберите порт и "
                   "нажмите «Подключиться к устройству».");
// "Устройство не подключено!" and where to connect, wherever the window says it.
QString NotConnectedMessage();

class SessionThread;
class StatusLog;

class GuiHost : public Host {
public:
    // Replaceable so that tests can answer instead of a blocking modal box.
    using MessageFn = std::function<void(const QString& text)>;
    using QuestionFn = std::function<bool(const QString& question)>;

    GuiHost(QWidget* window, StatusLog* log, SessionThread& session);

    using Answer = std::function<void(bool yes)>;

    void AddLogLine(const QString& text) override;
    // A message box over the window that does not wait to be closed, so no
    // events run nested under the caller (what an operation's end says, what
    // the session reports); on top of a dialog that is open modally it waits
    // there, as that dialog does.
    void ShowMessage(const QString& text) override;
    // A question that blocks its caller: the window's own (before it starts
    // something, in a dialog).
    bool AskYesNo(const QString& question) override;
    // The same question answered through a callback, the box open
    // window-modal meanwhile: what the session's thread asks (it waits for
    // the answer on its own thread) and what an operation's end asks.
    void Ask(const QString& question, Answer answer);
    // Something went wrong and can be tried again: a warning with its icon,
    // the way on named yes, the safe answer (no, and Enter) named no;
    // answered through the callback. Tests answer it as a question.
    void AskAfterWarning(const QString& text, const QString& yes, const QString& no, Answer answer);
    // Nested pauses: requests go out again only when the outermost one
    // resumes. The session keeps the count.
    void PauseStatusPoll() override;
    void ResumeStatusPoll() override;

    // Closes the question open now, if any, as answered no: it was about
    // something that has ended meanwhile.
    void CloseOpenQuestion();

    void SetMessageFn(MessageFn fn) { message_ = std::move(fn); }
    void SetQuestionFn(QuestionFn fn) { question_ = std::move(fn); }

private:
    QWidget* window_;
    StatusLog* log_;
    SessionThread& session_;
    MessageFn message_;
    QuestionFn question_;
    QPointer<QMessageBox> openQuestion_;
};

} // namespace kavel
