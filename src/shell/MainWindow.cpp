// The main window's frame: building the window, its menu and status bar,
// the start in two steps, the page tree, and closing.
#include "MainWindow.h"

#include "ArchiveDialog.h"
#include "ArchiveService.h"
#include "AudioFilesDialog.h"
#include "CompareDialog.h"
#include "ConnectionPage.h"
#include "Dialogs.h"
#include "FirmwareDialog.h"
#include "GuiHost.h"
#include "LiveView.h"
#include "Navigation.h"
#include "ProjectDocument.h"
#include "StatusLog.h"
#include "WheelGuard.h"
#include "WindowMemory.h"
#include "pages/ConfigPages.h"
#include "pages/GeneralPages.h"
#include "pages/KeeloqPage.h"
#include "pages/VoicePage.h"
#include "sim/DemoFramePort.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

namespace kavel {

namespace {

constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 700;
constexpr int kTreeWidth = 250;
// On a narrow screen the pages get the width: the tree gives up to this much
// of the window, down to kTreeMinWidth (its pages named in tips).
constexpr int kTreePercent = 22;
constexpr int kTreeMinWidth = 176;
constexpr int kLogHeight = 96;

} // namespace

MainWindow::MainWindow(QWidget* parent) : MainWindow(Start::Now, parent) {}

MainWindow::MainWindow(Start start, QWidget* parent)
    : MainWindow(&MakeFramePort, SystemPauser(), parent, start) {}

MainWindow::MainWindow(PortFactory makePort, Pauser& pauser, QWidget* parent, Start start)
    : QMainWindow(parent), session_(std::make_unique<SessionThread>(std::move(makePort), pauser)),
      binder_(state_.settings) {
    setObjectName(QStringLiteral("TMainForm"));
    BuildWindow();
    BuildStatusBar();
    // The default project, shown on the pages as they are built.
    document_ = new ProjectDocument(state_, binder_, *host_, this);
    connect(document_, &ProjectDocument::NameChanged, this, &MainWindow::UpdateTitle);
    connect(document_, &ProjectDocument::RecentChanged, this, &MainWindow::FillRecentMenu);
    BuildMenu();
    ConnectSession();

    CentreOnScreen();
    // Where the user left it, when that still fits a screen.
    restoreGeometry(memory::WindowGeometry());
    pageStack_->setCurrentIndex(0);
    ShowLinkState();
    UpdateTitle();

    if (start == Start::Now)
        CompleteStart();
    else
        completeAfterPaint_ = true;
}

// The port list, the pages and the dialogs: asking the system for its ports
// takes a while, and most of the start-up time goes into the pages' hundreds of
// controls, so a window shown early does both after its first paint.
void MainWindow::CompleteStart() {
    if (startComplete_)
        return;
    RefreshPorts();
    pages_ = AddConfigPages(pageStack_, state_, binder_, *host_, this);
    document_->SetPages(pages_);
    pages_->SetKeyWaitFn([this](bool on) { session_->SetKeyWait(on); });
    // The pages joined the window after the log and the status bar: Tab goes
    // from the tree into the page shown, then to the log, then to the status bar.
    QWidget* lastOfPages = nullptr;
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus && pageStack_->isAncestorOf(w))
            lastOfPages = w;
    if (lastOfPages) {
        setTabOrder(lastOfPages, log_);
        setTabOrder(log_, cancelButton_);
    }
    GuardWheel(this);
    compare_ = new CompareDialog(this);
    connect(compare_, &CompareDialog::OpenRequested, this, &MainWindow::OpenDifference);
    audioFiles_ = new AudioFilesDialog(*actions_, *host_, *session_, state_.deviceFiles, this);
    connect(audioFiles_, &AudioFilesDialog::DeviceFilesChanged, this,
            [this] { pages_->ShowDeviceFiles(); });
    connect(audioFiles_, &QDialog::finished, this, &MainWindow::AudioFilesClosed);
    VoicePage* voice = pages_->Voice();
    connect(voice->FilesButton(), &QPushButton::clicked, this, &MainWindow::onManageAudioFiles);
    connect(voice->ChangeButton(), &QPushButton::clicked, this, &MainWindow::onChooseAudioFile);
    BuildArchive();
    about_ = new AboutDialog(this);
    fobDialog_ = new FobDialog(*host_, this);
    connect(fobDialog_, &FobDialog::Named, this,
            [this] { actions_->Run(QStringLiteral("learn-fob-named")); });
    firmwareProgress_ = new FirmwareDialog(this);
    connect(firmwareProgress_, &FirmwareDialog::CancelRequested, this,
            &MainWindow::onCancelOperation);
    // Every widget that starts an operation on the controller stands now.
    actions_->ConnectTriggers(this);
    live_->Attach(*pages_);
    fobTimer_->start();
    portTimer_->start();
    startComplete_ = true;
    // An operation started before the pages stood leaves them as it found them.
    SetBusy(session_->OperationInProgress());
    // A node picked while the pages were still being built is shown now.
    if (pageTree_->currentItem())
        onPageChosen();
    emit StartCompleted();
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (completeAfterPaint_ && event->type() == QEvent::Paint) {
        completeAfterPaint_ = false;
        // Queued, so the painted frame reaches the screen first.
        QTimer::singleShot(0, this, &MainWindow::CompleteStart);
    }
    return handled;
}

MainWindow::~MainWindow() {
    // The session's thread ends first: nothing it still has to say reaches
    // the widgets taken down below.
    session_->Shutdown();
    QObject::disconnect(session_.get(), nullptr, this, nullptr);
    QObject::disconnect(session_.get(), nullptr, live_, nullptr);
    // The document and its undo history refer to the binder, a member: taken
    // down while it exists.
    QObject::disconnect(document_->Undo(), nullptr, this, nullptr);
    QObject::disconnect(document_, nullptr, this, nullptr);
    delete document_;
    document_ = nullptr;
    live_->Stop();
    fobTimer_->stop();
    portTimer_->stop();
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    // Pages and dialogs refer to the state, the binder and the host, which
    // are members: take the widgets down while those still exist. The
    // dialogs first (the add-key dialog belongs to the pages' object).
    qDeleteAll(findChildren<QDialog*>(Qt::FindDirectChildrenOnly));
    delete takeCentralWidget();
}

void MainWindow::BuildWindow() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pMain"));

    pageTree_ = new QTreeWidget;
    pageTree_->setObjectName(QStringLiteral("TreeView1"));
    BuildNavigationTree(pageTree_);
    pageTree_->setMinimumWidth(kTreeMinWidth);

    pageStack_ = new QStackedWidget;
    pageStack_->setObjectName(QStringLiteral("pcMainPageControl"));
    connectionPage_ = new DevConPage;
    pageStack_->addWidget(connectionPage_);

    log_ = new StatusLog;
    log_->setMinimumHeight(48);

    live_ = new LiveView(*session_, this);
    archive_ = new ArchiveService(this);
    fobTimer_ = new QTimer(this);
    fobTimer_->setObjectName(QStringLiteral("KeeloqTimer"));
    fobTimer_->setInterval(kFobTickMs);
    portTimer_ = new QTimer(this);
    portTimer_->setObjectName(QStringLiteral("PortTimer"));
    portTimer_->setInterval(kPortLookMs);

    host_ = std::make_unique<GuiHost>(this, log_, *session_);
    actions_ = std::make_unique<DeviceActions>(*session_, *host_);
    connect(actions_.get(), &DeviceActions::Cancelling, this,
            [this] { cancelButton_->setEnabled(false); });
    AddDeviceOperations();

    // The tree as wide as its texts need (a narrowed one names its pages in
    // tips); the pages take the rest and scroll inside it.
    pageTree_->resizeColumnToContents(0);
    treeWidth_ = std::clamp(pageTree_->columnWidth(0) + 28, kTreeMinWidth, kTreeWidth);
    const int treeWidth = treeWidth_;
    auto* top = pageSplit_ = new QSplitter(Qt::Horizontal);
    top->setObjectName(QStringLiteral("spPages"));
    top->setChildrenCollapsible(false);
    top->addWidget(pageTree_);
    top->addWidget(pageStack_);
    top->setStretchFactor(0, 0);
    top->setStretchFactor(1, 1);
    top->setSizes({treeWidth, kWindowWidth - treeWidth});
    // A tree the installer sized by hand stays as they left it.
    connect(top, &QSplitter::splitterMoved, this, [this] { treeSized_ = true; });

    // The log can be dragged down out of sight (and back up) on a small screen.
    auto* outer = new QSplitter(Qt::Vertical);
    outer->setObjectName(QStringLiteral("spLog"));
    outer->addWidget(top);
    outer->addWidget(log_);
    outer->setCollapsible(0, false);
    outer->setCollapsible(1, true);
    outer->setStretchFactor(0, 1);
    outer->setStretchFactor(1, 0);
    outer->setSizes({kWindowHeight - kLogHeight, kLogHeight});
    // The installer's sizes from the last run.
    for (QSplitter* splitter : {top, outer}) {
        splitter->restoreState(memory::SplitterState(splitter->objectName()));
        connect(splitter, &QSplitter::splitterMoved, this, [splitter] {
            memory::SetSplitterState(splitter->objectName(), splitter->saveState());
        });
    }

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(outer);
    setCentralWidget(central);
    resize(kWindowWidth, kWindowHeight);

    connect(pageTree_, &QTreeWidget::currentItemChanged, this, &MainWindow::onPageChosen);
    connect(connectionPage_->bConnectDev, &QPushButton::clicked, this, &MainWindow::onConnect);
    connect(connectionPage_->bClosePort, &QPushButton::clicked, this, &MainWindow::onDisconnect);
    connect(connectionPage_->bDefParams, &QPushButton::clicked, this, &MainWindow::onNewProject);
    connect(connectionPage_->bOpenProj, &QPushButton::clicked, this, &MainWindow::onOpenProject);
    connect(connectionPage_->bSaveProj, &QPushButton::clicked, this, &MainWindow::onSaveProject);
    // The check after a write is on unless the installer turned it off.
    connectionPage_->cbVerifyWrite->setChecked(memory::VerifyAfterWrite());
    connect(connectionPage_->cbVerifyWrite, &QCheckBox::toggled, this,
            &memory::SetVerifyAfterWrite);
    connectionPage_->cbBackupFirst->setChecked(memory::BackupBeforeWrite());
    connect(connectionPage_->cbBackupFirst, &QCheckBox::toggled, this,
            &memory::SetBackupBeforeWrite);
    connect(connectionPage_->bHistory, &QPushButton::clicked, this, &MainWindow::onDeviceHistory);
    connect(fobTimer_, &QTimer::timeout, this, &MainWindow::onFobTick);
    connect(portTimer_, &QTimer::timeout, this, &MainWindow::RefreshPorts);
}

// What runs, how far it is, and the way to stop it, always in sight at the
// bottom of the window.
void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!pageSplit_ || treeSized_)
        return;
    const int tree = std::min(treeWidth_, std::max(kTreeMinWidth, width() * kTreePercent / 100));
    const QList<int> sizes = pageSplit_->sizes();
    if (sizes.size() == 2 && sizes[0] != tree)
        pageSplit_->setSizes({tree, sizes[0] + sizes[1] - tree});
}

void MainWindow::BuildStatusBar() {
    operationLabel_ = new QLabel;
    operationLabel_->setObjectName(QStringLiteral("lOperation"));
    operationLabel_->hide();
    operationBar_ = new QProgressBar;
    operationBar_->setObjectName(QStringLiteral("pbOperation"));
    operationBar_->setMaximumWidth(240);
    operationBar_->hide();
    cancelButton_ = new QPushButton(QStringLiteral("Отмена"));
    cancelButton_->setObjectName(QStringLiteral("bCancelOperation"));
    cancelButton_->hide();
    connect(cancelButton_, &QPushButton::clicked, this, &MainWindow::onCancelOperation);
    linkLabel_ = new QLabel;
    linkLabel_->setObjectName(QStringLiteral("lLink"));
    linkLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    archiveLabel_ = new QLabel;
    archiveLabel_->setObjectName(QStringLiteral("lArchive"));
    archiveLabel_->hide();
    statusBar()->addWidget(linkLabel_);
    statusBar()->addWidget(archiveLabel_);
    statusBar()->addWidget(operationLabel_, 1);
    statusBar()->addPermanentWidget(operationBar_);
    statusBar()->addPermanentWidget(cancelButton_);
}

void MainWindow::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // The texts carry their Alt letters ('&'); the shortcuts are the
    // standard ones of every desktop program.
    auto item = [this](QMenu* menu, const char* name, const char* text, auto slot,
                       QKeySequence key = {}) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
    file->setObjectName(QStringLiteral("N1"));
    deviceActions_ << item(file, "N2", "&Создать проект", &MainWindow::onNewProject,
                           QKeySequence::New);
    deviceActions_ << item(file, "N3", "&Открыть проект", &MainWindow::onOpenProject,
                           QKeySequence::Open);
    deviceActions_ << item(file, "N11", "Со&хранить проект", &MainWindow::onSaveProject,
                           QKeySequence::Save);
    deviceActions_ << item(file, "NSaveAs", "Сохранить &как…", &MainWindow::onSaveProjectAs,
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    recentMenu_ = file->addMenu(QStringLiteral("&Последние проекты"));
    recentMenu_->setObjectName(QStringLiteral("NRecent"));
    FillRecentMenu();
    file->addSeparator();
    item(file, "NArchive", "&Архив…", &MainWindow::onArchive);
    item(file, "NReport", "О&тчёт…", &MainWindow::onReport, QKeySequence::Print);
    file->addSeparator();
    item(file, "NExit", "&Выход", &QWidget::close, QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = bar->addMenu(QStringLiteral("&Правка"));
    edit->setObjectName(QStringLiteral("NEdit"));
    BuildEditMenu(edit);

    QMenu* device = bar->addMenu(QStringLiteral("&Устройство"));
    device->setObjectName(QStringLiteral("N4"));
    deviceActions_ << item(device, "N6", "&Подключиться к устройству", &MainWindow::onConnect);
    deviceActions_ << item(device, "N10", "&Разорвать связь с устройством",
                           &MainWindow::onDisconnect);
    // Started through the table of device operations, which connects them.
    for (const auto& [name, text] :
         {std::pair{"N7", "&Вычитать проект"}, std::pair{"N8", "&Загрузить проект"},
          std::pair{"N9", "&Обновление ПО устройства"}})
        device->addAction(QString::fromUtf8(text))->setObjectName(QString::fromLatin1(name));
    item(device, "NHistory", "&История устройства", &MainWindow::onDeviceHistory);

    QMenu* help = bar->addMenu(QStringLiteral("&?"));
    help->setObjectName(QStringLiteral("N12"));
    item(help, "NHelp", "&Справка", &MainWindow::onHelp, QKeySequence::HelpContents);
    item(help, "N5", "&О программе...", &MainWindow::onAbout);

    // F10 opens the menu bar, as on every desktop.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("scMenuBar"));
    connect(menuKey, &QShortcut::activated, this, [bar, file] {
        bar->setFocus(Qt::ShortcutFocusReason);
        bar->setActiveAction(file->menuAction());
    });
}

void MainWindow::onHelp() {
    host_->ShowMessage(kHelpText);
}

void MainWindow::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A small screen (1366x768 less a panel) still gets the whole window,
    // title bar included; the pages scroll.
    const int frame = 40;
    resize(std::min(width(), area.width()), std::min(height(), area.height() - frame));
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

void MainWindow::AddLogLine(const QString& text) {
    log_->AddLogLine(text);
}

void MainWindow::onAbout() {
    if (startComplete_)
        about_->exec();
}

void MainWindow::RefreshPorts() {
    // An open port stays as it is; so does the list while it is opening.
    if (session_->Link().portOpen || session_->OperationInProgress())
        return;
    connectionPage_->ShowPorts(listPorts_(), memory::LastPort());
}

void MainWindow::onPageChosen() {
    if (startComplete_)
        ShowNavNode(pageStack_, CurrentNavNode(pageTree_));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (session_->OperationInProgress() && !closeWhenIdle_) {
        // An operation that ends while this is asked closes the question:
        // there is nothing left to stop.
        const bool stop = host_->AskYesNo(
            QStringLiteral("Идёт операция с устройством: %1. Прервать её и закрыть окно?")
                .arg(session_->Running()));
        if (!stop || !session_->OperationInProgress()) {
            event->ignore();
            return;
        }
    }
    if (!closeWhenIdle_ && !UnsavedEditsSettled(QStringLiteral("закрыть окно"))) {
        event->ignore();
        return;
    }
    // Looked at again after the questions, which let the operation run on:
    // one still running is told to stop, and the window closes when it has
    // ended (a transfer is never cut off in the middle of a block); one that
    // ended meanwhile leaves nothing to wait for.
    if (session_->OperationInProgress()) {
        closeWhenIdle_ = true;
        session_->Cancel();
        event->ignore();
        return;
    }
    closeWhenIdle_ = false;
    memory::SetWindowGeometry(saveGeometry());
    // The port is left free for the next program; nothing is sent to the
    // controller.
    if (session_->IsConnected())
        session_->Disconnect();
    QMainWindow::closeEvent(event);
}

} // namespace kavel
