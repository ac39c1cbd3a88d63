#pragma once
// The host of device and file operations run from the main window: messages
// and questions as modal boxes, log lines into the status log, window events
// between polls, and the status requests paused while an operation waits.

#include "link/Host.h"
#include "monitor/Monitor.h"

#include <functional>

class QWidget;

namespace kavel {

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
    void ProcessEvents() override;
    // Nested pauses: requests go out again only when the outermost one resumes.
    void PauseStatusPoll() override;
    void ResumeStatusPoll() override;
    void Progress(int done, int total) override;
    void SetBusy(bool busy) override;
    bool CancelRequested() override { return cancel_; }

    // Ends the running operation at its next poll (a cancel button, the
    // window closing). Cleared when the next operation starts.
    void RequestCancel() { cancel_ = true; }
    // What the window does with the busy state and the progress.
    void SetBusyFn(std::function<void(bool)> fn) { busy_ = std::move(fn); }
    void SetProgressFn(std::function<void(int, int)> fn) { progress_ = std::move(fn); }

    void SetMessageFn(MessageFn fn) { message_ = std::move(fn); }
    void SetQuestionFn(QuestionFn fn) { question_ = std::move(fn); }
    bool StatusPollPaused() const { return !poll_.StatusPollingEnabled(); }

private:
    QWidget* window_;
    StatusLog* log_;
    MonitorFlags& poll_;
    MessageFn message_;
    QuestionFn question_;
    bool cancel_ = false;
    std::function<void(bool)> busy_;
    std::function<void(int, int)> progress_;
};

} // namespace kavel
