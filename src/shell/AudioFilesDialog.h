#pragma once
// The audio list dialog: the files on the controller's disk, and the upload,
// delete and download of voice messages. Opened from the voice page either to
// manage the files or to choose one for an event ("Применить" on).

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kavel {

class DeviceActions;
class GuiHost;
class SessionThread;
struct DeviceFileList;

inline const QString kMsgNoFileSelected = QStringLiteral("Файл не выбран: выберите его в списке");
// %1 the file's name.
inline const QString kDeleteFileQuestion =
    QStringLiteral("Удалить файл %1 с диска устройства? Восстановить его будет нельзя.");

class AudioFilesDialog : public QDialog {
    Q_OBJECT
public:
    // Rows of sdAudioList, the heading row included.
    static constexpr int kListRows = 50;

    enum class Mode { Manage, Choose };

    // The file operations start through actions; the dialog follows the
    // session's busy state and speaks through host.
    AudioFilesDialog(DeviceActions& actions, GuiHost& host, SessionThread& session,
                     DeviceFileList& files, QWidget* parent = nullptr);
    ~AudioFilesDialog() override;

    // Shows the dialog modally and returns at once; the list shows the files
    // as the last refresh left them (the device is not asked). Choose mode
    // clears the applied flag first.
    void OpenIn(Mode mode);
    Mode CurrentMode() const { return mode_; }

    // Set by "Применить" in choose mode, with the name chosen.
    bool Applied() const { return applied_; }
    QString ChosenName() const { return chosen_; }
    // Column 1 of the list's current row; empty for an empty row.
    QString SelectedName() const;

    // The file dialogs, replaceable for tests. Each gets the folder to start
    // in (and the save dialog the name it proposes); empty when cancelled.
    using OpenFilesChooser = std::function<QStringList(const QString& startDir)>;
    using SaveFileChooser =
        std::function<QString(const QString& startDir, const QString& proposedName)>;
    void SetOpenFilesChooser(OpenFilesChooser chooser) { chooseOpen_ = std::move(chooser); }
    void SetSaveFileChooser(SaveFileChooser chooser) { chooseSave_ = std::move(chooser); }

    // The names of DeviceFileList into the list, at most kListRows - 1.
    void FillList();

signals:
    // A file operation ended; the device file list may have changed.
    void DeviceFilesChanged();

public slots:
    void AddFileClick();      // addFile_ "Добавить файл"
    void DeleteFileClick();   // deleteFile_ "Удалить выбранный файл"
    void DownloadFileClick(); // downloadFile_ "Вычитать выбранный файл"
    void ApplyClick();        // apply_ "Применить"
    void CancelClick();       // cancel_ "Отмена"

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the title bar's close act as "Отмена".
    void reject() override;

private:
    // Runs a file operation on a copy of the device file list, which comes
    // back when it ends; the success message only when it ended Done. An
    // upload leaves its gauge empty (each file counted anew), a download full.
    void RunFileOperation(const QString& title,
                          std::function<bool(class Exchange&, class Host&, DeviceFileList&)> step,
                          bool emptyGauge = false);
    void SetBusy(bool busy);
    void ShowProgress(int done, int total);
    void OperationEnded(bool showDone);
    QStringList ChooseUploads(const QString& startDir);
    QString ChooseSavePath(const QString& startDir, const QString& proposed);

    DeviceActions& actions_;
    GuiHost& host_;
    DeviceFileList& files_;
    Mode mode_ = Mode::Manage;
    bool applied_ = false;
    bool busy_ = false;
    QString chosen_;
    OpenFilesChooser chooseOpen_;
    SaveFileChooser chooseSave_;

    QTableWidget* sdAudioList = nullptr;
    QPushButton* addFile_ = nullptr;
    QPushButton* deleteFile_ = nullptr;
    QPushButton* downloadFile_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
};

} // namespace kavel
