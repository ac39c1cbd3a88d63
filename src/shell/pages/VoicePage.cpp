#include "VoicePage.h"

#include "PageKit.h"
#include "files/DeviceFiles.h"
#include "files/VoiceTable.h"
#include "shell/ShellState.h"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kavel {

namespace {

constexpr int kNameColumn = 2;
// The narrowest the event column gets on a narrow page.
constexpr int kEventColumnLeast = 160;
// The disk's column: its gauge, figures and buttons at their natural width.
constexpr int kDiskColumnWidth = 260;
constexpr int kPageMargin = 16;
// The page's own scroll bar and some air before the right edge.
constexpr int kEdgeRoom = 24;

const QColor kOnDevice(0, 128, 0);
const QColor kNotOnDevice(255, 0, 0);

// A tick for a file the controller holds, a cross for one it does not: the
// presence reads without the colour too (on a selected row, to the
// colour-blind, on a grey print).
QIcon PresenceIcon(bool present) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(present ? kOnDevice : kNotOnDevice, 2.2, Qt::SolidLine, Qt::RoundCap));
    if (present) {
        p.drawPolyline(QPolygonF({QPointF(2, 6.5), QPointF(5, 9.5), QPointF(10, 2.5)}));
    } else {
        p.drawLine(QPointF(2.5, 2.5), QPointF(9.5, 9.5));
        p.drawLine(QPointF(9.5, 2.5), QPointF(2.5, 9.5));
    }
    return QIcon(pixmap);
}

// The file names carry their colour in the item; a selected row shows it too,
// rather than the selection's text colour.
class FileNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == kNameColumn && index.row() >= 1) {
            // The name keeps its colour on a selected row, over a light tint of
            // the selection instead of its full colour, where red would not read.
            QPalette& palette = option->palette;
            const QColor h = palette.color(QPalette::Highlight);
            const QColor b = palette.color(QPalette::Base);
            palette.setColor(QPalette::Highlight,
                             QColor((h.red() + 3 * b.red()) / 4, (h.green() + 3 * b.green()) / 4,
                                    (h.blue() + 3 * b.blue()) / 4));
            palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
        }
    }
};

} // namespace

VoicePage::VoicePage(ShellState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(kVoicePage);
    // The page scrolls inside its area when the window is narrower than
    // the grid and the disk's column side by side.
    auto* body = new QWidget;
    ScrollPageBody(this, QStringLiteral("saVoiceMess"), body);
    auto* box = new QVBoxLayout(body);
    box->setContentsMargins(kPageMargin, 12, kPageMargin, 12);
    box->setSpacing(10);
    box->addWidget(MakeHeading(kVoicePageTitle));

    grid_ =
        MakeFixedGrid(QStringLiteral("sgVoiceConf"), kVoiceEntryCount + 1,
                      {QStringLiteral("№"), QStringLiteral("Событие"), QStringLiteral("Имя файла")},
                      {28, 250, 139}, 16);
    for (int row = 1; row <= kVoiceEntryCount; ++row)
        grid_->item(row, 1)->setText(VoiceEventText(row));
    grid_->setItemDelegate(new FileNameDelegate(grid_));
    // Rows of 16 pixels: a font that fits them keeps the texts whole.
    QFont cells = grid_->font();
    if (QFontMetrics(cells).height() > 14)
        cells.setPixelSize(12);
    grid_->setFont(cells);
    QFont bold = cells;
    bold.setBold(true);
    for (int col = 0; col < 3; ++col)
        grid_->item(0, col)->setFont(bold);
    // The event texts are shown whole where the page has room: their column
    // grows past 250 when a text needs it. A narrow page narrows that
    // column instead of scrolling sideways; a text cut short shows whole in
    // its tip.
    FitColumn(grid_, 1, QString(), 250);
    const int frame = 2 * grid_->frameWidth() + grid_->verticalScrollBar()->sizeHint().width();
    gridWidth_ = frame + grid_->columnWidth(0) + grid_->columnWidth(1) + grid_->columnWidth(2);
    for (int row = 1; row <= kVoiceEntryCount; ++row)
        grid_->item(row, 1)->setToolTip(VoiceEventText(row));
    grid_->setTextElideMode(Qt::ElideRight);
    grid_->horizontalHeader()->setMinimumSectionSize(1);
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    gridLeast_ = frame + grid_->columnWidth(0) + kEventColumnLeast + grid_->columnWidth(2);
    grid_->setMinimumWidth(gridLeast_);
    grid_->setMaximumWidth(gridWidth_);
    grid_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // No higher than its rows: on a tall window the button sits under the last one.
    int rowsHeight = 2 * grid_->frameWidth();
    for (int row = 0; row <= kVoiceEntryCount; ++row)
        rowsHeight += grid_->rowHeight(row);
    grid_->setMaximumHeight(rowsHeight);
    auto* left = new QVBoxLayout;
    left->addWidget(grid_, 1);
    change_ = new QPushButton(QStringLiteral("Изменить значение в выбранной ячейке"));
    change_->setObjectName(QStringLiteral("Button13"));
    auto* changeRow = new QHBoxLayout;
    changeRow->addWidget(change_);
    changeRow->addStretch(1);
    left->addLayout(changeRow);
    left->addStretch(0);

    // The controller's disk: how full it is, and what changes the files on it.
    // No wider than it reads well, beside the grid or under it.
    auto* diskColumn = new QWidget;
    diskColumn->setMaximumWidth(kDiskColumnWidth + kDiskColumnWidth / 2);
    auto* disk = new QVBoxLayout(diskColumn);
    disk->setContentsMargins(0, 0, 0, 0);
    disk->setSpacing(6);
    disk->addWidget(MakeLabel(QStringLiteral("Индикатор использования памяти")));
    memory_ = new QProgressBar;
    memory_->setObjectName(QStringLiteral("pbVoiceMemStat"));
    // A gauge with its figures, and before the first read of the disk a
    // word that says so rather than an empty box.
    memory_->setTextVisible(true);
    memory_->setAlignment(Qt::AlignCenter);
    memory_->setMinimumHeight(22);
    memory_->setRange(0, 1);
    memory_->setValue(0);
    memory_->setFormat(QStringLiteral("нет данных"));
    disk->addWidget(memory_);
    auto* figures = MakeForm();
    fill_ = MakeEdit(QStringLiteral("eFillMem"), NameEditWidth());
    fill_->setReadOnly(true);
    free_ = MakeEdit(QStringLiteral("eFreeMem"), NameEditWidth());
    free_->setReadOnly(true);
    figures->addRow(QString::fromUtf8(kTotalLabel), fill_);
    figures->addRow(QString::fromUtf8(kFreeLabel), free_);
    disk->addLayout(figures);
    disk->addSpacing(8);
    files_ = new QPushButton(QStringLiteral("Добавить/удалить аудиозапись"));
    files_->setObjectName(QStringLiteral("Button11"));
    disk->addWidget(files_);
    format_ = new QPushButton(QStringLiteral("Форматировать диск"));
    format_->setObjectName(QStringLiteral("Button12"));
    disk->addWidget(format_);
    disk->addStretch(1);

    auto* columns = columns_ = new QBoxLayout(QBoxLayout::LeftToRight);
    columns->setSpacing(16);
    columns->addLayout(left);
    columns->addWidget(diskColumn, 0, Qt::AlignTop | Qt::AlignLeft);
    columns->addStretch(1);
    box->addLayout(columns, 1);

    // A name edited in the grid takes the colour of its own presence on the device.
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == kNameColumn && item->row() >= 1)
            ColourFileName(item);
    });
}

void VoicePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The disk's column beside the grid while both fit at their natural
    // widths, under it otherwise; never pressed against the page's edge.
    const QMargins m = layout() ? layout()->contentsMargins() : QMargins();
    const int needed = gridWidth_ + columns_->spacing() + kDiskColumnWidth + 2 * kPageMargin +
                       m.left() + m.right() + kEdgeRoom;
    const bool beside = width() >= needed;
    columns_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Beside the disk's column the grid shows every text whole; under it,
    // it may narrow to the page.
    grid_->setMinimumWidth(beside ? gridWidth_ : gridLeast_);
}

void VoicePage::ColourFileName(QTableWidgetItem* item) {
    const bool present = IsDeviceFile(state_.deviceFiles.names, item->text());
    const QColor colour = present ? kOnDevice : kNotOnDevice;
    // Only a change: a new brush, icon or tip reports the item changed once more.
    if (item->foreground().color() != colour)
        item->setForeground(colour);
    const QString tip = item->text().isEmpty() ? QString()
                        : present ? QStringLiteral("Файл есть на устройстве")
                                  : QStringLiteral("Файла нет на устройстве");
    if (item->toolTip() != tip) {
        item->setToolTip(tip);
        static const QIcon onDevice = PresenceIcon(true);
        static const QIcon notOnDevice = PresenceIcon(false);
        item->setIcon(tip.isEmpty() ? QIcon() : present ? onDevice : notOnDevice);
    }
}

bool VoicePage::ShownOnDevice(int entry) const {
    return grid_->item(entry, kNameColumn)->toolTip() == QStringLiteral("Файл есть на устройстве");
}

void VoicePage::VoiceTableToGrid() {
    for (int row = 1; row <= kVoiceEntryCount; ++row)
        grid_->item(row, kNameColumn)->setText(EntryToName(state_.voice, row));
    RepaintGrid();
}

void VoicePage::GridToVoiceTable() {
    for (int row = 1; row <= kVoiceEntryCount; ++row)
        NameToEntry(state_.voice, row, grid_->item(row, kNameColumn)->text());
}

int VoicePage::CurrentEntry() const {
    const int row = grid_->currentRow();
    return row >= 1 && row <= kVoiceEntryCount ? row : 0;
}

void VoicePage::SetFileName(int row, const QString& name) {
    if (row >= 1 && row <= kVoiceEntryCount)
        grid_->item(row, kNameColumn)->setText(name);
}

void VoicePage::ShowDeviceFiles() {
    const DeviceFileList& files = state_.deviceFiles;
    // Empty until a refresh has read the disk figures once.
    if (files.haveDiskInfo) {
        fill_->setText(SectorsAsKb(files.totalSectors));
        free_->setText(SectorsAsKb(files.freeSectors));
        // A disk of no sectors still needs a range the gauge can draw.
        memory_->setRange(0, std::max(files.totalSectors, 1));
        const qint64 used =
            std::clamp<qint64>(files.UsedSectors(), 0, std::max(files.totalSectors, 0));
        memory_->setValue(static_cast<int>(used));
        memory_->setFormat(
            QStringLiteral("занято %1 из %2 (%p%)")
                .arg(SectorsAsKb(static_cast<int>(used)), SectorsAsKb(files.totalSectors)));
    }
    RepaintGrid();
}

void VoicePage::SetDeviceButtonsEnabled(bool enabled) {
    // "Форматировать диск" starts a device operation: the window's table turns it off.
    for (QPushButton* b : {change_, files_})
        b->setEnabled(enabled);
}

void VoicePage::RepaintGrid() {
    for (int row = 1; row <= kVoiceEntryCount; ++row)
        ColourFileName(grid_->item(row, kNameColumn));
}

} // namespace kavel
