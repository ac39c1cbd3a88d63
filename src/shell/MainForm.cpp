// The main window's frame: building the window, its menu and status bar,
// the start in two steps, the page tree, and closing.
#include "MainForm.h"

#include "AudioList.h"
#include "CompareDialog.h"
#include "ConnectionPage.h"
#include "Dialogs.h"
#include "FirmwareDialog.h"
#include "GuiHost.h"
#include "Navigation.h"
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
constexpr int kLogHeight = 96;

} // namespace

TMainForm::TMainForm(QWidget* parent) : TMainForm(Start::Now, parent) {}

TMainForm::TMainForm(Start start, QWidget* parent)
    : TMainForm(&MakeFramePort, SystemPauser(), parent, start) {}

TMainForm::TMainForm(PortFactory makePort, Pauser& pauser, QWidget* parent, Start start)
    : QMainWindow(parent), session_(std::make_unique<SessionThread>(std::move(makePort), pauser)),
      binder_(state_.settings), imageKey_(kDefaultImageKey) {
    setObjectName(QStringLiteral("TMainForm"));
    undo_ = new QUndoStack(this);
    undo_->setObjectName(QStringLiteral("undoStack"));
    binder_.SetUndoStack(undo_);
    BuildWindow();
    BuildStatusBar();
    BuildMenu();
    ConnectSession();
    imageKey_ = ConfiguredImageKey(host_.get());

    // The shell state starts from its own initial values (no key wait, no fob
    // learning, status polling on, no device files); the default configuration
    // goes into it now and onto the pages as they are built.
    CentreOnScreen();
    // Where the user left it, when that still fits a screen.
    restoreGeometry(memory::WindowGeometry());
    NewProject(state_.image, state_.voice, state_.settings);
    pcMainPageControl->setCurrentIndex(0);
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
void TMainForm::CompleteStart() {
    if (startComplete_)
        return;
    RefreshPorts();
    pages_ = AddConfigPages(pcMainPageControl, state_, binder_, *host_, this);
    // The pages joined the window after the log and the status bar: Tab goes
    // from the tree into the page shown, then to the log, then to the status bar.
    QWidget* lastOfPages = nullptr;
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus && pcMainPageControl->isAncestorOf(w))
            lastOfPages = w;
    if (lastOfPages) {
        setTabOrder(lastOfPages, HistoryListBox);
        setTabOrder(HistoryListBox, bCancelOperation);
    }
    GuardWheel(this);
    compare_ = new TCompare(this);
    connect(compare_, &TCompare::OpenRequested, this, &TMainForm::OpenDifference);
    audiolist_ = new TAudiolist(*this, state_.deviceFiles, this);
    connect(audiolist_, &TAudiolist::DeviceFilesChanged, this,
            [this] { pages_->ShowDeviceFiles(); });
    connect(audiolist_, &QDialog::finished, this, &TMainForm::AudiolistClosed);
    VoicePage* voice = pages_->Voice();
    connect(voice->FilesButton(), &QPushButton::clicked, this, &TMainForm::ManageAudioFilesClick);
    connect(voice->FormatButton(), &QPushButton::clicked, this, &TMainForm::FormatDiskClick);
    connect(voice->ChangeButton(), &QPushButton::clicked, this, &TMainForm::ChooseAudioFileClick);
    info_ = new TInfo(this);
    keeloq_ = new TKeeloq(*host_, this);
    firmwareProgress_ = new TFirmwareProgress(this);
    connect(firmwareProgress_, &TFirmwareProgress::CancelRequested, this,
            &TMainForm::CancelOperationClick);
    pages_->learnFob = [this] { LearnFobClick(); };
    pages_->eraseFobs = [this] { EraseFobsClick(); };

    connect(pages_->Clock()->bSetDevTime, &QPushButton::clicked, this,
            &TMainForm::bSetDevTimeClick);
    connect(pages_->Clock()->bSetDevDate, &QPushButton::clicked, this,
            &TMainForm::bSetDevDateClick);
    connect(pages_->Clock()->bSyncTime, &QPushButton::clicked, this, &TMainForm::bSyncTimeClick);
    Timer1->start();
    KeeloqTimer->start();
    PortTimer->start();
    startComplete_ = true;
    // An operation started before the pages stood leaves them as it found them.
    SetBusy(session_->OperationInProgress());
    // A node picked while the pages were still being built is shown now.
    if (TreeView1->currentItem())
        TreeView1Change();
    emit StartCompleted();
}

bool TMainForm::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (completeAfterPaint_ && event->type() == QEvent::Paint) {
        completeAfterPaint_ = false;
        // Queued, so the painted frame reaches the screen first.
        QTimer::singleShot(0, this, &TMainForm::CompleteStart);
    }
    return handled;
}

TMainForm::~TMainForm() {
    // The session's thread ends first: nothing it still has to say reaches
    // the widgets taken down below.
    session_->Shutdown();
    QObject::disconnect(session_.get(), nullptr, this, nullptr);
    // The undo stack is a child, taken down after the members it reports to.
    QObject::disconnect(undo_, nullptr, this, nullptr);
    binder_.SetUndoStack(nullptr);
    Timer1->stop();
    KeeloqTimer->stop();
    PortTimer->stop();
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    // Pages and dialogs refer to the state, the binder and the host, which
    // are members: take the widgets down while those still exist. The
    // dialogs first (the add-key dialog belongs to the pages' object).
    qDeleteAll(findChildren<QDialog*>(Qt::FindDirectChildrenOnly));
    delete takeCentralWidget();
}

void TMainForm::BuildWindow() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pMain"));

    TreeView1 = new QTreeWidget;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    BuildNavigationTree(TreeView1);
    TreeView1->setMinimumWidth(200);

    pcMainPageControl = new QStackedWidget;
    pcMainPageControl->setObjectName(QStringLiteral("pcMainPageControl"));
    tsDevCon = new DevConPage;
    pcMainPageControl->addWidget(tsDevCon);

    HistoryListBox = new StatusLog;
    HistoryListBox->setMinimumHeight(48);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimer1IntervalMs);
    KeeloqTimer = new QTimer(this);
    KeeloqTimer->setObjectName(QStringLiteral("KeeloqTimer"));
    KeeloqTimer->setInterval(kKeeloqTimerIntervalMs);
    PortTimer = new QTimer(this);
    PortTimer->setObjectName(QStringLiteral("PortTimer"));
    PortTimer->setInterval(kPortTimerIntervalMs);

    host_ = std::make_unique<GuiHost>(this, HistoryListBox, state_);

    // The tree as wide as its texts need (a narrowed one names its pages in
    // tips); the pages take the rest and scroll inside it.
    TreeView1->resizeColumnToContents(0);
    const int treeWidth = std::clamp(TreeView1->columnWidth(0) + 28, 200, kTreeWidth);
    auto* top = new QSplitter(Qt::Horizontal);
    top->setObjectName(QStringLiteral("spPages"));
    top->setChildrenCollapsible(false);
    top->addWidget(TreeView1);
    top->addWidget(pcMainPageControl);
    top->setStretchFactor(0, 0);
    top->setStretchFactor(1, 1);
    top->setSizes({treeWidth, kWindowWidth - treeWidth});

    // The log can be dragged down out of sight (and back up) on a small screen.
    auto* outer = new QSplitter(Qt::Vertical);
    outer->setObjectName(QStringLiteral("spLog"));
    outer->addWidget(top);
    outer->addWidget(HistoryListBox);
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

    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TMainForm::TreeView1Change);
    connect(tsDevCon->bConnectDev, &QPushButton::clicked, this, &TMainForm::bConnectDevClick);
    connect(tsDevCon->bClosePort, &QPushButton::clicked, this, &TMainForm::bClosePortClick);
    connect(tsDevCon->bDefParams, &QPushButton::clicked, this, &TMainForm::bDefParamsClick);
    connect(tsDevCon->bOpenProj, &QPushButton::clicked, this, &TMainForm::bOpenProjClick);
    connect(tsDevCon->bSaveProj, &QPushButton::clicked, this, &TMainForm::bSaveProjClick);
    connect(tsDevCon->bReadProj, &QPushButton::clicked, this, &TMainForm::bReadProjClick);
    connect(tsDevCon->bLoadProj, &QPushButton::clicked, this, &TMainForm::bLoadProjClick);
    connect(tsDevCon->bCompareDev, &QPushButton::clicked, this, &TMainForm::CompareWithDeviceClick);
    // The check after a write is on unless the installer turned it off.
    tsDevCon->cbVerifyWrite->setChecked(memory::VerifyAfterWrite());
    connect(tsDevCon->cbVerifyWrite, &QCheckBox::toggled, this, &memory::SetVerifyAfterWrite);
    connect(tsDevCon->bFrmUpdate, &QPushButton::clicked, this, &TMainForm::bFrmUpdateClick);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    connect(KeeloqTimer, &QTimer::timeout, this, &TMainForm::KeeloqTimerTimer);
    connect(PortTimer, &QTimer::timeout, this, &TMainForm::RefreshPorts);
}

// What runs, how far it is, and the way to stop it, always in sight at the
// bottom of the window.
void TMainForm::BuildStatusBar() {
    lOperation = new QLabel;
    lOperation->setObjectName(QStringLiteral("lOperation"));
    lOperation->hide();
    pbOperation = new QProgressBar;
    pbOperation->setObjectName(QStringLiteral("pbOperation"));
    pbOperation->setMaximumWidth(240);
    pbOperation->hide();
    bCancelOperation = new QPushButton(QStringLiteral("Отмена"));
    bCancelOperation->setObjectName(QStringLiteral("bCancelOperation"));
    bCancelOperation->hide();
    connect(bCancelOperation, &QPushButton::clicked, this, &TMainForm::CancelOperationClick);
    lLink = new QLabel;
    lLink->setObjectName(QStringLiteral("lLink"));
    lLink->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(lLink);
    statusBar()->addWidget(lOperation, 1);
    statusBar()->addPermanentWidget(pbOperation);
    statusBar()->addPermanentWidget(bCancelOperation);
}

void TMainForm::BuildMenu() {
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
    deviceActions_ << item(file, "N2", "&Создать проект", &TMainForm::bDefParamsClick,
                           QKeySequence::New);
    deviceActions_ << item(file, "N3", "&Открыть проект", &TMainForm::bOpenProjClick,
                           QKeySequence::Open);
    deviceActions_ << item(file, "N11", "Со&хранить проект", &TMainForm::bSaveProjClick,
                           QKeySequence::Save);
    deviceActions_ << item(file, "NSaveAs", "Сохранить &как…", &TMainForm::SaveProjectAsClick,
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    recentMenu_ = file->addMenu(QStringLiteral("&Последние проекты"));
    recentMenu_->setObjectName(QStringLiteral("NRecent"));
    FillRecentMenu();
    file->addSeparator();
    item(file, "NReport", "О&тчёт…", &TMainForm::ReportClick, QKeySequence::Print);
    file->addSeparator();
    item(file, "NExit", "&Выход", &QWidget::close, QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = bar->addMenu(QStringLiteral("&Правка"));
    edit->setObjectName(QStringLiteral("NEdit"));
    BuildEditMenu(edit);

    QMenu* device = bar->addMenu(QStringLiteral("&Устройство"));
    device->setObjectName(QStringLiteral("N4"));
    deviceActions_ << item(device, "N6", "&Подключиться к устройству",
                           &TMainForm::bConnectDevClick);
    deviceActions_ << item(device, "N10", "&Разорвать связь с устройством",
                           &TMainForm::bClosePortClick);
    deviceActions_ << item(device, "N7", "&Вычитать проект", &TMainForm::bReadProjClick);
    deviceActions_ << item(device, "N8", "&Загрузить проект", &TMainForm::bLoadProjClick);
    deviceActions_ << item(device, "N9", "&Обновление ПО устройства", &TMainForm::bFrmUpdateClick);

    QMenu* help = bar->addMenu(QStringLiteral("&?"));
    help->setObjectName(QStringLiteral("N12"));
    item(help, "NHelp", "&Справка", &TMainForm::HelpClick, QKeySequence::HelpContents);
    item(help, "N5", "&О программе...", &TMainForm::AboutClick);

    // F10 opens the menu bar, as on every desktop.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("scMenuBar"));
    connect(menuKey, &QShortcut::activated, this, [bar, file] {
        bar->setFocus(Qt::ShortcutFocusReason);
        bar->setActiveAction(file->menuAction());
    });
}

void TMainForm::HelpClick() {
    host_->ShowMessage(kHelpText);
}

void TMainForm::CentreOnScreen() {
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

void TMainForm::AddLogLine(const QString& text) {
    HistoryListBox->AddLogLine(text);
}

void TMainForm::AboutClick() {
    if (startComplete_)
        info_->exec();
}

void TMainForm::RefreshPorts() {
    // An open port stays as it is; so does the list while it is opening.
    if (session_->Link().portOpen || session_->OperationInProgress())
        return;
    tsDevCon->ShowPorts(listPorts_(), memory::LastPort());
}

void TMainForm::TreeView1Change() {
    if (startComplete_)
        ShowNavNode(pcMainPageControl, CurrentNavNode(TreeView1));
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (session_->OperationInProgress() && !closeWhenIdle_) {
        // An operation that ends while this is asked closes the question:
        // there is nothing left to stop.
        closeQuestionOpen_ = true;
        const bool stop = host_->AskYesNo(
            QStringLiteral("Идёт операция с устройством: %1. Прервать её и закрыть окно?")
                .arg(session_->Running()));
        closeQuestionOpen_ = false;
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
