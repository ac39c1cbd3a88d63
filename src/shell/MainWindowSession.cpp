// The link to the controller as the main window makes and shows it:
// connecting and disconnecting, and what the device session tells, shown:
// the link's state in the status bar and on the connection page, the busy state while an
// operation runs (what is kept off, its progress, what it waits for, its
// cancel), the status poll's ticks and the fob learning window's countdown.
#include "MainWindow.h"

#include "ArchiveDialog.h"
#include "ConnectionPage.h"
#include "GuiHost.h"
#include "WindowMemory.h"
#include "pages/ConfigPages.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

namespace kavel {

void MainWindow::ConnectSession() {
    SessionThread* s = session_.get();
    connect(s, &SessionThread::StateChanged, this, &MainWindow::ShowLinkState);
    connect(s, &SessionThread::BusyChanged, this, &MainWindow::SetBusy);
    connect(s, &SessionThread::Progress, this, &MainWindow::ShowProgress);
    connect(s, &SessionThread::Resending, this, [this](int send, int sends) {
        attemptText_ = QStringLiteral("повтор запроса, попытка %1 из %2").arg(send).arg(sends);
        ShowRunning();
    });
    connect(s, &SessionThread::Restarting, this, [this](int attempt, int attempts) {
        // Kept for the whole attempt, unlike a request's re-send.
        restartText_ = QStringLiteral("начато заново, попытка %1 из %2").arg(attempt).arg(attempts);
        attemptText_.clear();
        ShowRunning();
    });
    connect(s, &SessionThread::LogLine, this, [this](const QString& text) { AddLogLine(text); });
    // What goes wrong while connecting names the port it concerns.
    connect(s, &SessionThread::Message, this, [this](const QString& text) {
        if (text == QString::fromUtf8(kMsgNotConnected)) {
            host_->ShowMessage(NotConnectedMessage());
            return;
        }
        host_->ShowMessage(
            connectingPort_.isEmpty() ? text : QStringLiteral("%1: %2").arg(connectingPort_, text));
    });
    connect(s, &SessionThread::Warning, this, [this](const QString& text) { host_->Warn(text); });
    // The session's thread waits for the answer (or a cancel); this one
    // keeps running while the question is open, with no events nested under
    // this handler.
    connect(s, &SessionThread::Question, this, [this](const QString& question) {
        host_->Ask(question, [session = QPointer<SessionThread>(session_.get())](bool yes) {
            if (session)
                session->Answer(yes);
        });
    });
    connect(s, &SessionThread::KeyRead, this, [this](const QByteArray& key) {
        if (pages_)
            pages_->ShowReadKeyCode(key);
    });
}

void MainWindow::ShowLinkState() {
    const LinkState& link = session_->Link();
    connectionPage_->ShowLinkState(link);
    // A link that went without being asked to shows as lost.
    if (session_->IsConnected() != linkUp_) {
        linkUp_ = session_->IsConnected();
        if (!linkUp_)
            linkLost_ = !closingOnPurpose_;
        closingOnPurpose_ = false;
    }
    if (link.connected) {
        linkLost_ = false;
        linkSerial_ = link.serial;
    }
    ShowLinkInStatusBar();
    ShowRunning();
}

QString MainWindow::LinkStatusText() const {
    const LinkState& link = session_->Link();
    QStringList parts;
    if (!linkPort_.isEmpty() && (link.portOpen || link.connected || linkLost_))
        parts << QStringLiteral("Порт %1").arg(linkPort_);
    const QString serial = link.connected ? link.serial : linkLost_ ? linkSerial_ : QString();
    if (!serial.isEmpty())
        parts << QStringLiteral("№ %1").arg(serial);
    if (link.connected)
        parts << (session_->OperationInProgress() ? QStringLiteral("идёт операция")
                                                  : QStringLiteral("подключено"));
    else if (linkLost_)
        parts << QStringLiteral("связь потеряна");
    else
        parts << QStringLiteral("не подключено");
    return parts.join(QStringLiteral(" · "));
}

void MainWindow::ShowLinkInStatusBar() {
    linkLabel_->setText(LinkStatusText());
    // Lost reads at a glance, not only by its words.
    linkLabel_->setStyleSheet(linkLost_ ? QStringLiteral("color: #b00000; font-weight: bold;")
                                        : QString());
}

void MainWindow::SetBusy(bool busy) {
    const bool idle = !busy;
    ShowLinkInStatusBar();
    actions_->SetTriggersEnabled(idle);
    for (QPushButton* b :
         {connectionPage_->bConnectDev, connectionPage_->bClosePort, connectionPage_->bDefParams,
          connectionPage_->bOpenProj, connectionPage_->bSaveProj})
        b->setEnabled(idle);
    for (QAction* a : std::as_const(deviceActions_))
        a->setEnabled(idle);
    if (pages_) {
        pages_->SetDeviceButtonsEnabled(idle);
        // What the operation will overwrite when it ends cannot be edited
        // meanwhile: the edit would be lost without a word.
        const DeviceActions::Overwrites overwrites = actions_->Overwriting();
        LockProjectPages(busy && overwrites == DeviceActions::Overwrites::Project);
        pages_->SetFobsEditable(!(busy && overwrites != DeviceActions::Overwrites::Nothing));
    }
    operationLabel_->setVisible(busy);
    cancelButton_->setVisible(busy);
    cancelButton_->setEnabled(busy);
    if (busy) {
        progressText_.clear();
        attemptText_.clear();
        restartText_.clear();
        if (!QGuiApplication::overrideCursor())
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        // Moving to and fro until the operation counts its first step.
        operationBar_->setRange(0, 0);
        operationBar_->show();
        ShowRunning();
        return;
    }
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    // A question of the operation, or "Прервать её и закрыть окно?", is
    // about something that has ended: closed (as no) before the operation's
    // own end is shown, so no message of it opens over the question.
    host_->CloseOpenQuestion();
    operationBar_->hide();
    actions_->Ended();
    // What the operation kept in the archive shows in its window, when open.
    if (archiveDialog_)
        archiveDialog_->Refresh();
    // The window was closed under the operation: it closes now.
    if (closeWhenIdle_)
        QTimer::singleShot(0, this, &QWidget::close);
}

// The page on show and the tree that leads to the others: switching several
// hundred editors on and off would hold the window up at the start and end
// of every read, and the pages out of sight cannot be reached meanwhile.
void MainWindow::LockProjectPages(bool lock) {
    if (lock == (lockedPage_ != nullptr))
        return;
    if (!lock) {
        lockedPage_->setEnabled(true);
        lockedPage_ = nullptr;
        pageTree_->setEnabled(true);
        return;
    }
    QWidget* page = pageStack_->currentWidget();
    // Down to the sub-page on show (an input of the inputs, ...).
    while (auto* inner = page->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly))
        page = inner->currentWidget();
    lockedPage_ = page;
    pageTree_->setEnabled(false);
    // The connection page holds no project editors, and its buttons are off.
    lockedPage_->setEnabled(page == connectionPage_);
}

void MainWindow::ShowProgress(int done, int total) {
    operationBar_->setRange(0, total);
    operationBar_->setValue(done);
    operationBar_->show();
    actions_->ShowProgress(done, total);
    progressText_ = total > 0 ? QStringLiteral("%1 из %2").arg(done).arg(total) : QString();
    attemptText_.clear();
    ShowRunning();
}

// What the running operation waits for, in words, beside its progress.
void MainWindow::ShowRunning() {
    if (!session_->OperationInProgress())
        return;
    QString text = session_->Running();
    if (fobSecondsLeft_ > 0)
        text += QStringLiteral(": осталось %1 с").arg(fobSecondsLeft_);
    else if (!progressText_.isEmpty())
        text += QStringLiteral(": ") + progressText_;
    for (const QString* note : {&restartText_, &attemptText_}) {
        if (!note->isEmpty())
            text += QStringLiteral(" (%1)").arg(*note);
    }
    operationLabel_->setText(text);
}

void MainWindow::onCancelOperation() {
    actions_->Cancel();
}

void MainWindow::onFobTick() {
    if (fobSecondsLeft_ > 0) {
        --fobSecondsLeft_;
        ShowRunning();
    }
}

void MainWindow::onConnect() {
    if (!startComplete_)
        return;
    if (session_->OperationInProgress()) {
        host_->ShowMessage(QString::fromUtf8(kMsgOperationRunning));
        return;
    }
    const QString port = connectionPage_->PortName();
    auto connectTo = [this, port] {
        linkPort_ = port;
        connectingPort_ = port;
        ShowLinkInStatusBar();
        session_->Connect(port, [this, port](Outcome end) {
            connectingPort_.clear();
            if (end == Outcome::Done && session_->IsConnected()) {
                // Chosen again at the next start, when it is there.
                memory::SetLastPort(port);
                OfferFirmwareResume();
            }
        });
    };
    if (!session_->IsConnected()) {
        connectTo();
        return;
    }
    // Connected already: the same port says so, another one is switched to.
    if (port == linkPort_) {
        host_->ShowMessage(QStringLiteral("Уже подключено к порту %1").arg(port));
        return;
    }
    host_->AddLogLine(
        QStringLiteral("Отключение от порта %1 для подключения к порту %2").arg(linkPort_, port));
    closingOnPurpose_ = true;
    session_->Disconnect([connectTo](Outcome) { connectTo(); });
}

void MainWindow::onDisconnect() {
    // Closing the port under a running transfer would cut it off mid-way.
    if (!startComplete_ || session_->OperationInProgress() || !session_->IsConnected())
        return;
    closingOnPurpose_ = true;
    session_->Disconnect();
}

} // namespace kavel
