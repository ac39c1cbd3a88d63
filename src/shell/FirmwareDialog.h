#pragma once
// The window's side of a firmware update: a modal progress dialog (page k of
// n, the time left, "Отмена"). The update takes minutes; meanwhile the window
// repaints but takes no other input, so nothing else can start and no stray
// click cuts it short. A cancel stops it before the update marker is
// written: the controller keeps the firmware it has.

#include <QDialog>
#include <QElapsedTimer>

#include <chrono>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kavel {

class FirmwareDialog : public QDialog {
    Q_OBJECT
public:
    explicit FirmwareDialog(QWidget* parent = nullptr);

    // Shown before the first page, with the time the whole update should take.
    void Start(std::chrono::milliseconds expected);
    // done of total body pages verified; the first call tells where the
    // update starts (a resumed one from the page it goes on from).
    void ShowPages(int done, int total);

    QLabel* lPage;
    QProgressBar* pbPages;
    QLabel* lTimeLeft;
    QPushButton* bCancelUpdate;

signals:
    // "Отмена" was pressed: the update should stop at its next poll.
    void CancelRequested();

protected:
    // Neither Esc nor the title bar's button ends a running update.
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    QElapsedTimer clock_;
    std::chrono::milliseconds expected_{0};
    int firstDone_ = -1; // the pages done when the pace started counting
};

} // namespace kavel
