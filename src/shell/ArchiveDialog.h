#pragma once
// The archive's window ("Архив" / "История устройства"): the entries newest
// first in a table (a model over the list, so thousands scroll smoothly), a
// search box, and what can be done with an entry. The dialog only chooses:
// each action goes to the window as a signal with the whole entry (bytes
// included); the window shows it on the pages, compares, saves or writes it.

#include "archive/ArchiveEntry.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace kavel {

class ArchiveService;

// The entries as the table shows them: date (local), controller, what
// happened, project file, note.
class ArchiveModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Serial, Kind, Project, Note, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    void SetEntries(QList<ArchiveEntry> entries);
    const ArchiveEntry& Entry(int row) const { return entries_[row]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<ArchiveEntry> entries_;
};

class ArchiveDialog : public QDialog {
    Q_OBJECT
public:
    ArchiveDialog(ArchiveService& archive, QWidget* parent = nullptr);

    // One controller's history, or (serial empty) the whole archive.
    void OpenFor(const QString& serial);
    // Lists again (after an operation added entries).
    void Refresh();

    ArchiveModel& Model() { return model_; }
    QTableView* Table() const { return table_; }
    // Selects the rows (tests and the keyboard alike go through the view).
    void Select(const QList<int>& rows);

Q_SIGNALS:
    // The chosen entry, whole, for the window to use.
    void ShowRequested(const kavel::ArchiveEntry& entry);
    void CompareWithProjectRequested(const kavel::ArchiveEntry& entry);
    void CompareWithDeviceRequested(const kavel::ArchiveEntry& entry);
    void CompareEntriesRequested(const kavel::ArchiveEntry& older,
                                 const kavel::ArchiveEntry& newer);
    void SaveRequested(const kavel::ArchiveEntry& entry);
    void RestoreRequested(const kavel::ArchiveEntry& entry);
    // A listing arrived (or failed, with the reason on the dialog).
    void Listed();
    // The installer chose another archive (empty: the default file).
    void LocationChanged(const QString& location);

private:
    void List();
    void SetEntriesKeepingSelection(QList<ArchiveEntry> entries);
    QList<int> SelectedRows() const;
    void UpdateButtons();
    void ShowPending();
    // The selected entry fetched whole, then handed to use.
    void WithSelected(std::function<void(const ArchiveEntry&)> use);
    void EditNote();

    ArchiveService& archive_;
    ArchiveModel model_;
    QString serial_;
    // Answers to an earlier listing are dropped.
    int listing_ = 0;
    // Sized to the screen at its first showing; the installer's size after.
    bool sized_ = false;
    QLineEdit* eLocation_ = nullptr;
    QLabel* lState_ = nullptr;
    QLineEdit* eSearch_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* bShow_ = nullptr;
    QPushButton* bCompareProject_ = nullptr;
    QPushButton* bCompareDevice_ = nullptr;
    QPushButton* bCompareTwo_ = nullptr;
    QPushButton* bSave_ = nullptr;
    QPushButton* bRestore_ = nullptr;
    QPushButton* bNote_ = nullptr;
};

} // namespace kavel
