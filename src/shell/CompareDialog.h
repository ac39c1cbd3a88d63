#pragma once
// The differences between two configurations as a table: page, caption
// (the control's name in its tip) and both values, filtered by what the installer types. A row
// opens its page with the control in focus.

#include "project/Compare.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace kavel {

class CompareDialog : public QDialog {
    Q_OBJECT
public:
    explicit CompareDialog(QWidget* parent = nullptr);

    // Shows the differences; the value columns are headed leftTitle and rightTitle.
    void ShowDifferences(const QString& title, const std::vector<Difference>& differences,
                         const QString& leftTitle, const QString& rightTitle);
    const std::vector<Difference>& Differences() const { return differences_; }
    // Rows left visible by the filter.
    int VisibleRows() const;
    QTableWidget* Table() const { return sgDiff; }
    QLineEdit* Filter() const { return eFilter; }
    // Opens the difference of the table's row (as a double click does).
    void OpenRow(int row);

Q_SIGNALS:
    void OpenRequested(const kavel::Difference& difference);

private:
    void ApplyFilter(const QString& text);
    // "Различий: 3", or "Различий: 1 из 3" while the filter hides rows.
    void ShowSummary();

    QLabel* lSummary;
    QLineEdit* eFilter;
    QTableWidget* sgDiff;
    std::vector<Difference> differences_;
};

} // namespace kavel
