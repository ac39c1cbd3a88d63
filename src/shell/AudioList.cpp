/*
 * Builds the audio list dialog and runs its file operations directly on a Connection. Each button
 * opens a DeviceOperation on the link for the length of a block, runs the transfer inside that
 * block, and refills the grid after it. Progress and busy changes from the transfer reach the
 * window's host and the dialog together through DialogHost, so the gauge and buttons follow the
 * operations run through opHost_. The device file list is edited in place through files_.
 */
#include "AudioList.h"

#include "GuiHost.h"
#include "MainForm.h"
#include "files/AudioTransfer.h"
#include "files/DeviceFiles.h"
#include "files/VoiceTable.h"
#include "link/Connection.h"
#include "pages/PageKit.h"
#include "project/Transfer.h"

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

constexpr int kNameColumn = 1;
constexpr int kListRowHeight = 18;
const QString kAudioFilter = QStringLiteral("*.wav (*.wav)");
const QString kAudioSuffix = QStringLiteral("wav");

} // namespace

// The window's host, with the dialog's own gauge fed by the progress and its
// buttons off while an operation waits for the controller.
class TAudiolist::DialogHost final : public ForwardingHost {
public:
    DialogHost(GuiHost& host, TAudiolist& dialog) : ForwardingHost(host), dialog_(dialog) {}
    // The window's host gets the report first, then the dialog's gauge.
    void Progress(int done, int total) override {
        ForwardingHost::Progress(done, total);
        dialog_.ShowProgress(done, total);
    }
    // The dialog's buttons change only for operations run through this host, since that is the
    // only path to the dialog's SetBusy.
    void SetBusy(bool busy) override {
        ForwardingHost::SetBusy(busy);
        dialog_.SetBusy(busy);
    }

private:
    TAudiolist& dialog_;
};

TAudiolist::TAudiolist(Connection& link, GuiHost& host, DeviceFileList& files, QWidget* parent)
    : QDialog(parent), link_(link), host_(host), files_(files),
      opHost_(std::make_unique<DialogHost>(host, *this)) {
    setObjectName(QStringLiteral("TAudiolist"));
    setWindowTitle(QStringLiteral("Audiolist"));
    setModal(true);

    auto* caption = new QLabel(QStringLiteral("Список файлов:"));
    caption->setObjectName(QStringLiteral("Label1"));
    sdAudioList = MakeFixedGrid(QStringLiteral("sdAudioList"), kListRows,
                                {QStringLiteral("№"), QString()}, {25, 234}, kListRowHeight);
    // The width is the two columns (25 + 234) plus both frame sides and a vertical scroll bar,
    // with nothing to spare.
    sdAudioList->setFixedWidth(2 * sdAudioList->frameWidth() + sdAudioList->columnWidth(0) +
                               sdAudioList->columnWidth(1) +
                               sdAudioList->verticalScrollBar()->sizeHint().width());
    sdAudioList->setMinimumHeight(16 * kListRowHeight);

    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", "Добавить файл");
    Button2 = button("Button2", "Удалить выбранный файл");
    Button3 = button("Button3", "Вычитать выбранный файл");
    Button4 = button("Button4", "Применить");
    Button5 = button("Button5", "Отмена");
    connect(Button1, &QPushButton::clicked, this, &TAudiolist::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TAudiolist::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TAudiolist::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TAudiolist::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TAudiolist::Button5Click);

    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 1);
    // An empty bar until the first progress report.
    ProgressBar1->setValue(0);

    auto* list = new QVBoxLayout;
    list->setSpacing(4);
    list->addWidget(caption);
    list->addWidget(sdAudioList, 1);

    // Reaching the device first, then what ends the dialog.
    auto* actions = new QVBoxLayout;
    actions->setSpacing(6);
    // A gap of the caption's height plus the list's 4-pixel spacing lines the first button up with
    // the top of the grid.
    actions->addSpacing(caption->sizeHint().height() + 4);
    actions->addWidget(Button1);
    actions->addWidget(Button2);
    actions->addWidget(Button3);
    actions->addStretch(1);
    actions->addWidget(Button4);
    actions->addWidget(Button5);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addLayout(list);
    top->addLayout(actions);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(10);
    box->addLayout(top, 1);
    box->addWidget(ProgressBar1);
    // As large as its controls need, and no larger or smaller.
    box->setSizeConstraint(QLayout::SetFixedSize);
    box->activate();
}

TAudiolist::~TAudiolist() = default;

void TAudiolist::OpenIn(Mode mode) {
    mode_ = mode;
    // Manage mode keeps applied_ from an earlier choice.
    if (mode == Mode::Choose)
        applied_ = false;
    open();
}

QString TAudiolist::SelectedName() const {
    const int row = sdAudioList->currentRow();
    // Row 0 is the heading and -1 means no current row; both give an empty name.
    if (row < 1)
        return {};
    return sdAudioList->item(row, kNameColumn)->text();
}

void TAudiolist::FillList() {
    for (int row = 1; row < kListRows; ++row) {
        // Row r shows names[r - 1]; later rows are blanked, and names past the 49th are not shown.
        const qsizetype i = row - 1;
        sdAudioList->item(row, kNameColumn)
            ->setText(i < files_.names.size() ? files_.names.at(i) : QString());
    }
    // Apply only in choose mode while no operation runs, matching SetBusy.
    Button4->setEnabled(mode_ == Mode::Choose && !busy_);
}

void TAudiolist::showEvent(QShowEvent* event) {
    FillList();
    QDialog::showEvent(event);
}

// False when RequireConnected refuses (it is given host_) or when an operation is already running
// on the link.
bool TAudiolist::MayStart() {
    if (!link_.RequireConnected(host_))
        return false;
    return !link_.OperationInProgress();
}

void TAudiolist::Button1Click() {
    if (!MayStart())
        return;
    // The file dialog finishes before the DeviceOperation is created.
    const QStringList paths = ChooseUploads(TMainForm::ProjectStartDir());
    bool done = false;
    {
        // op lives only in this block, so it is destroyed before OperationEnded refills the list
        // and shows the message. A false op returns with no refill and no message.
        DeviceOperation op(link_, *opHost_);
        if (!op)
            return;
        // A cancelled file dialog ends like a finished upload: the disk as
        // it is now, and the closing message.
        if (paths.isEmpty()) {
            RefreshDeviceFiles(op.GetExchange(), *opHost_, files_);
            done = true;
        } else
            done = UploadAudioFiles(op.GetExchange(), *opHost_, paths, files_);
        // The upload leaves the gauge empty for the next operation.
        ProgressBar1->setValue(0);
    }
    OperationEnded(done);
}

void TAudiolist::Button2Click() {
    const QString name = SelectedName();
    {
        DeviceOperation op(link_, *opHost_);
        if (!op)
            return;
        // The name about to go, so a wrong row is seen before it is gone.
        opHost_->ShowMessage(name);
        DeleteAudio(op.GetExchange(), *opHost_, name, files_);
    }
    // A delete never shows the success message, whatever DeleteAudio returned.
    OperationEnded(false);
}

void TAudiolist::Button3Click() {
    if (!MayStart())
        return;
    const QString name = SelectedName();
    // An empty row has nothing to save: the device refuses its information.
    const QString path =
        name.isEmpty() ? QString()
                       : ChooseSavePath(TMainForm::ProjectStartDir(), LocalNameForDownload(name));
    bool done = false;
    {
        DeviceOperation op(link_, *opHost_);
        if (!op)
            return;
        // A name with a cancelled save only refreshes the list. An empty name goes to
        // DownloadAudio with an empty path.
        if (!name.isEmpty() && path.isEmpty()) {
            RefreshDeviceFiles(op.GetExchange(), *opHost_, files_);
            done = true;
        } else
            done = DownloadAudio(op.GetExchange(), *opHost_, name, path, files_);
    }
    // The gauge is not reset here, so a download leaves it at its last value.
    OperationEnded(done);
}

void TAudiolist::Button4Click() {
    // Checked here as well as by the disabled button, since the slot is public.
    if (mode_ != Mode::Choose || busy_)
        return;
    const QString name = SelectedName();
    // An entry of the voice table holds at most 12 characters.
    if (const auto why = CheckVoiceName(name)) {
        host_.ShowMessage(
            QStringLiteral("Этот файл нельзя выбрать для голосового сообщения: %1").arg(*why));
        return;
    }
    // The choice is stored before accept, so the caller reads it after the dialog finishes.
    applied_ = true;
    chosen_ = name;
    accept();
}

void TAudiolist::Button5Click() {
    reject();
}

void TAudiolist::reject() {
    // An upload or download in its waits ends at its next poll, closing the
    // device file behind it.
    if (busy_)
        host_.RequestCancel();
    QDialog::reject();
}

void TAudiolist::SetBusy(bool busy) {
    // Button5 is not in this list and stays enabled, so a running transfer can be cancelled.
    busy_ = busy;
    for (QPushButton* b : {Button1, Button2, Button3})
        b->setEnabled(!busy);
    Button4->setEnabled(!busy && mode_ == Mode::Choose);
}

void TAudiolist::ShowProgress(int done, int total) {
    // An empty file has nothing to count; its gauge stays empty, not busy.
    ProgressBar1->setRange(0, std::max(total, 1));
    // Example: total 0 gives a range of 0..1 and value 0; done 120 of 100 is clamped to 100.
    ProgressBar1->setValue(std::clamp(done, 0, std::max(total, 1)));
}

void TAudiolist::OperationEnded(bool showDone) {
    FillList();
    // Emitted after every operation, failed ones included.
    emit DeviceFilesChanged();
    if (showDone)
        host_.ShowMessage(kMsgOperationDone);
}

QStringList TAudiolist::ChooseUploads(const QString& startDir) {
    // A chooser set for tests replaces the real dialog entirely.
    if (chooseOpen_)
        return chooseOpen_(startDir);
    QFileDialog dialog(this, QString(), startDir, kAudioFilter);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix(kAudioSuffix);
    // A cancelled dialog gives an empty list, which Button1Click treats as a refresh.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString TAudiolist::ChooseSavePath(const QString& startDir, const QString& proposed) {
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
