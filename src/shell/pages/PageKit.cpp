/*
 * Supplies the scaffolding every configuration page shares: PageBase, a scroll area holding a
 * heading over a main column and an optional side column, and free builders for named controls,
 * forms, reaction groups and fixed-cell tables. PageBase lays its columns side by side or stacked
 * on construction, on each resize and on each show, so columns a derived page fills after
 * construction are placed too. The table helpers work in order: MakeFixedGrid creates every item,
 * the page sets its cell widgets, WrapHeadings and the FitColumn variants then measure texts and
 * widgets, and FitGridToCells comes last because it sums the widths and heights they set.
 */
#include "PageKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kavel {

// The content gets 16/12 pixel margins and a heading; the column lambda hands back each column's
// outer widget and, through its reference argument, the inner layout that Body() and Side()
// return.
PageBase::PageBase(const QString& objectName, const QString& heading, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(objectName);
    SetUpPageScroll(this);
    content_ = new QWidget;
    auto* outer = new QVBoxLayout(content_);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(10);
    outer->addWidget(MakeHeading(heading));
    // Each column keeps its controls at its top when the other one is taller.
    auto column = [](QVBoxLayout*& layout) {
        auto* w = new QWidget;
        auto* top = new QVBoxLayout(w);
        top->setContentsMargins(0, 0, 0, 0);
        layout = new QVBoxLayout;
        layout->setSpacing(10);
        top->addLayout(layout);
        top->addStretch(1);
        return w;
    };
    mainColumn_ = column(body_);
    sideColumn_ = column(side_);
    // Starts stacked; ArrangeColumns switches direction only when its measurement says so.
    columns_ = new QBoxLayout(QBoxLayout::TopToBottom);
    columns_->setSpacing(16);
    // Equal stretch makes two side-by-side columns share spare width evenly.
    columns_->addWidget(mainColumn_, 1);
    columns_->addWidget(sideColumn_, 1);
    outer->addLayout(columns_);
    // Keeps the columns at the top of a page taller than its controls.
    outer->addStretch(1);
    setWidget(content_);
    // Side() is still empty here, so the side column starts hidden; the derived page's controls
    // are arranged by the later show and resize events.
    ArrangeColumns();
}

void PageBase::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    ArrangeColumns();
}

void PageBase::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    ArrangeColumns();
}

// Example: main hint 500, side hint 300, spacing 16, layout margins 16 + 16 give needed = 500 + 16
// + 300 + 32 = 848; a page 900 wide goes side by side with a maximum of 32 + 2 * 820 + 16 = 1688,
// one 800 wide stacks with 32 + 820 = 852.
void PageBase::ArrangeColumns() {
    const bool hasSide = side_->count() > 0;
    sideColumn_->setVisible(hasSide);
    const QMargins m = content_->contentsMargins() + content_->layout()->contentsMargins();
    const int margins = m.left() + m.right();
    // Natural widths, not least ones: side by side only when neither column
    // has to squeeze its controls for it. Measured against the page's own
    // width, which the scroll bar coming and going does not change.
    const int needed = mainColumn_->sizeHint().width() + columns_->spacing() +
                       sideColumn_->sizeHint().width() + margins;
    const bool beside = hasSide && width() >= needed;
    const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // One column keeps a readable width on a large window; two share twice that.
    const int widest =
        margins + (beside ? 2 * kColumnMaxWidth + columns_->spacing() : kColumnMaxWidth);
    // Resize events arrive continually; leaving early when nothing changes avoids re-running the
    // layout each time.
    if (direction == columns_->direction() && widest == content_->maximumWidth())
        return;
    columns_->setDirection(direction);
    content_->setMaximumWidth(widest);
    // The content's least size changed with the columns: the area sizes it
    // again now, and the controls are placed in it once, at that size.
    content_->layout()->activate();
    setWidgetResizable(true);
}

void SetUpPageScroll(QScrollArea* area) {
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
}

// page gets a new layout here, so it must not already have one; Qt will not install a second.
void ScrollPageBody(QWidget* page, const QString& name, QWidget* body) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    SetUpPageScroll(scroll);
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

QCheckBox* MakeCheck(const QString& name) {
    auto* c = new QCheckBox(LabelOf(name));
    c->setObjectName(name);
    return c;
}

QRadioButton* MakeRadio(const QString& name) {
    auto* r = new QRadioButton(LabelOf(name));
    r->setObjectName(name);
    return r;
}

QComboBox* MakeCombo(const QString& name) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    // The list widens to its longest entry, matching MakeForm's fields that keep their natural
    // width.
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

QLineEdit* MakeEdit(const QString& name, int width) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    // Zero or a negative width leaves the width to the layout.
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

QLabel* MakeLabel(const QString& text, bool wrap) {
    auto* l = new QLabel(text);
    l->setWordWrap(wrap);
    return l;
}

QLabel* MakeHeading(const QString& text) {
    auto* title = new QLabel(text);
    QFont f = title->font();
    f.setBold(true);
    // Example: a 9-point font becomes 11.25 points.
    f.setPointSizeF(f.pointSizeF() * 1.25);
    title->setFont(f);
    return title;
}

QGroupBox* MakeGroup(const QString& title) {
    return new QGroupBox(title);
}

QFormLayout* MakeForm(QWidget* parent) {
    auto* form = new QFormLayout(parent);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

// The caption is looked up by the control's object name, so the control must be named first, as
// the Make functions here do.
QLabel* MakeCaption(QWidget* control, bool wrap) {
    QLabel* label = MakeLabel(LabelOf(control->objectName()), wrap);
    label->setBuddy(control);
    return label;
}

void AddRow(QFormLayout* form, QWidget* control) {
    form->addRow(LabelOf(control->objectName()), control);
}

// Computed once, on the first call, from a default line edit's font: four zeros plus 16 pixels of
// frame and padding.
int NumberEditWidth() {
    static const int width =
        QFontMetrics(QLineEdit().font()).horizontalAdvance(QStringLiteral("0000")) + 16;
    return width;
}

// Nine 'W's, a wide letter, plus the same 16 pixels.
int NameEditWidth() {
    static const int width =
        QFontMetrics(QLineEdit().font()).horizontalAdvance(QStringLiteral("WWWWWWWWW")) + 16;
    return width;
}

// key(0) supplies the group title; each line m from 0 to kSwitchCount - 1 holds a caption in
// column 0 and its list in column 1.
QGroupBox* MakeReactionGroup(const std::function<QString(int m)>& key) {
    auto* group = MakeGroup(GroupOf(key(0)));
    auto* grid = new QGridLayout(group);
    // The empty third column takes the spare width, keeping captions and lists at the left.
    grid->setColumnStretch(2, 1);
    for (int m = 0; m < kSwitchCount; ++m) {
        QComboBox* list = MakeCombo(key(m));
        grid->addWidget(MakeCaption(list), m, 0);
        grid->addWidget(list, m, 1);
    }
    return group;
}

// Column count follows the headings; a missing width defaults to 80. Example: 8 rows with 3
// headings give an 8 × 3 table whose row 0 shows the headings and whose column 0 shows 1 to 7.
QTableWidget* MakeFixedGrid(const QString& name, int rows, const QStringList& headings,
                            const QList<int>& widths, int rowHeight) {
    const int cols = int(headings.size());
    auto* grid = new QTableWidget(rows, cols);
    grid->setObjectName(name);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(false);
    grid->setCornerButtonEnabled(false);
    // Tab leaves the table for the next control; the arrows move inside it.
    grid->setTabKeyNavigation(false);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lowers the header's minimum so rows can be as short as rowHeight asks.
    grid->verticalHeader()->setMinimumSectionSize(1);
    for (int c = 0; c < cols; ++c)
        grid->setColumnWidth(c, widths.value(c, 80));
    for (int r = 0; r < rows; ++r)
        grid->setRowHeight(r, rowHeight);

    const QBrush fixed = grid->palette().button();
    QFont bold = grid->font();
    bold.setBold(true);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            auto* item = new QTableWidgetItem;
            // Data cells can be selected but, having no editable flag, never typed into.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (r == 0 || c == 0) {
                // Fixed cells: never selected, drawn like headings.
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(fixed);
                item->setText(r == 0 ? headings[c] : QString::number(r));
                item->setTextAlignment(c == 0 ? Qt::Alignment(Qt::AlignCenter)
                                              : (Qt::AlignLeft | Qt::AlignVCenter));
                if (r == 0)
                    item->setFont(bold);
            }
            grid->setItem(r, c, item);
        }
    }
    // The first data cell starts current, so the first data row is selected; a grid with no data
    // row or column keeps no current cell.
    if (rows > 1 && cols > 1)
        grid->setCurrentCell(1, 1);
    return grid;
}

// Example: a font 16 high gives 26; a line edit hinting 22 gives 24; the row is 26 high.
int EditorRowHeight(const QFont& font) {
    return std::max(QFontMetrics(font).height() + 10, QLineEdit().sizeHint().height() + 2);
}

// The cell widget's layout holds both editors; the edit takes the space the check box leaves.
CellEditors MakeCellEditors(const QString& checkName, const QString& editName, int leftMargin,
                            int editMinWidth) {
    CellEditors editors;
    editors.cell = new QWidget;
    auto* box = new QHBoxLayout(editors.cell);
    box->setContentsMargins(leftMargin, 1, 1, 1);
    box->setSpacing(3);
    editors.check = MakeCheck(checkName);
    editors.check->setEnabled(false);
    editors.edit = MakeEdit(editName);
    editors.edit->setEnabled(false);
    if (editMinWidth > 0)
        editors.edit->setMinimumWidth(editMinWidth);
    box->addWidget(editors.check);
    box->addWidget(editors.edit, 1);
    return editors;
}

namespace {

// Sets the WrapText feature on every item it draws, so the style breaks the text across lines
// within the cell.
class WrappingDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::WrapText;
    }
};

// Example: a focus-frame margin of 2 gives 2 * 2 + 12 = 16 pixels.
int CellPad(const QTableWidget* grid) {
    return 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 12;
}

} // namespace

// The width is the largest of minWidth, each row's text plus padding, each cell widget's least
// width and the sample plus padding.
void FitColumn(QTableWidget* grid, int column, const QString& sample, int minWidth) {
    // Measured from the texts: the view's own column hint would count the cell
    // widgets at their preferred width rather than at the width they need.
    const int pad = CellPad(grid);
    int width = minWidth;
    for (int r = 0; r < grid->rowCount(); ++r) {
        // Relies on every row having an item in column, as MakeFixedGrid provides.
        const QTableWidgetItem* item = grid->item(r, column);
        // Headings carry the bold font MakeFixedGrid gave them and are measured in it.
        const QVariant own = item->data(Qt::FontRole);
        const QFont font = own.isValid() ? own.value<QFont>() : grid->font();
        width = std::max(width, QFontMetrics(font).horizontalAdvance(item->text()) + pad);
        if (QWidget* cell = grid->cellWidget(r, column))
            width = std::max(width, cell->minimumSizeHint().width());
    }
    width = std::max(width, QFontMetrics(grid->font()).horizontalAdvance(sample) + pad);
    grid->setColumnWidth(column, width);
}

// Only row 0 gets the delegate; its height grows to at least two lines of the heading font plus 6
// pixels.
void WrapHeadings(QTableWidget* grid) {
    grid->setItemDelegateForRow(0, new WrappingDelegate(grid));
    const QFont font = grid->item(0, 0)->font();
    grid->setRowHeight(0, std::max(grid->rowHeight(0), 2 * QFontMetrics(font).lineSpacing() + 6));
}

// Each heading word is measured alone, since a wrapped heading needs only its longest word on a
// line; rows from 1 add cell widgets' least widths. Example: a three-word heading whose words
// measure 40, 70 and 55 with a sample of 50 gives 70 plus padding.
void FitColumnToWords(QTableWidget* grid, int column, const QString& sample) {
    const QTableWidgetItem* heading = grid->item(0, column);
    const QFontMetrics headingFont(heading->font());
    int width = QFontMetrics(grid->font()).horizontalAdvance(sample);
    for (const QString& word : heading->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        width = std::max(width, headingFont.horizontalAdvance(word));
    width += CellPad(grid);
    for (int r = 1; r < grid->rowCount(); ++r)
        if (QWidget* cell = grid->cellWidget(r, column))
            width = std::max(width, cell->minimumSizeHint().width());
    grid->setColumnWidth(column, width);
}

// Sums column widths and row heights, each plus both frame borders.
void FitGridToCells(QTableWidget* grid, int maxHeight) {
    int width = 2 * grid->frameWidth();
    for (int c = 0; c < grid->columnCount(); ++c)
        width += grid->columnWidth(c);
    int height = 2 * grid->frameWidth();
    for (int r = 0; r < grid->rowCount(); ++r)
        height += grid->rowHeight(r);
    // Example: rows totalling 400 with maxHeight 300: the width gains a scroll bar's width, and
    // the layout may size the grid between 120 and 400 high.
    if (maxHeight > 0 && height > maxHeight) {
        width += grid->verticalScrollBar()->sizeHint().width();
        grid->setFixedWidth(width);
        grid->setMinimumHeight(std::min(height, 120));
        grid->setMaximumHeight(height);
        return;
    }
    // Exactly tall enough for every row, the grid needs no bar, which would otherwise take width
    // from the columns.
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setFixedSize(width, height);
}

} // namespace kavel
