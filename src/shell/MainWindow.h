#pragma once
// The main window, the frame: menus, page tree, pages, log and status bar.
// It owns the shell state, the device session, the settings binder and the
// parts that each own one thing: the project document (ProjectDocument), the
// live view (LiveView), the device operations (DeviceActions, with the
// window's table of them in MainWindowDevice.cpp) and the archive
// (ArchiveService). Its handlers are split by what they touch:
// MainWindow.cpp builds the window and runs its start and close,
// MainWindowProject.cpp and MainWindowEdit.cpp the questions around the
// project (which file, save the edits?, compare with a file),
// MainWindowSession.cpp the link and what the session tells,
// MainWindowArchive.cpp the archive's window. The configuration pages come
// from ConfigPages.

#include "DeviceActions.h"
#include "GuiHost.h"
#include "SettingsBinder.h"
#include "ShellState.h"
#include "WindowMemory.h"
#include "archive/ArchiveEntry.h"
#include "firmware/FirmwareJournal.h"
#include "link/PortFactory.h"
#include "link/PortList.h"
#include "project/Compare.h"
#include "project/Project.h"
#include "session/SessionThread.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace kavel {

class ConfigPages;
class DevConPage;
class GuiHost;
class LiveView;
class ArchiveDialog;
class ArchiveService;
class ProjectDocument;
class ReportPreview;
class StatusLog;
class AudioFilesDialog;
class CompareDialog;
class AboutDialog;
class FobDialog;
class FirmwareDialog;
class DeviceArchive;
struct ProjectRead;
struct WriteCheck;

// F1's text: where things are and the keys.
inline const QString kHelpText = QStringLiteral(
    "Kavel: настройка охранного GSM-контроллера.\n\n"
    "Слева выбирается страница; внизу журнал и строка состояния связи.\n"
    "Подключение: страница «Подключение к устройству», выберите порт и нажмите "
    "«Подключиться к устройству» (порт demo — встроенный контроллер для пробы).\n\n"
    "Клавиши: Ctrl+N создать проект, Ctrl+O открыть, Ctrl+S сохранить, Ctrl+Shift+S "
    "сохранить как, Ctrl+Z отменить, Ctrl+Shift+Z повторить, Ctrl+Q выход, F10 меню, "
    "Alt и подчёркнутая буква открывают пункт меню.\n"
    "Колесо мыши меняет список или ползунок только когда он выбран щелчком или Tab.");

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The fob learning window counts down its seconds on the status bar.
    static constexpr int kFobTickMs = 1000;
    // How often the port list looks for adapters plugged in or pulled out
    // while no port is open: cheap, so it stays on this thread.
    static constexpr int kPortLookMs = 1500;

    // When the configuration pages are built. Now: the constructor returns a
    // complete window. AfterFirstPaint (the program's own start): the frame
    // and the connection page come first and the window shows at once; the
    // port list, the pages, the defaults shown on them and the dialogs follow
    // right after its first paint. Handlers wait for StartCompleted.
    enum class Start { Now, AfterFirstPaint };

    // "demo" is the built-in controller, other names serial ports.
    explicit MainWindow(QWidget* parent = nullptr);
    explicit MainWindow(Start start, QWidget* parent = nullptr);
    // Tests choose the ports and how the link waits.
    MainWindow(PortFactory makePort, Pauser& pauser, QWidget* parent = nullptr,
               Start start = Start::Now);
    ~MainWindow() override;

    bool StartComplete() const { return startComplete_; }

    // Chooses a project file: gets the folder to start in, returns the chosen
    // path or an empty string when the user cancels. Replaceable for tests.
    using FileChooser = std::function<QString(const QString& startDir)>;
    void SetOpenFileChooser(FileChooser chooser) { chooseOpen_ = std::move(chooser); }
    void SetSaveFileChooser(FileChooser chooser) { chooseSave_ = std::move(chooser); }
    // The same for the firmware file of an update.
    void SetFirmwareFileChooser(FileChooser chooser) { chooseFirmware_ = std::move(chooser); }
    // The path of a site report's PDF.
    void SetReportFileChooser(FileChooser chooser) { chooseReport_ = std::move(chooser); }
    // "Отчёт…" hands its preview to this; without one the preview runs as a
    // modal dialog. Tests look at it and return instead.
    using ReportPreviewFn = std::function<void(ReportPreview& preview)>;
    void SetReportPreview(ReportPreviewFn fn) { reportPreview_ = std::move(fn); }
    // Where the port list comes from: the system's ports unless a test
    // makes ports come and go. Takes effect at the next look.
    void SetPortLister(PortLister lister) { listPorts_ = std::move(lister); }
    // Where the journal of a firmware update in progress is kept: where
    // kavelctl keeps it too, unless a test gives a path of its own.
    void SetFirmwareJournalPath(const QString& path) { firmwareJournal_ = path; }
    // What to do with edits neither saved nor written before they would be
    // lost: the question as a modal box (cancel the default) unless a test
    // answers it.
    enum class Unsaved { Save, Discard, Cancel };
    using UnsavedFn = std::function<Unsaved(const QString& question)>;
    void SetUnsavedAnswer(UnsavedFn fn) { askUnsaved_ = std::move(fn); }
    const QString& FirmwareJournalPath() const { return firmwareJournal_; }

    void AddLogLine(const QString& text);

    ShellState& State() { return state_; }
    SessionThread& Session() { return *session_; }
    SettingsBinder& Binder() { return binder_; }
    GuiHost& Host() { return *host_; }
    ConfigPages* Pages() const { return pages_; }
    LiveView& Live() { return *live_; }
    ArchiveService& ArchiveStore() { return *archive_; }
    ArchiveDialog* ArchiveWindow() const { return archiveDialog_; }
    FobDialog* FobLearnDialog() const { return fobDialog_; }
    FirmwareDialog* FirmwareProgress() const { return firmwareProgress_; }
    AudioFilesDialog* AudioFiles() const { return audioFiles_; }
    CompareDialog* Comparison() const { return compare_; }
    // The project on the pages: its file, its undo history, its state.
    ProjectDocument& Document() { return *document_; }
    // Where device operations start, for the window's handlers and dialogs.
    DeviceActions& Actions() { return *actions_; }

Q_SIGNALS:
    void StartCompleted();

public Q_SLOTS:
    void onConnect();
    void onDisconnect();
    void onNewProject();
    void onOpenProject();
    void onSaveProject();
    void onPageChosen();
    void onFobTick();
    // portTimer_'s look at the ports: the list follows them while no port is
    // open (see DevConPage::ShowPorts).
    void RefreshPorts();
    // "Отмена" beside the progress: ends the running operation at its next poll.
    void onCancelOperation();
    // The voice page: the audio list to manage the files, and to choose a
    // file for the current event.
    void onManageAudioFiles();
    void onChooseAudioFile();
    void onAbout();
    // F1: where things are and the keys.
    void onHelp();
    // "Сохранить как…": always asks for the file, proposing a name.
    void onSaveProjectAs();
    // The project against a project file.
    void onCompareWithFile();
    // Opens the page of a difference with its control (or table row) in focus.
    void OpenDifference(const kavel::Difference& difference);
    void OpenRecentProject(const QString& path);
    // "Отчёт…": the site report of the project on the pages, previewed.
    void onReport();
    // "Архив…" and "История устройства": the archive's window.
    void onArchive();
    void onDeviceHistory();

protected:
    void closeEvent(QCloseEvent* event) override;

    bool event(QEvent* event) override;
    // A narrow window narrows the page tree, so the pages keep their width.
    void resizeEvent(QResizeEvent* event) override;

private:
    void CompleteStart();
    // The table of operations on the controller (MainWindowDevice.cpp).
    void AddDeviceOperations();
    // The archive's window and what its entries are used for (MainWindowArchive.cpp).
    void BuildArchive();
    void ShowArchiveEntry(const ArchiveEntry& entry);
    void SaveArchiveEntry(const ArchiveEntry& entry);
    // Whether an entry may become a project or a write; else said why.
    bool EntryUsable(const ArchiveEntry& entry);
    // How the last entry fared, on the status bar: nothing once it was kept.
    void ShowArchiveTrouble(const QString& trouble);
    // What a read of the project and a write of it end with.
    void ProjectArrived(const ProjectRead& read, Outcome end);
    void ProjectWritten(const WriteCheck* check, int writtenAt, Outcome end);
    // A device step given the archive the window keeps (made on the
    // session's thread), the backup choice, the controller and the project file.
    // With fromProjectFile, the entries name the project's file: the
    // configuration written is that file's (opened or saved, not edited since).
    DeviceStep ArchivedStep(std::function<bool(Exchange&, kavel::Host&, DeviceArchive&)> step,
                            bool fromProjectFile = false);
    // A read of the project, archived.
    DeviceStep ArchivedRead(std::shared_ptr<ProjectRead> read);
    // The controller's configuration read (and archived) and compared with
    // image and voice, the differences shown under title.
    DeviceActions::Prepared CompareWithDevice(const ConfigImage& image,
                                              const VoiceTableBlock& voice, const QString& title,
                                              const QString& leftTitle);
    // What the controller did not keep of a checked write.
    void ShowWriteDifferences(const WriteCheck& check);
    std::optional<DeviceActions::Prepared> PrepareFirmwareUpdate();
    std::optional<DeviceActions::Prepared> PrepareFirmwareResume();
    // Asks what to do with unsaved edits before they would be lost: false
    // when the installer cancels (or a save they chose failed).
    bool UnsavedEditsSettled(const QString& action);
    void UpdateTitle();
    void FillRecentMenu();
    void BuildEditMenu(QMenu* edit);
    void ShowDifferences(const QString& title, const std::vector<Difference>& differences,
                         const QString& leftTitle, const QString& rightTitle);
    // A file chosen in the audio list goes into the voice grid's current row.
    void AudioFilesClosed();
    void BuildWindow();
    void BuildStatusBar();
    void BuildMenu();
    void ConnectSession();
    void CentreOnScreen();
    void ShowLinkState();
    // What the status bar says of the link, on every page.
    QString LinkStatusText() const;
    // The status bar's link: the port, the controller's serial and the state
    // (not connected, connected, operation running, link lost).
    void ShowLinkInStatusBar();
    // While a device operation runs: every control that would start another
    // is off, the progress, what it waits for and "Отмена" show, and a close
    // waits for the operation's end.
    void SetBusy(bool busy);
    void ShowProgress(int done, int total);
    void ShowRunning();
    void LockProjectPages(bool lock);
    bool ProjectHandlersFree() const;
    // A project file to open or save; title names what the file is for
    // when it is not opened as the project.
    QString ChooseFile(bool save, const QString& startDir, const QString& title = {});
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

    QTreeWidget* pageTree_ = nullptr;
    QSplitter* pageSplit_ = nullptr;
    // The width the tree's texts want, and whether the installer dragged it.
    int treeWidth_ = 0;
    bool treeSized_ = false;
    QStackedWidget* pageStack_ = nullptr;
    DevConPage* connectionPage_ = nullptr;
    StatusLog* log_ = nullptr;
    QTimer* fobTimer_ = nullptr;
    QTimer* portTimer_ = nullptr;
    PortLister listPorts_ = &ListPorts;
    std::unique_ptr<GuiHost> host_;
    std::unique_ptr<DeviceActions> actions_;
    ConfigPages* pages_ = nullptr;
    LiveView* live_ = nullptr;
    ArchiveService* archive_ = nullptr;
    ArchiveDialog* archiveDialog_ = nullptr;
    // The entry an operation of the archive's window compares or writes back.
    ArchiveEntry archiveEntry_;
    AudioFilesDialog* audioFiles_ = nullptr;
    CompareDialog* compare_ = nullptr;
    ProjectDocument* document_ = nullptr;
    QAction* aUndo_ = nullptr;
    QAction* aRedo_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    UnsavedFn askUnsaved_;
    AboutDialog* about_ = nullptr;
    FobDialog* fobDialog_ = nullptr;
    FirmwareDialog* firmwareProgress_ = nullptr;

    QLabel* linkLabel_ = nullptr;
    // "Архив недоступен" while entries are not kept, the reason in its tip.
    QLabel* archiveLabel_ = nullptr;
    // The port of the link, its controller's serial once known, and whether
    // the link went without being asked to (a pulled cable).
    QString linkPort_;
    QString linkSerial_;
    bool linkLost_ = false;
    bool closingOnPurpose_ = false;
    // The port being connected to, while the connect runs.
    QString connectingPort_;
    QLabel* operationLabel_ = nullptr;
    QProgressBar* operationBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QList<QAction*> deviceActions_;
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
    // Seconds left of the controller's fob learning window, counted down on
    // the status bar while a fob is learned; 0 otherwise.
    int fobSecondsLeft_ = 0;
    // Whether the link was up when the session last told its state.
    bool linkUp_ = false;
    FileChooser chooseOpen_;
    FileChooser chooseSave_;
    FileChooser chooseFirmware_;
    FileChooser chooseReport_;
    ReportPreviewFn reportPreview_;
    QString firmwareJournal_ = FirmwareJournal::DefaultPath();
};

} // namespace kavel
