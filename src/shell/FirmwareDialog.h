#pragma once
// The window's side of a firmware update: a modal progress dialog (page k of
// n, the time left) and the host that feeds it. The update takes minutes;
// meanwhile the window repaints but takes no input, so nothing else can
// start and no stray click cuts it short.

#include "link/Host.h"

#include <QDialog>
#include <QElapsedTimer>

#include <chrono>

class QLabel;
class QProgressBar;

namespace kavel {

class TFirmwareProgress : public QDialog {
    Q_OBJECT
public:
    explicit TFirmwareProgress(QWidget* parent = nullptr);

    // Shown before the first page, with the time the whole update should take.
    void Start(std::chrono::milliseconds expected);
    // done of total body pages verified.
    void ShowPages(int done, int total);

    QLabel* lPage;
    QProgressBar* pbPages;
    QLabel* lTimeLeft;

protected:
    // Neither Esc nor the title bar's button ends a running update.
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    QElapsedTimer clock_;
    std::chrono::milliseconds expected_{0};
};

// The window's host during an update: progress into the dialog, and between
// polls only the events that repaint.
class FirmwareHost final : public ForwardingHost {
public:
    FirmwareHost(Host& host, TFirmwareProgress& dialog) : ForwardingHost(host), dialog_(dialog) {}
    void Progress(int done, int total) override;
    void ProcessEvents() override;

private:
    TFirmwareProgress& dialog_;
};

} // namespace kavel
