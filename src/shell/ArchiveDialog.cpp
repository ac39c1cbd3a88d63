/*
 * A table model over archive entries, and a dialog that lists, searches and acts on them through
 * ArchiveService. Each List asks the service for entries with a callback; a counter makes the
 * dialog ignore replies to older listings, and a reply refreshes the model, the status line, the
 * buttons and the pending count. Row actions fetch the full entry by id with Get before they emit
 * a request signal, so the dialog only reports what was chosen and leaves the acting to whoever is
 * connected. Selection is carried across relistings by entry id, and the view scrolls so that the
 * first chosen row stays at its place on screen.
 */
#include "ArchiveDialog.h"

#include "ArchiveService.h"
#include "archive/ArchiveLocation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace kavel {

void ArchiveModel::SetEntries(QList<ArchiveEntry> entries) {
    // A reset clears the view's selection; SetEntriesKeepingSelection restores it afterwards by
    // id.
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int ArchiveModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(entries_.size());
}

int ArchiveModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArchiveModel::data(const QModelIndex& index, int role) const {
    // The row is checked against entries_, so an index left over from before a reset yields
    // nothing.
    if (!index.isValid() || index.row() >= entries_.size())
        return {};
    const ArchiveEntry& e = entries_[index.row()];
    if (role == Qt::ToolTipRole && index.column() == Note)
        return e.note;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Time:
        return EntryTimeText(e);
    case Serial:
        // A blank serial shows as a dash.
        return e.serial.isEmpty() ? QStringLiteral("—") : e.serial;
    case Kind:
        return EntryKindCaption(e.kind);
    case Project:
        return e.projectFile;
    case Note:
        // One line in the table; the whole note in its tip.
        return e.note.section(QLatin1Char('\n'), 0, 0);
    default:
        return {};
    }
}

QVariant ArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Time:
        return QStringLiteral("Дата");
    case Serial:
        return QStringLiteral("Устройство");
    case Kind:
        return QStringLiteral("Событие");
    case Project:
        return QStringLiteral("Проект");
    case Note:
        return QStringLiteral("Примечание");
    default:
        return {};
    }
}

ArchiveDialog::ArchiveDialog(ArchiveService& archive, QWidget* parent)
    : QDialog(parent), archive_(archive), model_(this) {
    setObjectName(QStringLiteral("dArchive"));
    setWindowTitle(QStringLiteral("Архив"));
    auto* box = new QVBoxLayout(this);

    // Where the archive is: this computer's file unless a team's server is named.
    auto* where = new QHBoxLayout;
    auto* whereCaption = new QLabel(QStringLiteral("Архив"));
    eLocation_ = new QLineEdit;
    eLocation_->setObjectName(QStringLiteral("eArchiveLocation"));
    // The field is left empty while the default file is in use, and List writes it that way, so
    // the placeholder shows which file that is.
    eLocation_->setPlaceholderText(DefaultArchivePath());
    eLocation_->setToolTip(
        QStringLiteral("Файл архива на этом компьютере, или общий архив на сервере PostgreSQL: "
                       "postgresql://пользователь@сервер/база?passfile=файл_паролей"));
    whereCaption->setBuddy(eLocation_);
    auto* apply = new QPushButton(QStringLiteral("Применить"));
    apply->setObjectName(QStringLiteral("bArchiveLocation"));
    where->addWidget(whereCaption);
    where->addWidget(eLocation_, 1);
    where->addWidget(apply);
    box->addLayout(where);
    connect(apply, &QPushButton::clicked, this, [this] {
        // Empty text means the default file. LocationChanged carries the text as typed, empty for
        // the default.
        const QString location = eLocation_->text().trimmed();
        // A text refused (a password in it, above all) is neither used nor remembered.
        QString refused;
        // ParseArchiveLocation fills refused with the reason, which is shown; the field keeps only
        // the masked form of the text.
        if (!location.isEmpty() && !ParseArchiveLocation(location, &refused)) {
            lState_->setText(refused);
            eLocation_->setText(MaskedLocation(location));
            return;
        }
        archive_.SetLocation(location.isEmpty() ? DefaultArchivePath() : location);
        emit LocationChanged(location);
        List();
    });

    eSearch_ = new QLineEdit;
    eSearch_->setObjectName(QStringLiteral("eArchiveSearch"));
    eSearch_->setPlaceholderText(
        QStringLiteral("Поиск: серийный номер, проект, телефон, имя входа или ключа, дата"));
    eSearch_->setClearButtonEnabled(true);
    box->addWidget(eSearch_);
    // Each keystroke lists again; List's counter drops replies to texts that have since changed.
    connect(eSearch_, &QLineEdit::textChanged, this, &ArchiveDialog::List);

    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("tvArchive"));
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(false);
    // By pixels, so a listing that grows above the chosen row keeps it in place.
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the table for the buttons; the arrows move between rows.
    table_->setTabKeyNavigation(false);
    box->addWidget(table_, 1);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ArchiveDialog::UpdateButtons);
    // A double-click acts as Show; WithSelected does nothing unless exactly one row is chosen.
    connect(table_, &QTableView::doubleClicked, this,
            [this] { WithSelected([this](const ArchiveEntry& e) { emit ShowRequested(e); }); });

    lState_ = new QLabel;
    lState_->setObjectName(QStringLiteral("lArchiveState"));
    lState_->setWordWrap(true);
    box->addWidget(lState_);

    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    // Made in the order they stand, which Tab follows.
    bShow_ = button("bArchiveShow", QStringLiteral("Показать на страницах"));
    bSave_ = button("bArchiveSave", QStringLiteral("Сохранить как проект…"));
    bRestore_ = button("bArchiveRestore", QStringLiteral("Восстановить"));
    bNote_ = button("bArchiveNote", QStringLiteral("Примечание…"));
    bCompareProject_ = button("bArchiveCompareProject", QStringLiteral("Сравнить с проектом"));
    bCompareDevice_ = button("bArchiveCompareDevice", QStringLiteral("Сравнить с устройством"));
    bCompareTwo_ = button("bArchiveCompareTwo", QStringLiteral("Сравнить две записи"));
    auto* close = button("bArchiveClose", QStringLiteral("Закрыть"));
    // Two rows, so the buttons fit an 800-pixel screen.
    auto* row1 = new QHBoxLayout;
    for (QPushButton* b : {bShow_, bSave_, bRestore_, bNote_})
        row1->addWidget(b);
    row1->addStretch(1);
    auto* row2 = new QHBoxLayout;
    for (QPushButton* b : {bCompareProject_, bCompareDevice_, bCompareTwo_})
        row2->addWidget(b);
    row2->addStretch(1);
    row2->addWidget(close);
    box->addLayout(row1);
    box->addLayout(row2);

    // Builds a click handler that fetches the single chosen entry and emits the given signal with
    // it; the five row buttons share it.
    auto one = [this](void (ArchiveDialog::*signal)(const ArchiveEntry&)) {
        return [this, signal] {
            WithSelected([this, signal](const ArchiveEntry& e) { emit(this->*signal)(e); });
        };
    };
    connect(bShow_, &QPushButton::clicked, this, one(&ArchiveDialog::ShowRequested));
    connect(bCompareProject_, &QPushButton::clicked, this,
            one(&ArchiveDialog::CompareWithProjectRequested));
    connect(bCompareDevice_, &QPushButton::clicked, this,
            one(&ArchiveDialog::CompareWithDeviceRequested));
    connect(bSave_, &QPushButton::clicked, this, one(&ArchiveDialog::SaveRequested));
    connect(bRestore_, &QPushButton::clicked, this, one(&ArchiveDialog::RestoreRequested));
    connect(bNote_, &QPushButton::clicked, this, &ArchiveDialog::EditNote);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(bCompareTwo_, &QPushButton::clicked, this, [this] {
        const QList<int> rows = SelectedRows();
        if (rows.size() != 2)
            return;
        // Newest first in the table: the lower row is the older entry.
        const QString older = model_.Entry(std::max(rows[0], rows[1])).id;
        const QString newer = model_.Entry(std::min(rows[0], rows[1])).id;
        archive_.Get(older, [this, newer](ArchiveResult<std::optional<ArchiveEntry>> a) {
            // Fetched one after the other, older first, so a is always the older entry; the signal
            // is emitted only when both were fetched and found.
            archive_.Get(newer, [this, a](ArchiveResult<std::optional<ArchiveEntry>> b) {
                if (!a.ok() || !b.ok() || !a.value || !b.value) {
                    lState_->setText(!a.ok() ? a.error : b.error);
                    return;
                }
                emit CompareEntriesRequested(*a.value, *b.value);
            });
        });
    });

    UpdateButtons();
}

void ArchiveDialog::OpenFor(const QString& serial) {
    // An empty serial means the whole archive; a serial limits List to that controller.
    serial_ = serial;
    setWindowTitle(serial.isEmpty() ? QStringLiteral("Архив")
                                    : QStringLiteral("История устройства %1").arg(serial));
    // One controller's history is its list; the whole archive is searched.
    eSearch_->setVisible(serial.isEmpty());
    // Blocked so that clearing does not trigger a listing through textChanged; List runs once,
    // below.
    eSearch_->blockSignals(true);
    eSearch_->clear();
    eSearch_->blockSignals(false);
    List();
    // Sized once per dialog, so a size the user sets is kept on later openings. On an 800x600
    // available area: min(900, 760) = 760 wide, min(520, 540) = 520 high.
    if (!sized_) {
        // Roomy, but never past a small screen (an installer's 800x600 one).
        sized_ = true;
        const QRect screen =
            (parentWidget() ? parentWidget() : this)->screen()->availableGeometry();
        resize(std::min(900, screen.width() - 40), std::min(520, screen.height() - 60));
    }
    show();
    raise();
    activateWindow();
    // The search of the whole archive, or the history's newest entry.
    if (serial.isEmpty())
        eSearch_->setFocus();
    else
        table_->setFocus();
}

void ArchiveDialog::Refresh() {
    // Only while shown; OpenFor lists again whenever the dialog is shown.
    if (isVisible())
        List();
}

void ArchiveDialog::List() {
    // Each call numbers its listing; a reply whose number is no longer current is ignored, so a
    // slow answer to an old search cannot overwrite a newer one.
    const int listing = ++listing_;
    // Not overwritten while the user is typing a location.
    if (!eLocation_->hasFocus())
        eLocation_->setText(archive_.Location() == DefaultArchivePath()
                                ? QString()
                                : MaskedLocation(archive_.Location()));
    // A device's history is listed whole; search text applies only to the whole archive.
    archive_.List(serial_, serial_.isEmpty() ? eSearch_->text() : QString(),
                  [this, listing](ArchiveService::Entries entries) {
                      if (listing != listing_)
                          return;
                      if (!entries.ok()) {
                          model_.SetEntries({});
                          lState_->setText(entries.error);
                      } else {
                          const int n = int(entries.value.size());
                          // A count that reaches kListLimit means the listing was cut off, so the
                          // text points to search for older entries.
                          lState_->setText(
                              n == 0 ? QStringLiteral("Записей нет")
                              : n < ArchiveService::kListLimit
                                  ? QStringLiteral("Записей: %1").arg(n)
                                  : QStringLiteral("Показаны %1 последних записей; более "
                                                   "старые найдёт поиск")
                                        .arg(n));
                          SetEntriesKeepingSelection(std::move(entries.value));
                      }
                      UpdateButtons();
                      // Appends to whatever the label holds when the pending count arrives.
                      ShowPending();
                      emit Listed();
                  });
}

void ArchiveDialog::ShowPending() {
    // Entries kept on this computer while the team's server was out of reach.
    archive_.Pending([this](ArchiveResult<int> pending) {
        if (pending.ok() && pending.value > 0)
            lState_->setText(
                lState_->text() +
                QStringLiteral(" · ожидают отправки на сервер: %1").arg(pending.value));
    });
}

QList<int> ArchiveDialog::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

void ArchiveDialog::Select(const QList<int>& rows) {
    table_->clearSelection();
    // Each index selects its whole row, matching the table's row selection.
    for (int row : rows)
        table_->selectionModel()->select(model_.index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// For example, chosen row 3 stands at y 60; two new entries arrive on top, so it becomes row 5 at
// y 60 plus two row heights. The scroll bar then moves by those two row heights, in pixels because
// of ScrollPerPixel, and the row stands at 60 again.
void ArchiveDialog::SetEntriesKeepingSelection(QList<ArchiveEntry> entries) {
    // The entries chosen stay chosen, and the first of them where it stood
    // on the screen: a new entry arriving at the top must not slide another
    // one under the mouse.
    QStringList chosen;
    const QList<int> rows = SelectedRows();
    for (int row : rows)
        chosen << model_.Entry(row).id;
    const int anchorRow = rows.isEmpty() ? -1 : *std::min_element(rows.begin(), rows.end());
    const int anchorY = anchorRow < 0 ? 0 : table_->rowViewportPosition(anchorRow);
    // Columns are fitted to their contents only when the model was empty before, so widths set
    // later are kept on relisting.
    const bool firstLayout = model_.rowCount() == 0;
    model_.SetEntries(std::move(entries));
    if (firstLayout)
        table_->resizeColumnsToContents();
    QList<int> again;
    for (int row = 0; row < model_.rowCount(); ++row)
        if (chosen.contains(model_.Entry(row).id))
            again << row;
    Select(again);
    if (anchorRow >= 0 && !again.isEmpty()) {
        const int newAnchor = *std::min_element(again.begin(), again.end());
        QScrollBar* bar = table_->verticalScrollBar();
        bar->setValue(bar->value() + table_->rowViewportPosition(newAnchor) - anchorY);
    }
}

void ArchiveDialog::UpdateButtons() {
    const QList<int> rows = SelectedRows();
    const qsizetype n = rows.size();
    // A note can be edited on any single entry, whether or not it holds a configuration.
    bNote_->setEnabled(n == 1);
    // An entry that holds no configuration has nothing to show, save,
    // compare or put back.
    const bool holds = n == 1 && HoldsConfiguration(model_.Entry(rows[0]));
    for (QPushButton* b : {bShow_, bCompareProject_, bCompareDevice_, bSave_, bRestore_})
        b->setEnabled(holds);
    // Both chosen entries must hold a configuration for the two to be compared.
    bCompareTwo_->setEnabled(n == 2 && HoldsConfiguration(model_.Entry(rows[0])) &&
                             HoldsConfiguration(model_.Entry(rows[1])));
}

void ArchiveDialog::WithSelected(std::function<void(const ArchiveEntry&)> use) {
    const QList<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    // The model row supplies only the id; use gets the entry as the service returns it, later and
    // asynchronously.
    archive_.Get(model_.Entry(rows[0]).id, [this, use = std::move(use)](
                                               ArchiveResult<std::optional<ArchiveEntry>> got) {
        if (!got.ok() || !got.value) {
            // A successful lookup that finds nothing means the entry is gone from the archive.
            lState_->setText(got.ok() ? QStringLiteral("Запись не найдена") : got.error);
            return;
        }
        use(*got.value);
    });
}

void ArchiveDialog::EditNote() {
    const QList<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    const ArchiveEntry& entry = model_.Entry(rows[0]);
    // Opened without blocking and deleted on close; the dialog owns it until then.
    auto* ask = new QInputDialog(this);
    ask->setObjectName(QStringLiteral("dArchiveNote"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setWindowTitle(QStringLiteral("Примечание"));
    ask->setLabelText(QStringLiteral("Примечание к записи от %1:").arg(EntryTimeText(entry)));
    ask->setOption(QInputDialog::UsePlainTextEditForTextInput);
    ask->setTextValue(entry.note);
    ask->setOkButtonText(QStringLiteral("Сохранить"));
    ask->setCancelButtonText(QStringLiteral("Отмена"));
    connect(ask, &QInputDialog::textValueSelected, this,
            [this, id = entry.id](const QString& text) {
                archive_.AddNote(id, text, [this](std::optional<QString> error) {
                    if (error)
                        lState_->setText(*error);
                    else
                        List();
                });
            });
    ask->open();
}

} // namespace kavel
