/*
 * Shows the touch-memory key table and the daily time templates, and adds and deletes keys through
 * the settings binder. ShowKeys refills the table from the binder's settings after each reload or
 * key-related edit. Adding a key pauses the status poll, marks the page as waiting and opens the
 * dialog; reader payloads reach the dialog only while waiting, the dialog's Named signal stores
 * the key, and its closing ends the wait and resumes polling. Deleting acts on the grid's current
 * row, which the event filter moves to whichever row's cell editor the user touches.
 */
#include "TouchKeyPage.h"

#include "TouchKeyDialog.h"
#include "keys/KeyTable.h"
#include "link/Host.h"
#include "shell/SettingsBinder.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kavel {

namespace {

// Row 0 holds the headings, so key n sits in row n.
constexpr int kRows = kTouchKeyCount + 1;

} // namespace

TouchKeyPage::TouchKeyPage(SettingsBinder& binder, Host& host, TouchKeyDialog& dialog,
                           QWidget* parent)
    : PageBase(QStringLiteral("tsTouch"), PageTitleOf(QStringLiteral("tsTouch")), parent),
      binder_(binder), host_(host), dialog_(dialog) {
    const QFontMetrics fm(font());
    const int timeWidth = fm.horizontalAdvance(QStringLiteral("00:00   00.00.00")) + 16;
    const int numWidth = fm.horizontalAdvance(QStringLiteral("000")) + 16;
    // The columns are headed by the captions of the first row's settings.
    QStringList headings{QStringLiteral("№")};
    for (KeyRowField f : {KeyRowField::Code, KeyRowField::Name, KeyRowField::TempEnable,
                          KeyRowField::TemplateEnable})
        headings << CaptionOf(KeyRowKey(1, f));
    grid_ =
        MakeFixedGrid(QStringLiteral("StringGrid1"), kRows, headings, {}, EditorRowHeight(font()));
    for (int n = 1; n < kRows; ++n) {
        const CellEditors temp =
            MakeCellEditors(KeyRowKey(n, KeyRowField::TempEnable),
                            KeyRowKey(n, KeyRowField::DelKeyTime), 3, timeWidth);
        const CellEditors rule =
            MakeCellEditors(KeyRowKey(n, KeyRowField::TemplateEnable),
                            KeyRowKey(n, KeyRowField::TemplateNum), 3, numWidth);
        grid_->setCellWidget(n, 3, temp.cell);
        grid_->setCellWidget(n, 4, rule.cell);
        // rows_ is indexed from 0, one entry per key row.
        rows_[n - 1] = {temp.check, temp.edit, rule.check, rule.edit};
    }
    // The headings take two lines where a column is narrower than its
    // heading, so the table fits an 800-pixel window without scrolling
    // sideways.
    WrapHeadings(grid_);
    FitColumn(grid_, 0, QStringLiteral("10"));
    FitColumn(grid_, 1, QStringLiteral("DD DD DD DD DD DD DD DD"));
    FitColumnToWords(grid_, 2, QStringLiteral("ДДДДДД"));
    // Column 3's heading wraps, so only its longest word and its editors set the width.
    FitColumnToWords(grid_, 3, QString());
    FitColumn(grid_, 4, QString());
    FitGridToCells(grid_);
    // Wider than its cells when the page has room: the names get it.
    grid_->setMaximumWidth(QWIDGETSIZE_MAX);
    grid_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    Body()->addWidget(grid_);

    auto* buttons = new QHBoxLayout;
    auto* add = add_ = new QPushButton(QStringLiteral("Добавить запись"));
    add->setObjectName(QStringLiteral("Button18"));
    auto* del = new QPushButton(QStringLiteral("Удалить запись"));
    del->setObjectName(QStringLiteral("Button3"));
    connect(add, &QPushButton::clicked, this, &TouchKeyPage::AddKeyClick);
    connect(&dialog_, &TouchKeyDialog::Named, this, &TouchKeyPage::StoreNamedKey);
    // However the dialog closes, the reader is no longer listened to.
    connect(&dialog_, &QDialog::finished, this, [this] {
        // Only a dialog opened by AddKeyClick paused the poll, so only that close resumes it.
        if (!waitingForKey_)
            return;
        WaitForKey(false);
        host_.ResumeStatusPoll();
    });
    connect(del, &QPushButton::clicked, this, &TouchKeyPage::DeleteKeyClick);
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addStretch(1);
    Body()->addLayout(buttons);

    auto* templates =
        MakeGroup(QStringLiteral("Шаблоны времени валидности ключа на протяжении суток"));
    auto* rules = new QGridLayout(templates);
    rules->setHorizontalSpacing(6);
    const int ruleWidth = fm.horizontalAdvance(QStringLiteral("00:00-00:00")) + 14;
    // A template's rules on two lines, so the group fits a narrow page
    // without scrolling sideways.
    constexpr int kRulesPerLine = (kRuleCount + 1) / 2;
    for (int t = 1; t <= kTemplateCount; ++t) {
        // Each template takes two layout rows, 0-1 for template 1, 2-3 for template 2, and so on.
        const int line = 2 * (t - 1);
        rules->addWidget(MakeLabel(QString::number(t)), line, 0, Qt::AlignTop);
        if (t > 1)
            rules->setRowMinimumHeight(line, 0);
        for (int r = 1; r <= kRuleCount; ++r) {
            auto* pair = new QHBoxLayout;
            pair->setSpacing(3);
            pair->addWidget(MakeCheck(RuleEnableKey(t, r)));
            auto* edit = MakeEdit(RuleTimeKey(t, r), ruleWidth);
            // ShowKeys enables each rule's edit from its rule's enable flag.
            edit->setEnabled(false);
            rules_[t - 1][r - 1] = edit;
            pair->addWidget(edit);
            // Rule r sits on row line + (r - 1) / kRulesPerLine, column 1 + (r - 1) %
            // kRulesPerLine; with 3 per line rule 4 lands on the second row, column 1.
            rules->addLayout(pair, line + (r - 1) / kRulesPerLine, 1 + (r - 1) % kRulesPerLine);
        }
    }
    // The column after the last rule takes spare width, keeping the rules at the left.
    rules->setColumnStretch(kRulesPerLine + 1, 1);
    // As wide as its rules, or as its title where that is wider: the
    // group's size hint leaves the title out.
    templates->setMaximumWidth(
        std::max(templates->sizeHint().width(),
                 templates->fontMetrics().horizontalAdvance(templates->title()) + 24));
    Side()->addWidget(templates);

    // The cell editors take clicks and focus themselves, so without the filter the grid's current
    // row, which DeleteKeyClick deletes, would not follow them.
    for (const RowEditors& row : rows_)
        for (QWidget* w :
             {static_cast<QWidget*>(row.temp), static_cast<QWidget*>(row.moment),
              static_cast<QWidget*>(row.useTemplate), static_cast<QWidget*>(row.number)})
            w->installEventFilter(this);

    connect(&binder_, &SettingsBinder::Reloaded, this, &TouchKeyPage::ShowKeys);
    connect(&binder_, &SettingsBinder::FieldEdited, this, [this](const QString& name) {
        if (name.startsWith(QLatin1String("touchKey")) ||
            name.startsWith(QLatin1String("cbTouch")) ||
            name.startsWith(QLatin1String("cbTamplate")))
            ShowKeys();
    });
}

// The time edit needs both a used row and its temporary-access flag; the template number needs a
// used row and its template flag.
void TouchKeyPage::ShowKeys() {
    const DeviceSettings& s = binder_.Settings();
    for (int n = 1; n < kRows; ++n) {
        const TouchKeySettings& key = s.touchKeys[n - 1];
        grid_->item(n, 1)->setText(key.code);
        grid_->item(n, 2)->setText(key.name);
        const bool used = key.used();
        const RowEditors& row = rows_[n - 1];
        row.temp->setEnabled(used);
        row.moment->setEnabled(used && key.cbTouchTempEnable);
        row.useTemplate->setEnabled(used);
        row.number->setEnabled(used && key.cbTouchTemplateEnable);
    }
    for (int t = 1; t <= kTemplateCount; ++t)
        for (int r = 1; r <= kRuleCount; ++r)
            rules_[t - 1][r - 1]->setEnabled(s.templates[t - 1][r - 1].cbTamplateRuleEnable);
}

// The event is passed on, not consumed, so the editor still gets its focus or click.
bool TouchKeyPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        for (int n = 1; n < kRows; ++n) {
            const RowEditors& row = rows_[n - 1];
            if (watched == row.temp || watched == row.moment || watched == row.useTemplate ||
                watched == row.number) {
                if (grid_->currentRow() != n)
                    grid_->setCurrentCell(n, 1);
                break;
            }
        }
    }
    return PageBase::eventFilter(watched, event);
}

void TouchKeyPage::AddKeyClick() {
    // A second click while the dialog waits would pause the poll a second time.
    if (waitingForKey_)
        return;
    // A result of 0 means no free key slot.
    if (FindFreeKeyRow(binder_.Settings()) == 0) {
        host_.ShowMessage(kNoRoomForKeyMessage);
        return;
    }
    dialog_.meKey->clear();
    // No status requests while the dialog waits: the controller's reader
    // reports a key held to it, and the tick takes that report. Given back
    // when the dialog closes.
    host_.PauseStatusPoll();
    WaitForKey(true);
    dialog_.Ask();
}

// row starts at -1, so only AddKey's own 0 shows the refusal; the table is refreshed either way.
void TouchKeyPage::StoreNamedKey() {
    QString refusal;
    int row = -1;
    binder_.Record(QStringLiteral("добавление ключа %1").arg(dialog_.NewKeyName), [&] {
        row = AddKey(binder_.Settings(), dialog_.NewKeyCode, dialog_.NewKeyName, &refusal);
    });
    if (row == 0)
        host_.ShowMessage(refusal);
    ShowKeys();
}

// keyWait_ is optional and, when set, hears every change of the waiting state.
void TouchKeyPage::WaitForKey(bool on) {
    waitingForKey_ = on;
    if (keyWait_)
        keyWait_(on);
}

void TouchKeyPage::ShowReadKeyCode(const QByteArray& payload) {
    // A key held to the reader while no dialog waits for one is not asked for.
    if (waitingForKey_)
        dialog_.ShowReadKeyCode(payload);
}

void TouchKeyPage::DeleteKeyClick() {
    // The current row is the key's slot number, as column 0 numbers it.
    const int row = grid_->currentRow();
    binder_.Record(QStringLiteral("удаление ключа в строке %1").arg(row),
                   [&] { DeleteKeyRow(binder_.Settings(), row); });
    ShowKeys();
}

} // namespace kavel
