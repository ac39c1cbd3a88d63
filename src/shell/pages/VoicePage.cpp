#include "VoicePage.h"

#include "PageKit.h"
#include "files/VoiceTable.h"
#include "shell/ShellState.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kavel {

namespace {

constexpr int kNameColumn = 2;

// Paints the file-name cells in the colour of their presence on the device.
class FileNameDelegate : public QStyledItemDelegate {
public:
    FileNameDelegate(const ShellState& state, QObject* parent)
        : QStyledItemDelegate(parent), state_(state) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != kNameColumn || index.row() < 1)
            return;
        const QColor colour = IsDeviceFile(state_.deviceFileList, index.data().toString())
                                  ? QColor(0, 128, 0)
                                  : QColor(255, 0, 0);
        option->palette.setColor(QPalette::Text, colour);
        option->palette.setColor(QPalette::HighlightedText, colour);
    }

private:
    const ShellState& state_;
};

} // namespace

VoicePage::VoicePage(ShellState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("tsVoiceMess"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(16, 12, 16, 12);
    box->setSpacing(10);
    box->addWidget(MakeHeading(QStringLiteral("Голосовые сообщения")));

    grid_ =
        MakeFixedGrid(QStringLiteral("sgVoiceConf"), kVoiceEntryCount + 1,
                      {QStringLiteral("№"), QStringLiteral("Событие"), QStringLiteral("Имя файла")},
                      {28, 250, 139}, 16);
    for (int row = 1; row <= kVoiceEntryCount; ++row)
        grid_->item(row, 1)->setText(VoiceEventText(row));
    grid_->setItemDelegate(new FileNameDelegate(state_, grid_));
    // Rows of 16 pixels: a font that fits them keeps the texts whole.
    QFont cells = grid_->font();
    if (QFontMetrics(cells).height() > 14)
        cells.setPixelSize(12);
    grid_->setFont(cells);
    QFont bold = cells;
    bold.setBold(true);
    for (int col = 0; col < 3; ++col)
        grid_->item(0, col)->setFont(bold);
    // The event texts are shown whole: their column grows past 250 when a text needs it.
    FitColumn(grid_, 1, QString(), 250);
    // As wide as its columns and the scroll bar; as high as the page allows.
    grid_->setFixedWidth(2 * grid_->frameWidth() + grid_->columnWidth(0) + grid_->columnWidth(1) +
                         grid_->columnWidth(2) + grid_->verticalScrollBar()->sizeHint().width());
    grid_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    box->addWidget(grid_, 1);

    auto* buttons = new QHBoxLayout;
    change_ = new QPushButton(QStringLiteral("Изменить значение в выбранной ячейке"));
    change_->setObjectName(QStringLiteral("Button13"));
    // The audio file dialog that chooses the name is not part of this page yet.
    change_->setEnabled(false);
    buttons->addWidget(change_);
    buttons->addStretch(1);
    box->addLayout(buttons);
}

void VoicePage::VoiceTableToGrid() {
    for (int row = 1; row <= kVoiceEntryCount; ++row)
        grid_->item(row, kNameColumn)->setText(EntryToName(state_.voice, row));
}

void VoicePage::GridToVoiceTable() {
    for (int row = 1; row <= kVoiceEntryCount; ++row)
        NameToEntry(state_.voice, row, grid_->item(row, kNameColumn)->text());
}

void VoicePage::RepaintGrid() {
    grid_->viewport()->update();
}

} // namespace kavel
