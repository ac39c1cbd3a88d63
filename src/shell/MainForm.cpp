#include "MainForm.h"

#include "AudioList.h"
#include "ConnectionPage.h"
#include "Dialogs.h"
#include "FirmwareDialog.h"
#include "GuiHost.h"
#include "Navigation.h"
#include "StatusLog.h"
#include "files/DeviceFiles.h"
#include "firmware/FirmwareUpdate.h"
#include "image/Encoding.h"
#include "keys/FobOperations.h"
#include "monitor/Clock.h"
#include "pages/ConfigPages.h"
#include "pages/GeneralPages.h"
#include "pages/KeeloqPage.h"
#include "pages/VoicePage.h"
#include "project/Project.h"
#include "project/Transfer.h"
#include "sim/DemoFramePort.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kavel {

namespace {

constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 700;
constexpr int kTreeWidth = 260;
constexpr int kLogHeight = 130;

const QString kProjectFilter = QStringLiteral("Kavel data file (*.kvd)");
const QString kProjectSuffix = QStringLiteral("kvd");

} // namespace

TMainForm::TMainForm(QWidget* parent) : TMainForm(Start::Now, parent) {}

TMainForm::TMainForm(Start start, QWidget* parent)
    : TMainForm(&MakeFramePort, SystemPauser(), parent, start) {}

TMainForm::TMainForm(PortFactory makePort, Pauser& pauser, QWidget* parent, Start start)
    : QMainWindow(parent), link_(std::move(makePort), pauser), binder_(state_.settings),
      monitor_(state_, {[this](const StatusRecord& status) {
                            if (pages_)
                                pages_->ShowStatus(status);
                        },
                        [this](const QByteArray& key) {
                            if (pages_)
                                pages_->ShowReadKeyCode(key);
                        },
                        [this](int slot) {
                            if (pages_ && keeloq_)
                                pages_->StoreLearnedFob(QByteArray(1, static_cast<char>(slot)),
                                                        keeloq_->NewFobName);
                        }}),
      imageKey_(kDefaultImageKey) {
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(QStringLiteral("Kavel"));
    BuildWindow();
    BuildMenu();
    imageKey_ = ConfiguredImageKey(host_.get());

    // The shell state starts from its own initial values (no key wait, no fob
    // learning, status polling on, no device files); the default configuration
    // goes into it now and onto the pages as they are built.
    CentreOnScreen();
    NewProject(state_.image, state_.voice, state_.settings);
    pcMainPageControl->setCurrentIndex(0);
    ShowLinkState();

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
    tsDevCon->SetPortNames(ListPortNames());
    pages_ = AddConfigPages(pcMainPageControl, state_, binder_, *host_, this);
    audiolist_ = new TAudiolist(link_, *host_, state_.deviceFiles, this);
    connect(audiolist_, &TAudiolist::DeviceFilesChanged, this,
            [this] { pages_->ShowDeviceFiles(); });
    connect(audiolist_, &QDialog::finished, this, &TMainForm::AudiolistClosed);
    VoicePage* voice = pages_->Voice();
    connect(voice->FilesButton(), &QPushButton::clicked, this, &TMainForm::Button11Click);
    connect(voice->FormatButton(), &QPushButton::clicked, this, &TMainForm::Button12Click);
    connect(voice->ChangeButton(), &QPushButton::clicked, this, &TMainForm::Button13Click);
    info_ = new TInfo(this);
    keeloq_ = new TKeeloq(*host_, this);
    firmwareProgress_ = new TFirmwareProgress(this);
    pages_->learnFob = [this] { Button14Click(); };
    pages_->eraseFobs = [this] { Button15Click(); };

    connect(pages_->Clock()->bSetDevTime, &QPushButton::clicked, this,
            &TMainForm::bSetDevTimeClick);
    connect(pages_->Clock()->bSetDevDate, &QPushButton::clicked, this,
            &TMainForm::bSetDevDateClick);
    connect(pages_->Clock()->bSyncTime, &QPushButton::clicked, this, &TMainForm::bSyncTimeClick);
    // Frames of other codes that come while an operation waits are the
    // monitor's (a key read, a learned fob), not lost.
    link_.GetExchange().SetOtherFrameSink(
        [this](const Frame& frame) { monitor_.Dispatch(frame, *host_); });
    Timer1->start();
    KeeloqTimer->start();
    startComplete_ = true;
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
    // Pages and dialogs refer to the state, the binder and the host, which
    // are members: take the widgets down while those still exist.
    QObject::disconnect(&link_, nullptr, this, nullptr);
    Timer1->stop();
    KeeloqTimer->stop();
    // The dialogs first (the add-key dialog belongs to the pages' object).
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
    HistoryListBox->setMinimumHeight(80);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimer1IntervalMs);
    KeeloqTimer = new QTimer(this);
    KeeloqTimer->setObjectName(QStringLiteral("KeeloqTimer"));
    KeeloqTimer->setInterval(kKeeloqTimerIntervalMs);

    host_ = std::make_unique<GuiHost>(this, HistoryListBox, state_);
    host_->SetBusyFn([this](bool busy) { SetBusy(busy); });
    host_->SetProgressFn([this](int done, int total) { ShowProgress(done, total); });

    pbOperation = new QProgressBar;
    pbOperation->setObjectName(QStringLiteral("pbOperation"));
    pbOperation->setMaximumWidth(240);
    pbOperation->hide();
    statusBar()->addPermanentWidget(pbOperation);

    auto* top = new QSplitter(Qt::Horizontal);
    top->setObjectName(QStringLiteral("spPages"));
    top->setChildrenCollapsible(false);
    top->addWidget(TreeView1);
    top->addWidget(pcMainPageControl);
    top->setStretchFactor(0, 0);
    top->setStretchFactor(1, 1);
    top->setSizes({kTreeWidth, kWindowWidth - kTreeWidth});

    auto* outer = new QSplitter(Qt::Vertical);
    outer->setObjectName(QStringLiteral("spLog"));
    outer->setChildrenCollapsible(false);
    outer->addWidget(top);
    outer->addWidget(HistoryListBox);
    outer->setStretchFactor(0, 1);
    outer->setStretchFactor(1, 0);
    outer->setSizes({kWindowHeight - kLogHeight, kLogHeight});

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
    connect(tsDevCon->bFrmUpdate, &QPushButton::clicked, this, &TMainForm::bFrmUpdateClick);
    connect(&link_, &Connection::StateChanged, this, &TMainForm::ShowLinkState);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    connect(KeeloqTimer, &QTimer::timeout, this, &TMainForm::KeeloqTimerTimer);
}

void TMainForm::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto item = [this](QMenu* menu, const char* name, const char* text, auto slot) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    QMenu* file = bar->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("N1"));
    deviceActions_ << item(file, "N2", "Создать проект", &TMainForm::bDefParamsClick);
    deviceActions_ << item(file, "N3", "Открыть проект", &TMainForm::bOpenProjClick);
    deviceActions_ << item(file, "N11", "Сохранить проект", &TMainForm::bSaveProjClick);

    QMenu* device = bar->addMenu(QStringLiteral("Устройство"));
    device->setObjectName(QStringLiteral("N4"));
    deviceActions_ << item(device, "N6", "Подключиться к устройству", &TMainForm::bConnectDevClick);
    deviceActions_ << item(device, "N10", "Разорвать связь с устройством",
                           &TMainForm::bClosePortClick);
    deviceActions_ << item(device, "N7", "Вычитать проект", &TMainForm::bReadProjClick);
    deviceActions_ << item(device, "N8", "Загрузить проект", &TMainForm::bLoadProjClick);
    deviceActions_ << item(device, "N9", "Обновление ПО устройства", &TMainForm::bFrmUpdateClick);

    QMenu* help = bar->addMenu(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("N12"));
    item(help, "N5", "О программе...", &TMainForm::N5Click);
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

void TMainForm::ShowLinkState() {
    tsDevCon->ShowLinkState(link_);
    // A trend shows one connection's samples: a new link starts it over, and
    // a closed one leaves it empty rather than frozen.
    if (link_.IsConnected() != trendConnected_) {
        trendConnected_ = link_.IsConnected();
        if (pages_)
            pages_->ClearTrends();
    }
}

void TMainForm::AddLogLine(const QString& text) {
    HistoryListBox->AddLogLine(text);
}

void TMainForm::bConnectDevClick() {
    if (!startComplete_)
        return;
    // The link refuses by itself when connected or while another operation runs.
    link_.Connect(tsDevCon->cbPort->currentText(), *host_);
    ShowLinkState();
}

void TMainForm::bClosePortClick() {
    if (!startComplete_)
        return;
    // Closing the port under a running transfer would cut it off mid-way.
    if (link_.OperationInProgress())
        return;
    link_.Disconnect(*host_);
    ShowLinkState();
}

void TMainForm::bDefParamsClick() {
    if (!ProjectHandlersFree())
        return;
    NewProject(state_.image, state_.voice, state_.settings);
    binder_.Refresh();
    pages_->VoiceTableToGrid();
}

void TMainForm::bOpenProjClick() {
    if (!ProjectHandlersFree())
        return;
    const QString path = ChooseFile(false, ProjectStartDir());
    if (path.isEmpty())
        return;
    if (OpenProject(path, imageKey_, state_.image, state_.settings, *host_))
        binder_.Refresh();
}

void TMainForm::bSaveProjClick() {
    if (!ProjectHandlersFree())
        return;
    const QString path = ChooseFile(true, ProjectStartDir());
    if (path.isEmpty())
        return;
    SaveProject(path, imageKey_, state_.settings, state_.image, *host_);
}

void TMainForm::bReadProjClick() {
    if (!startComplete_)
        return;
    {
        DeviceOperation op(link_, *host_);
        if (!op || !ReadProjectFromDevice(op.GetExchange(), *host_, state_.image, state_.voice))
            return;
        ApplyImage(state_.image, state_.settings);
        binder_.Refresh();
        // The names are coloured against the files the controller holds now.
        // A failed listing says so itself; the project did arrive.
        RefreshDeviceFiles(op.GetExchange(), *host_, state_.deviceFiles);
        pages_->VoiceTableToGrid();
        pages_->ShowDeviceFiles();
    }
    host_->ShowMessage(kMsgOperationDone);
}

void TMainForm::bLoadProjClick() {
    if (!startComplete_)
        return;
    {
        DeviceOperation op(link_, *host_);
        if (!op)
            return;
        // A text that does not convert ends the write before anything is sent.
        if (const auto error = BuildImage(state_.settings, state_.image)) {
            host_->ShowMessage(error->message);
            return;
        }
        pages_->GridToVoiceTable();
        if (!WriteProjectToDevice(op.GetExchange(), *host_, state_.image, state_.voice))
            return;
    }
    host_->ShowMessage(kMsgOperationDone);
}

void TMainForm::Button11Click() {
    if (startComplete_)
        audiolist_->OpenIn(TAudiolist::Mode::Manage);
}

void TMainForm::Button12Click() {
    if (!startComplete_)
        return;
    {
        DeviceOperation op(link_, *host_);
        if (!op)
            return;
        FormatDisk(op.GetExchange(), *host_, state_.deviceFiles);
    }
    pages_->ShowDeviceFiles();
}

void TMainForm::Button13Click() {
    if (startComplete_)
        audiolist_->OpenIn(TAudiolist::Mode::Choose);
}

void TMainForm::AudiolistClosed() {
    if (audiolist_->CurrentMode() != TAudiolist::Mode::Choose || !audiolist_->Applied())
        return;
    VoicePage* voice = pages_->Voice();
    if (const int entry = voice->CurrentEntry())
        voice->SetFileName(entry, audiolist_->ChosenName());
}

void TMainForm::SetBusy(bool busy) {
    if (pages_)
        pages_->Voice()->SetDeviceButtonsEnabled(!busy);
    for (QPushButton* b :
         {tsDevCon->bConnectDev, tsDevCon->bClosePort, tsDevCon->bDefParams, tsDevCon->bOpenProj,
          tsDevCon->bSaveProj, tsDevCon->bReadProj, tsDevCon->bLoadProj, tsDevCon->bFrmUpdate})
        b->setEnabled(!busy);
    for (QAction* a : std::as_const(deviceActions_))
        a->setEnabled(!busy);
    if (busy) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        // Moving to and fro until the operation counts its first step.
        pbOperation->setRange(0, 0);
        pbOperation->show();
    } else {
        QGuiApplication::restoreOverrideCursor();
        pbOperation->hide();
        // The window was closed under the operation: it ends now.
        if (closeWhenIdle_)
            QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TMainForm::ShowProgress(int done, int total) {
    pbOperation->setRange(0, total);
    pbOperation->setValue(done);
    pbOperation->show();
}

// A device transfer reads and writes the image between its polls, while the
// window still takes clicks: the project must not change under it.
bool TMainForm::ProjectHandlersFree() const {
    return startComplete_ && !link_.OperationInProgress();
}

void TMainForm::N5Click() {
    if (startComplete_)
        info_->exec();
}

void TMainForm::TreeView1Change() {
    if (startComplete_)
        ShowNavNode(pcMainPageControl, CurrentNavNode(TreeView1));
}

void TMainForm::Timer1Timer() {
    // An operation's own polls take the frames meanwhile (and hand others to
    // the monitor): the poll must not take its replies.
    if (!startComplete_ || !link_.IsConnected() || link_.OperationInProgress())
        return;
    monitor_.Tick(link_.GetExchange(), *host_);
    // A cable pulled while nothing else runs: the labels say so at once.
    if (link_.DropLostPort())
        host_->Warn(QString::fromUtf8(kMsgPortLost));
}

void TMainForm::bFrmUpdateClick() {
    if (!startComplete_ || !link_.RequireConnected(*host_) || link_.OperationInProgress())
        return;
    const QString path = ChooseFirmwareFile(ProjectStartDir());
    if (path.isEmpty())
        return;
    // The file is checked, and the installer sees what it holds, before
    // anything is sent.
    const std::optional<FirmwareFile> file = LoadFirmwareFile(path, *host_);
    if (!file || !host_->AskYesNo(DescribeFirmware(*file) + QLatin1Char('\n') +
                                  QString::fromUtf8(kQuestionUpdate)))
        return;
    FirmwareHost host(*host_, *firmwareProgress_);
    bool done = false;
    {
        DeviceOperation op(link_, host);
        if (!op)
            return;
        firmwareProgress_->Start(ExpectedUpdateTime(file->image.size() + kFirmwareBodyTail));
        firmwareProgress_->show();
        host.ProcessEvents();
        done = UpdateFirmware(op.GetExchange(), host, *file);
        firmwareProgress_->hide();
    }
    if (done)
        host_->ShowMessage(QString::fromUtf8(kMsgUpdateDone));
}

void TMainForm::bSetDevTimeClick() {
    DeviceOperation op(link_, *host_);
    if (op)
        SetDeviceTime(op.GetExchange(), *host_, MaskedText(pages_->Clock()->mePCTime));
}

void TMainForm::bSetDevDateClick() {
    DeviceOperation op(link_, *host_);
    if (op)
        SetDeviceDate(op.GetExchange(), *host_, MaskedText(pages_->Clock()->mePCDate));
}

void TMainForm::Button14Click() {
    if (!link_.RequireConnected(*host_) || keeloq_->ShowModal() == 0)
        return;
    host_->ShowMessage(kMsgFobLearnPrompt);
    DeviceOperation op(link_, *host_);
    // The window is open while the countdown runs: no status requests, and
    // the controller's report of the learned fob goes to its row.
    if (op && StartFobLearning(op.GetExchange(), *host_))
        state_.fobLearnCountdown = kFobLearnSeconds;
}

void TMainForm::Button15Click() {
    bool erased = false;
    {
        DeviceOperation op(link_, *host_);
        erased = op && EraseAllFobs(op.GetExchange(), *host_, state_.settings, state_.image);
    }
    if (!erased)
        return;
    binder_.ShowChanged();
    pages_->Keeloq()->ShowFobs();
    host_->ShowMessage(kMsgFobEraseDone);
}

void TMainForm::bSyncTimeClick() {
    DeviceOperation op(link_, *host_);
    if (op)
        SyncDeviceClock(op.GetExchange(), *host_, QDateTime::currentDateTime());
}

void TMainForm::KeeloqTimerTimer() {
    if (state_.fobLearnCountdown > 0)
        --state_.fobLearnCountdown;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // An operation polls inside its own event passes: it is told to stop,
    // and the window closes when it has, instead of leaving a loop behind.
    if (link_.OperationInProgress()) {
        closeWhenIdle_ = true;
        host_->RequestCancel();
        event->ignore();
        return;
    }
    // Leave the port free for the next program; nothing is sent to the controller.
    if (!link_.OperationInProgress()) {
        struct QuietHost final : kavel::Host {
            void AddLogLine(const QString&) override {}
            void ShowMessage(const QString&) override {}
            bool AskYesNo(const QString&) override { return false; }
        } quiet;
        link_.Disconnect(quiet);
    }
    QMainWindow::closeEvent(event);
}

QString TMainForm::ProjectStartDir() {
    const QString own = QCoreApplication::applicationDirPath();
    if (QFileInfo(own).isWritable())
        return own;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

std::uint8_t TMainForm::ConfiguredImageKey(kavel::Host* host) {
    QString bad;
    if (const auto key = kavel::ConfiguredImageKey(&bad))
        return *key;
    if (host)
        host->Warn(QStringLiteral("Настройка %1 = '%2' не является ключом 0-255; взят ключ по "
                                  "умолчанию")
                       .arg(QString::fromLatin1(kImageKeySetting), QuoteInput(bad)));
    return kDefaultImageKey;
}

QString TMainForm::ChooseFirmwareFile(const QString& startDir) {
    if (chooseFirmware_)
        return chooseFirmware_(startDir);
    QFileDialog dialog(this, QStringLiteral("Обновление ПО устройства"), startDir,
                       QStringLiteral("Firmware update (*.update)"));
    dialog.setObjectName(QStringLiteral("dOpenUpdate"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("update"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString TMainForm::ChooseFile(bool save, const QString& startDir) {
    if (save && chooseSave_)
        return chooseSave_(startDir);
    if (!save && chooseOpen_)
        return chooseOpen_(startDir);
    QFileDialog dialog(this,
                       save ? QStringLiteral("Сохранить проект") : QStringLiteral("Открыть проект"),
                       startDir, kProjectFilter);
    dialog.setObjectName(save ? QStringLiteral("dSave") : QStringLiteral("dOpen"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(kProjectSuffix);
    // The save dialog asks before overwriting: that is its default.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace kavel
