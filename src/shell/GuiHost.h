#pragma once
// The window's own host: messages and questions as modal boxes, log lines
// into the status log, and the status requests paused while the add-key
// dialog waits for a key. Device operations run on the session's thread;
// what they say reaches this host through the session's signals.

#include "link/Host.h"
#include "monitor/Monitor.h"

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

class StatusLog;

class GuiHost : public Host {
public:
    // Replaceable so that tests can answer instead of a blocking modal box.
    using MessageFn = std::function<void(const QString& text)>;
    using QuestionFn = std::function<bool(const QString& question)>;

    GuiHost(QWidget* window, StatusLog* log, MonitorFlags& poll);

    void AddLogLine(const QString& text) override;
    void ShowMessage(const QString& text) override;
    bool AskYesNo(const QString& question) override;
    // Something went wrong and can be tried again: a warning with its icon,
    // the way on named yes, the safe answer (no, and Enter) named no.
    // Tests answer it as a question.
    bool AskAfterWarning(const QString& text, const QString& yes, const QString& no);
    // Nested pauses: requests go out again only when the outermost one resumes.
    void PauseStatusPoll() override;
    void ResumeStatusPoll() override;

    // Closes the question open now, if any, as answered no: it was about
    // something that has ended meanwhile.
    void CloseOpenQuestion();

    void SetMessageFn(MessageFn fn) { message_ = std::move(fn); }
    void SetQuestionFn(QuestionFn fn) { question_ = std::move(fn); }
    bool StatusPollPaused() const { return !poll_.StatusPollingEnabled(); }

private:
    QWidget* window_;
    StatusLog* log_;
    MonitorFlags& poll_;
    MessageFn message_;
    QuestionFn question_;
    QPointer<QMessageBox> openQuestion_;
};

} // namespace kavel
