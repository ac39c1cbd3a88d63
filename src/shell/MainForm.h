#pragma once
// The main window: owns the shell state, the device session, the settings
// binder and the status log for the whole run. Its handlers are split by
// what they touch: MainForm.cpp builds the window and runs its start and
// close, MainFormProject.cpp the project files, MainFormDevice.cpp every
// operation on the controller (through the session's own thread) and the
// busy state around them. The configuration pages come from ConfigPages.

#include "SettingsBinder.h"
#include "ShellState.h"
#include "firmware/FirmwareJournal.h"
#include "link/PortFactory.h"
#include "link/PortList.h"
#include "project/Project.h"
#include "session/SessionThread.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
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
    // The status poll's tick: the controller's state every 200 ms.
    static constexpr int kTimer1IntervalMs = kStatusTickMs;
    static constexpr int kKeeloqTimerIntervalMs = 1000;
    // How often the port list looks for adapters plugged in or pulled out
    // while no port is open: cheap, so it stays on this thread.
    static constexpr int kPortTimerIntervalMs = 1500;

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
    // Where the port list comes from: the system's ports unless a test
    // makes ports come and go. Takes effect at the next look.
    void SetPortLister(PortLister lister) { listPorts_ = std::move(lister); }
    // Where the journal of a firmware update in progress is kept: where
    // kavelctl keeps it too, unless a test gives a path of its own.
    void SetFirmwareJournalPath(const QString& path) { firmwareJournal_ = path; }
    const QString& FirmwareJournalPath() const { return firmwareJournal_; }

    // The folder project dialogs start in: the one a project file was last
    // opened from or saved to, else the program's own folder when it is
    // writable, else the user's documents folder.
    static QString ProjectStartDir();
    // The image key of project files, from the "project/imageKey" setting.
    // A setting that does not parse gives the default key, with a warning
    // through the host when there is one.
    static std::uint8_t ConfiguredImageKey(kavel::Host* host = nullptr);
    static constexpr const char* kImageKeySetting = kavel::kImageKeySetting;

    void AddLogLine(const QString& text);

    ShellState& State() { return state_; }
    SessionThread& Session() { return *session_; }
    SettingsBinder& Binder() { return binder_; }
    GuiHost& Host() { return *host_; }
    ConfigPages* Pages() const { return pages_; }
    TKeeloq* KeeloqDialog() const { return keeloq_; }
    TFirmwareProgress* FirmwareProgress() const { return firmwareProgress_; }
    TAudiolist* Audiolist() const { return audiolist_; }
    std::uint8_t ImageKey() const { return imageKey_; }

    // What a device operation would overwrite of the edited project when it
    // ends: those editors are off while it runs, so no edit made meanwhile is
    // silently dropped.
    enum class Overwrites { Nothing, Project, Fobs };
    // Starts a device operation on the session's thread: the busy state while
    // it runs, progress to progress when given (besides the status bar), and
    // done on this thread with how it ended. False when it could not start
    // (the session said why).
    bool StartOperation(const QString& title, DeviceStep step, SessionThread::Done done,
                        Overwrites overwrites = Overwrites::Nothing,
                        std::function<void(int, int)> progress = {});
    // Before a dialog that leads to a device operation: connected and no
    // operation running, or shows why not.
    bool DeviceFree();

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
    void TreeView1Change();
    void Timer1Timer();
    void KeeloqTimerTimer();
    // PortTimer's look at the ports: the list follows them while no port is
    // open (see DevConPage::ShowPorts).
    void RefreshPorts();
    // "Отмена" beside the progress: ends the running operation at its next poll.
    void CancelOperationClick();
    // The KeeLoq page: learn one new fob, erase every fob.
    void LearnFobClick();
    void EraseFobsClick();
    // The voice page: the audio list to manage the files, the disk format,
    // and the audio list to choose a file for the current event.
    void ManageAudioFilesClick();
    void FormatDiskClick();
    void ChooseAudioFileClick();
    void AboutClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void CompleteStart();
    // A file chosen in the audio list goes into the voice grid's current row.
    void AudiolistClosed();
    void BuildWindow();
    void BuildStatusBar();
    void BuildMenu();
    void ConnectSession();
    void CentreOnScreen();
    void ShowLinkState();
    // While a device operation runs: every control that would start another
    // is off, the progress, what it waits for and "Отмена" show, and a close
    // waits for the operation's end.
    void SetBusy(bool busy);
    void ShowProgress(int done, int total);
    void ShowRunning();
    void LockProjectPages(bool lock);
    bool ProjectHandlersFree() const;
    QString ChooseFile(bool save, const QString& startDir);
    QString ChooseFirmwareFile(const QString& startDir);
    // After connecting: when the journal holds an update of this controller
    // that was cut off, the session asks whether to go on with it.
    void OfferFirmwareResume();
    // The progress dialog, shown from the update's first progress on (a
    // resume offered after connecting shows it only once the user said yes).
    std::function<void(int, int)> FirmwareDialogProgress();

    ShellState state_;
    std::unique_ptr<SessionThread> session_;
    SettingsBinder binder_;
    std::uint8_t imageKey_;

    QTreeWidget* TreeView1 = nullptr;
    QStackedWidget* pcMainPageControl = nullptr;
    DevConPage* tsDevCon = nullptr;
    StatusLog* HistoryListBox = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* KeeloqTimer = nullptr;
    QTimer* PortTimer = nullptr;
    PortLister listPorts_ = &ListPorts;
    std::unique_ptr<GuiHost> host_;
    ConfigPages* pages_ = nullptr;
    TAudiolist* audiolist_ = nullptr;
    TInfo* info_ = nullptr;
    TKeeloq* keeloq_ = nullptr;
    TFirmwareProgress* firmwareProgress_ = nullptr;

    QLabel* lOperation = nullptr;
    QProgressBar* pbOperation = nullptr;
    QPushButton* bCancelOperation = nullptr;
    QList<QAction*> deviceActions_;
    // The running operation's own progress (a dialog's gauge) and what it
    // would overwrite.
    std::function<void(int, int)> operationProgress_;
    Overwrites overwrites_ = Overwrites::Nothing;
    // The page kept off while a read runs (with the tree), or none.
    QWidget* lockedPage_ = nullptr;
    // "done из total" of the running operation, once it counts.
    QString progressText_;
    // Which send of a request whose reply was lost, until the next progress.
    QString attemptText_;
    // Which attempt of a sequence started again from its first request,
    // until the operation ends.
    QString restartText_;
    bool closeWhenIdle_ = false;
    bool startComplete_ = false;
    bool completeAfterPaint_ = false;
    // The link state the input trends were last cleared for.
    bool trendConnected_ = false;
    FileChooser chooseOpen_;
    FileChooser chooseSave_;
    FileChooser chooseFirmware_;
    QString firmwareJournal_ = FirmwareJournal::DefaultPath();
};

} // namespace kavel
