#pragma once
// What a device operation needs from the front end that runs it. The GUI
// answers with message boxes and the status log, the CLI with stdout, stderr
// and exit codes, the tests with a recording fake.

#include <QString>

namespace kavel {

class Host {
public:
    virtual ~Host() = default;

    virtual void AddLogLine(const QString& text) = 0;
    virtual void ShowMessage(const QString& text) = 0;
    // Something the user should know that does not stop the operation: the
    // GUI logs it, the CLI prints it on stderr even when it logs nothing else.
    virtual void Warn(const QString& text) { AddLogLine(text); }
    virtual bool AskYesNo(const QString& question) = 0;
    virtual void Progress(int /*done*/, int /*total*/) {}
    // A request whose reply was lost goes again: this is send `send` of at
    // most `sends`. The window shows it beside the progress.
    virtual void Resending(int /*send*/, int /*sends*/) {}
    // A sequence that cannot go again request by request (a file transfer,
    // the directory listing) lost a reply and starts again from its first
    // request: this is attempt `attempt` of at most `attempts`. Logged unless
    // a front end shows it otherwise.
    virtual void Restarting(int attempt, int attempts) {
        AddLogLine(QStringLiteral("Ответ устройства потерян на линии; операция начата заново, "
                                  "попытка %1 из %2")
                       .arg(attempt)
                       .arg(attempts));
    }
    // The status poll is paused while an operation awaits replies.
    virtual void PauseStatusPoll() {}
    virtual void ResumeStatusPoll() {}
    // Asked between polls: true once the user cancelled the running operation
    // (or closed the window under it). The operation then ends at once.
    virtual bool CancelRequested() { return false; }
};

// A host that passes everything on to another; a front end derives from it
// to change one or two things for an operation (its own gauge, no cancel).
class ForwardingHost : public Host {
public:
    explicit ForwardingHost(Host& host) : host_(host) {}
    void AddLogLine(const QString& text) override { host_.AddLogLine(text); }
    void ShowMessage(const QString& text) override { host_.ShowMessage(text); }
    void Warn(const QString& text) override { host_.Warn(text); }
    bool AskYesNo(const QString& question) override { return host_.AskYesNo(question); }
    void Progress(int done, int total) override { host_.Progress(done, total); }
    void Resending(int send, int sends) override { host_.Resending(send, sends); }
    void Restarting(int attempt, int attempts) override { host_.Restarting(attempt, attempts); }
    void PauseStatusPoll() override { host_.PauseStatusPoll(); }
    void ResumeStatusPoll() override { host_.ResumeStatusPoll(); }
    bool CancelRequested() override { return host_.CancelRequested(); }

private:
    Host& host_;
};

// Pauses the status poll for a scope, so every way out restarts it.
class StatusPollPause {
public:
    explicit StatusPollPause(Host& host) : host_(host) { host_.PauseStatusPoll(); }
    ~StatusPollPause() { host_.ResumeStatusPoll(); }
    StatusPollPause(const StatusPollPause&) = delete;
    StatusPollPause& operator=(const StatusPollPause&) = delete;

private:
    Host& host_;
};

} // namespace kavel
