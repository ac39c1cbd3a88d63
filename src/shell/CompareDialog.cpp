/*
 * Fills a read-only table with one row per Difference and keeps its own copy of the list, so table
 * row r always stands for differences_[r]. Filtering only hides rows and never removes them.
 * ShowDifferences resets the filter, refills the table and sizes its columns, then runs
 * ApplyFilter, which hides rows that do not match and refreshes the label through ShowSummary and
 * VisibleRows. A double click or the open button passes a row to OpenRow, which emits
 * OpenRequested only for a visible row whose Difference has a page.
 */
#include "CompareDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kavel {

namespace {

// The setting by its caption; its control's name is the caption's tip.
enum Column { kPage, kCaption, kLeft, kRight, kColumns };

// The widest a column other than the last is sized to; longer texts show
// whole in their tips.
constexpr int kColumnWidthMax = 320;

} // namespace

CompareDialog::CompareDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fCompare"));
    setWindowTitle(QStringLiteral("Сравнение"));
    lSummary = new QLabel;
    lSummary->setObjectName(QStringLiteral("lSummary"));
    lSummary->setWordWrap(true);
    eFilter = new QLineEdit;
    eFilter->setObjectName(QStringLiteral("eFilter"));
    eFilter->setPlaceholderText(QStringLiteral("Фильтр: страница, параметр или значение"));
    eFilter->setClearButtonEnabled(true);
    sgDiff = new QTableWidget(0, kColumns);
    sgDiff->setObjectName(QStringLiteral("sgDiff"));
    // Cells cannot be edited and a selection is always one whole row, so currentRow() names the
    // Difference that the open button acts on.
    sgDiff->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgDiff->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgDiff->setSelectionMode(QAbstractItemView::SingleSelection);
    sgDiff->verticalHeader()->hide();
    sgDiff->setWordWrap(false);
    // Tab leaves the table for the buttons; the arrows move inside it.
    sgDiff->setTabKeyNavigation(false);
    sgDiff->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The last column, the right-hand value, stretches to fill the width; ShowDifferences caps the
    // widths of the others.
    sgDiff->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox;
    auto* open =
        buttons->addButton(QStringLiteral("Перейти к параметру"), QDialogButtonBox::ActionRole);
    open->setObjectName(QStringLiteral("bOpenDiff"));
    auto* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("bCloseDiff"));

    auto* box = new QVBoxLayout(this);
    box->addWidget(lSummary);
    box->addWidget(eFilter);
    box->addWidget(sgDiff, 1);
    box->addWidget(buttons);
    resize(900, 480);

    connect(eFilter, &QLineEdit::textChanged, this, &CompareDialog::ApplyFilter);
    // A double click and the open button both go through OpenRow, which ignores a row that is out
    // of range or hidden; currentRow() is -1 when no row is current, and OpenRow ignores that too.
    connect(sgDiff, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OpenRow(row); });
    connect(open, &QPushButton::clicked, this, [this] { OpenRow(sgDiff->currentRow()); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CompareDialog::ShowDifferences(const QString& title,
                                    const std::vector<Difference>& differences,
                                    const QString& leftTitle, const QString& rightTitle) {
    // The dialog keeps its own copy for OpenRow and ShowSummary, and its indexes match the table's
    // rows.
    differences_ = differences;
    setWindowTitle(title);
    // Each table opens whole: a filter typed into an earlier one would
    // hide rows of this one, and the columns are sized with every row shown.
    {
        // With textChanged blocked, clearing the filter does not run ApplyFilter over the old rows
        // before the new ones are in.
        const QSignalBlocker quiet(eFilter);
        eFilter->clear();
    }
    sgDiff->setHorizontalHeaderLabels(
        {QStringLiteral("Страница"), QStringLiteral("Элемент"), leftTitle, rightTitle});
    sgDiff->clearContents();
    sgDiff->setRowCount(int(differences.size()));
    for (int r = 0; r < int(differences.size()); ++r) {
        const Difference& d = differences[std::size_t(r)];
        // An empty page title shows as a dash, and the filter matches against that dash.
        const QString cells[kColumns] = {d.pageTitle.isEmpty() ? QStringLiteral("—") : d.pageTitle,
                                         d.caption, d.left, d.right};
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // A column capped at kColumnWidthMax can cut a text short, and the tip still shows it
            // whole.
            item->setToolTip(cells[c]);
            sgDiff->setItem(r, c, item);
        }
        // The caption's tip gets the control name only when there is one; the filter reads item
        // texts, not tips, so it never searches the control name.
        if (!d.control.isEmpty())
            sgDiff->item(r, kCaption)
                ->setToolTip(QStringLiteral("%1\nЭлемент окна: %2").arg(d.caption, d.control));
    }
    // Rows kept from the previous table can still be hidden by its filter, because clearing the
    // filter with signals blocked did not unhide them.
    for (int r = 0; r < sgDiff->rowCount(); ++r)
        sgDiff->setRowHidden(r, false);
    sgDiff->resizeColumnsToContents();
    // Each column but the last is capped: a caption column 500 pixels wide becomes 320, and one 90
    // pixels wide stays 90.
    for (int c = 0; c < kColumns - 1; ++c)
        sgDiff->setColumnWidth(c, std::min(sgDiff->columnWidth(c), kColumnWidthMax));
    // The filter is empty at this point, so this shows every row and mainly writes the summary for
    // the new list.
    ApplyFilter(eFilter->text());
    if (!differences.empty())
        sgDiff->selectRow(0);
}

void CompareDialog::ApplyFilter(const QString& text) {
    // The text is trimmed, so a filter of spaces only shows every row.
    const QString needle = text.trimmed();
    for (int r = 0; r < sgDiff->rowCount(); ++r) {
        // A row shows when the needle is empty or any cell contains it, ignoring case: "вход"
        // matches the caption "Вход 2". The loop stops at the first matching cell.
        bool shown = needle.isEmpty();
        for (int c = 0; c < kColumns && !shown; ++c)
            shown = sgDiff->item(r, c)->text().contains(needle, Qt::CaseInsensitive);
        sgDiff->setRowHidden(r, !shown);
    }
    ShowSummary();
}

void CompareDialog::ShowSummary() {
    const int total = int(differences_.size());
    // With no differences, the label says so whatever the filter holds.
    if (total == 0) {
        lSummary->setText(QStringLiteral("Различий нет"));
        return;
    }
    const int visible = VisibleRows();
    // With 3 differences and every row shown, this gives "Различий: 3"; with 1 row left shown, it
    // gives "Различий: 1 из 3".
    const QString count = visible == total
                              ? QStringLiteral("Различий: %1").arg(total)
                              : QStringLiteral("Различий: %1 из %2").arg(visible).arg(total);
    lSummary->setText(count +
                      QStringLiteral(". Двойной щелчок по строке открывает страницу параметра."));
}

int CompareDialog::VisibleRows() const {
    int visible = 0;
    for (int r = 0; r < sgDiff->rowCount(); ++r)
        visible += sgDiff->isRowHidden(r) ? 0 : 1;
    return visible;
}

void CompareDialog::OpenRow(int row) {
    // A hidden row is refused, so the button cannot open a row that the filter hid while it was
    // still current.
    if (row < 0 || row >= int(differences_.size()) || sgDiff->isRowHidden(row))
        return;
    const Difference& d = differences_[std::size_t(row)];
    // A difference without a page has nowhere to open, so nothing is emitted.
    if (!d.page.isEmpty())
        Q_EMIT OpenRequested(d);
}

} // namespace kavel
