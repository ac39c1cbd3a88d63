/*
 * Builds the dialog that lists the audio files on the controller's disk and starts uploads,
 * deletes and downloads through DeviceActions. Each operation works on a shared copy of the
 * dialog's DeviceFileList. When it ends, the copy is written back, the grid is refilled and
 * DeviceFilesChanged is emitted. Button states follow the session's BusyChanged signal, and
 * progress reports feed the dialog's gauge. In choose mode, Apply checks the selected name with
 * CheckVoiceName and closes the dialog with it as the result.
 */
#include "AudioFilesDialog.h"

#include "DeviceActions.h"
#include "GuiHost.h"
#include "WindowMemory.h"
#include "files/AudioTransfer.h"
#include "files/DeviceFiles.h"
#include "files/VoiceTable.h"
#include "pages/PageKit.h"
#include "project/Transfer.h"
#include "session/SessionThread.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kavel {

namespace {

// Column 0 holds the row number, column 1 the file name.
constexpr int kNameColumn = 1;
constexpr int kListRowHeight = 18;
// Filter and default suffix shared by the open and save dialogs.
const QString kAudioFilter = QStringLiteral("*.wav (*.wav)");
const QString kAudioSuffix = QStringLiteral("wav");

} // namespace

AudioFilesDialog::AudioFilesDialog(DeviceActions& actions, GuiHost& host, SessionThread& session,
                                   DeviceFileList& files, QWidget* parent)
    : QDialog(parent), actions_(actions), host_(host), files_(files) {
    setObjectName(QStringLiteral("TAudiolist"));
    setWindowTitle(QStringLiteral("Audiolist"));
    setModal(true);

    auto* caption = new QLabel(QStringLiteral("Список файлов:"));
    caption->setObjectName(QStringLiteral("Label1"));
    // kListRows rows with the first as the heading, so at most kListRows - 1 names show.
    sdAudioList = MakeFixedGrid(QStringLiteral("sdAudioList"), kListRows,
                                {QStringLiteral("№"), QStringLiteral("Имя файла")}, {25, 234},
                                kListRowHeight);
    // The width is the two columns (25 + 234) plus the frame on both sides and a vertical scroll
    // bar, with no room left over.
    sdAudioList->setFixedWidth(2 * sdAudioList->frameWidth() + sdAudioList->columnWidth(0) +
                               sdAudioList->columnWidth(1) +
                               sdAudioList->verticalScrollBar()->sizeHint().width());
    // At least 16 rows of 18 pixels, 288 in all, stay visible.
    sdAudioList->setMinimumHeight(16 * kListRowHeight);

    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Not auto-default, so Enter does not press whichever of these buttons has focus.
        b->setAutoDefault(false);
        return b;
    };
    addFile_ = button("Button1", "Добавить файл");
    deleteFile_ = button("Button2", "Удалить выбранный файл");
    downloadFile_ = button("Button3", "Вычитать выбранный файл");
    apply_ = button("Button4", "Применить");
    cancel_ = button("Button5", "Отмена");
    connect(addFile_, &QPushButton::clicked, this, &AudioFilesDialog::AddFileClick);
    connect(deleteFile_, &QPushButton::clicked, this, &AudioFilesDialog::DeleteFileClick);
    connect(downloadFile_, &QPushButton::clicked, this, &AudioFilesDialog::DownloadFileClick);
    connect(apply_, &QPushButton::clicked, this, &AudioFilesDialog::ApplyClick);
    connect(cancel_, &QPushButton::clicked, this, &AudioFilesDialog::CancelClick);

    progressBar_ = new QProgressBar;
    progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar_->setTextVisible(false);
    // A range of 0..1 at value 0 shows an empty bar until the first progress report.
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);

    auto* list = new QVBoxLayout;
    list->setSpacing(4);
    list->addWidget(caption);
    list->addWidget(sdAudioList, 1);

    // Reaching the device first, then what ends the dialog.
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    // A gap of the caption's height plus the list's 4-pixel spacing lines the first button up with
    // the top of the grid.
    buttons->addSpacing(caption->sizeHint().height() + 4);
    buttons->addWidget(addFile_);
    buttons->addWidget(deleteFile_);
    buttons->addWidget(downloadFile_);
    buttons->addStretch(1);
    buttons->addWidget(apply_);
    buttons->addWidget(cancel_);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addLayout(list);
    top->addLayout(buttons);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(10);
    box->addLayout(top, 1);
    box->addWidget(progressBar_);
    // As large as its controls need, and no larger or smaller.
    box->setSizeConstraint(QLayout::SetFixedSize);
    // Activated now, so the fixed size is computed before the first show.
    box->activate();

    // The buttons follow every device operation, the window's and its own.
    connect(&session, &SessionThread::BusyChanged, this, &AudioFilesDialog::SetBusy);
}

AudioFilesDialog::~AudioFilesDialog() = default;

void AudioFilesDialog::OpenIn(Mode mode) {
    mode_ = mode;
    // Manage mode leaves applied_ from an earlier choice untouched.
    if (mode == Mode::Choose)
        applied_ = false;
    open();
}

QString AudioFilesDialog::SelectedName() const {
    const int row = sdAudioList->currentRow();
    // Row 0 is the heading and -1 means no current row; both give an empty name.
    if (row < 1)
        return {};
    return sdAudioList->item(row, kNameColumn)->text();
}

void AudioFilesDialog::FillList() {
    // Row r shows names[r - 1]. With 3 names, rows 1 to 3 get them and rows 4 to 49 are blanked,
    // which clears names left from a longer earlier list. Names past the 49th are not shown.
    for (int row = 1; row < kListRows; ++row) {
        const qsizetype i = row - 1;
        sdAudioList->item(row, kNameColumn)
            ->setText(i < files_.names.size() ? files_.names.at(i) : QString());
    }
    // Apply is enabled only in choose mode while no operation runs, the same rule SetBusy keeps.
    apply_->setEnabled(mode_ == Mode::Choose && !busy_);
}

void AudioFilesDialog::showEvent(QShowEvent* event) {
    // Refilled on every show, since the list may have changed while the dialog was hidden.
    FillList();
    QDialog::showEvent(event);
}

void AudioFilesDialog::RunFileOperation(const QString& title,
                                        std::function<bool(Exchange&, Host&, DeviceFileList&)> step,
                                        bool emptyGauge) {
    // The copy is shared by the step and the end callback. The end callback therefore sees what
    // the step left in it and writes that back to files_.
    auto files = std::make_shared<DeviceFileList>(files_);
    actions_.Start(
        title,
        [files, step = std::move(step)](Exchange& exchange, Host& host) {
            return step(exchange, host, *files);
        },
        [this, files, emptyGauge](Outcome end) {
            files_ = *files;
            if (emptyGauge)
                progressBar_->setValue(0);
            // Only an operation that ended Done gets the success message.
            OperationEnded(end == Outcome::Done);
        },
        DeviceActions::Overwrites::Nothing,
        [this](int done, int total) { ShowProgress(done, total); });
}

void AudioFilesDialog::AddFileClick() {
    // Nothing happens unless DeviceActions reports the device free.
    if (!actions_.DeviceFree())
        return;
    // The file dialog runs before the operation starts, so no device operation is open while the
    // user chooses.
    const QStringList paths = ChooseUploads(memory::ProjectStartDir());
    // A cancelled file dialog ends like a finished upload: the disk as it is
    // now, and the closing message.
    RunFileOperation(
        QStringLiteral("Загрузка аудиофайлов в устройство"),
        [paths](Exchange& exchange, Host& host, DeviceFileList& files) {
            // No paths (dialog cancelled) only refreshes the list, and the outcome still decides
            // the closing message.
            if (paths.isEmpty())
                return RefreshDeviceFiles(exchange, host, files);
            return UploadAudioFiles(exchange, host, paths, files);
        },
        true);
}

void AudioFilesDialog::DeleteFileClick() {
    if (!actions_.DeviceFree())
        return;
    const QString name = SelectedName();
    // Nothing goes to the controller for an empty row, and the name about to
    // go is asked about, so a wrong row is seen before it is gone ("Нет" is
    // the default answer).
    if (name.isEmpty()) {
        host_.ShowMessage(kMsgNoFileSelected);
        return;
    }
    // A No answer ends here with nothing sent.
    if (!host_.AskYesNo(kDeleteFileQuestion.arg(name)))
        return;
    auto files = std::make_shared<DeviceFileList>(files_);
    actions_.Start(
        QStringLiteral("Удаление файла %1").arg(name),
        [files, name](Exchange& exchange, Host& host) {
            return DeleteAudio(exchange, host, name, *files);
        },
        [this, files](Outcome) {
            files_ = *files;
            // Whatever the outcome, a delete shows no success message.
            OperationEnded(false);
        });
}

void AudioFilesDialog::DownloadFileClick() {
    if (!actions_.DeviceFree())
        return;
    const QString name = SelectedName();
    // An empty row has nothing to save: the device refuses its information.
    const QString path =
        name.isEmpty() ? QString()
                       : ChooseSavePath(memory::ProjectStartDir(), LocalNameForDownload(name));
    // There are three cases. An empty name goes to DownloadAudio with an empty path and the device
    // refuses it. A name with a cancelled save only refreshes the list. Otherwise the file is
    // downloaded to path. The gauge keeps its last value.
    RunFileOperation(QStringLiteral("Чтение файла %1").arg(name),
                     [name, path](Exchange& exchange, Host& host, DeviceFileList& files) {
                         if (!name.isEmpty() && path.isEmpty())
                             return RefreshDeviceFiles(exchange, host, files);
                         return DownloadAudio(exchange, host, name, path, files);
                     });
}

void AudioFilesDialog::ApplyClick() {
    // Checked here as well as by the disabled button, since the slot is public and can be called
    // directly.
    if (mode_ != Mode::Choose || busy_)
        return;
    const QString name = SelectedName();
    // An entry of the voice table holds at most 12 characters.
    if (const auto why = CheckVoiceName(name)) {
        host_.ShowMessage(
            QStringLiteral("Этот файл нельзя выбрать для голосового сообщения: %1").arg(*why));
        return;
    }
    // The choice is stored before accept, so a caller reading Applied and ChosenName after the
    // dialog finishes sees it.
    applied_ = true;
    chosen_ = name;
    accept();
}

void AudioFilesDialog::CancelClick() {
    reject();
}

void AudioFilesDialog::reject() {
    // An upload or download in its waits ends at its next poll, closing the
    // device file behind it.
    if (busy_)
        actions_.Cancel();
    QDialog::reject();
}

void AudioFilesDialog::SetBusy(bool busy) {
    // Cancel is not in this list and stays enabled, so a running operation can still be stopped.
    busy_ = busy;
    for (QPushButton* b : {addFile_, deleteFile_, downloadFile_})
        b->setEnabled(!busy);
    apply_->setEnabled(!busy && mode_ == Mode::Choose);
}

void AudioFilesDialog::ShowProgress(int done, int total) {
    // An empty file has nothing to count; its gauge stays empty, not busy.
    progressBar_->setRange(0, std::max(total, 1));
    // Example: total 0 gives a range of 0..1 and value 0; done 120 of 100 is clamped to 100.
    progressBar_->setValue(std::clamp(done, 0, std::max(total, 1)));
}

void AudioFilesDialog::OperationEnded(bool showDone) {
    FillList();
    // Emitted after every operation, failed ones included, since the list may have changed
    // partway.
    emit DeviceFilesChanged();
    if (showDone)
        host_.ShowMessage(kMsgOperationDone);
}

QStringList AudioFilesDialog::ChooseUploads(const QString& startDir) {
    // A chooser set by SetOpenFilesChooser replaces the real dialog entirely.
    if (chooseOpen_)
        return chooseOpen_(startDir);
    QFileDialog dialog(this, QString(), startDir, kAudioFilter);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix(kAudioSuffix);
    // A cancelled dialog gives an empty list, which AddFileClick treats as a refresh.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString AudioFilesDialog::ChooseSavePath(const QString& startDir, const QString& proposed) {
    if (chooseSave_)
        return chooseSave_(startDir, proposed);
    QFileDialog dialog(this, QString(), startDir, kAudioFilter);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(kAudioSuffix);
    // The proposed name is preselected in the dialog.
    dialog.selectFile(proposed);
    // The save dialog asks before overwriting: that is its default.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace kavel
