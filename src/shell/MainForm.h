#pragma once
// The main window: owns the shell state, the link, the settings binder and the
// status log for the whole run, and runs the handlers of the menu and of the
// connection page. The configuration pages come from ConfigPages.

#include "SettingsBinder.h"
#include "ShellState.h"
#include "link/Connection.h"
#include "link/PortFactory.h"
#include "monitor/Monitor.h"
#include "project/Project.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace kavel {

class ConfigPages;
class DevConPage;
class GuiHost;
class StatusLog;
class TAudiolist;
class TInfo;
class TKeeloq;
class TFirmwareProgress;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kTimer1IntervalMs = 200;
    static constexpr int kKeeloqTimerIntervalMs = 1000;

    // When the configuration pages are built. Now: the constructor returns a
    // complete window. AfterFirstPaint (the program's own start): the frame
    // and the connection page come first and the window shows at once; the
    // port list, the pages, the defaults shown on them and the dialogs follow
    // right after its first paint. Handlers wait for StartCompleted.
    enum class Start { Now, AfterFirstPaint };

    // "demo" is the built-in controller, other names serial ports.
    explicit TMainForm(QWidget* parent = nullptr);
    explicit TMainForm(Start start, QWidget* parent = nullptr);
    // Tests choose the ports and how the link waits.
    TMainForm(PortFactory makePort, Pauser& pauser, QWidget* parent = nullptr,
              Start start = Start::Now);
    ~TMainForm() override;

    bool StartComplete() const { return startComplete_; }

    // Chooses a project file: gets the folder to start in, returns the chosen
    // path or an empty string when the user cancels. Replaceable for tests.
    using FileChooser = std::function<QString(const QString& startDir)>;
    void SetOpenFileChooser(FileChooser chooser) { chooseOpen_ = std::move(chooser); }
    void SetSaveFileChooser(FileChooser chooser) { chooseSave_ = std::move(chooser); }
    // The same for the firmware file of an update.
    void SetFirmwareFileChooser(FileChooser chooser) { chooseFirmware_ = std::move(chooser); }

    // The folder project dialogs start in: the program's own folder when it is
    // writable, else the user's documents folder.
    static QString ProjectStartDir();
    // The image key of project files, from the "project/imageKey" setting.
    // A setting that does not parse gives the default key, with a warning
    // through the host when there is one.
    static std::uint8_t ConfiguredImageKey(kavel::Host* host = nullptr);
    static constexpr const char* kImageKeySetting = kavel::kImageKeySetting;

    void AddLogLine(const QString& text);

    ShellState& State() { return state_; }
    Connection& Link() { return link_; }
    SettingsBinder& Binder() { return binder_; }
    GuiHost& Host() { return *host_; }
    ConfigPages* Pages() const { return pages_; }
    TKeeloq* KeeloqDialog() const { return keeloq_; }
    TFirmwareProgress* FirmwareProgress() const { return firmwareProgress_; }
    TAudiolist* Audiolist() const { return audiolist_; }
    std::uint8_t ImageKey() const { return imageKey_; }

Q_SIGNALS:
    void StartCompleted();

public Q_SLOTS:
    void bConnectDevClick();
    void bClosePortClick();
    void bDefParamsClick();
    void bOpenProjClick();
    void bSaveProjClick();
    void bReadProjClick();
    void bLoadProjClick();
    void bFrmUpdateClick();
    void bSetDevTimeClick();
    void bSetDevDateClick();
    void bSyncTimeClick();
    void Button14Click();
    void Button15Click();
    // The voice page: the audio list to manage the files, the disk format,
    // and the audio list to choose a file for the current event.
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void N5Click();
    void TreeView1Change();
    void Timer1Timer();
    void KeeloqTimerTimer();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void CompleteStart();
    // A file chosen in the audio list goes into the voice grid's current row.
    void AudiolistClosed();
    void BuildWindow();
    void BuildMenu();
    void CentreOnScreen();
    void ShowLinkState();
    // While a device operation runs: the controls that would start another
    // are off, the progress shows, and a close waits for the operation's end.
    void SetBusy(bool busy);
    void ShowProgress(int done, int total);
    bool ProjectHandlersFree() const;
    QString ChooseFile(bool save, const QString& startDir);
    QString ChooseFirmwareFile(const QString& startDir);

    ShellState state_;
    Connection link_;
    SettingsBinder binder_;
    Monitor monitor_;
    std::uint8_t imageKey_;

    QTreeWidget* TreeView1 = nullptr;
    QStackedWidget* pcMainPageControl = nullptr;
    DevConPage* tsDevCon = nullptr;
    StatusLog* HistoryListBox = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* KeeloqTimer = nullptr;
    std::unique_ptr<GuiHost> host_;
    ConfigPages* pages_ = nullptr;
    TAudiolist* audiolist_ = nullptr;
    TInfo* info_ = nullptr;
    TKeeloq* keeloq_ = nullptr;
    TFirmwareProgress* firmwareProgress_ = nullptr;

    QProgressBar* pbOperation = nullptr;
    QList<QAction*> deviceActions_;
    bool closeWhenIdle_ = false;
    bool startComplete_ = false;
    bool completeAfterPaint_ = false;
    // The link state the input trends were last cleared for.
    bool trendConnected_ = false;
    FileChooser chooseOpen_;
    FileChooser chooseSave_;
    FileChooser chooseFirmware_;
};

} // namespace kavel
