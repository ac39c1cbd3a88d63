#include "KeeloqPage.h"

#include "keys/KeyTable.h"
#include "shell/SettingsBinder.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace kavel {

namespace {

constexpr int kRows = kFobCount + 1;

} // namespace

KeeloqPage::KeeloqPage(SettingsBinder& binder, QWidget* parent)
    : PageBase(QStringLiteral("tsKeeloq"), PageTitleOf(QStringLiteral("tsKeeloq")), parent),
      binder_(binder) {
    const QFontMetrics fm(font());
    const int statusWidth = fm.horizontalAdvance(QStringLiteral("Разрешен")) + 16;
    // The columns are headed by the captions of the first fob's settings.
    grid_ =
        MakeFixedGrid(QStringLiteral("sgKeeloq"), kRows,
                      {QStringLiteral("№"), CaptionOf(FobNameKey(1)), CaptionOf(FobEnableKey(1))},
                      {}, EditorRowHeight(font()));
    for (int n = 1; n < kRows; ++n) {
        const CellEditors row = MakeCellEditors(
            FobEnableKey(n), QStringLiteral("eKEELOQ%1Status").arg(n), 4, statusWidth);
        QLineEdit* status = row.edit;
        status->setText(FobStateText(false));
        status->setReadOnly(true);
        // The state follows the check mark on every change, by hand or by the program.
        connect(row.check, &QCheckBox::toggled, status,
                [status](bool on) { status->setText(FobStateText(on)); });
        grid_->setCellWidget(n, 2, row.cell);
        rows_[n - 1] = {row.check, status};
    }
    FitColumn(grid_, 0, QStringLiteral("10"));
    FitColumn(grid_, 1, QStringLiteral("ДДДДДДДДД"), 200);
    FitColumn(grid_, 2, QString());
    FitGridToCells(grid_);
    Body()->addWidget(grid_);

    auto* buttons = new QHBoxLayout;
    // Both start the window's device operations, by their names.
    auto* learn = new QPushButton(QStringLiteral("Добавить новый ключ"));
    learn->setObjectName(QStringLiteral("Button14"));
    auto* erase = new QPushButton(QStringLiteral("Стереть все ключи"));
    erase->setObjectName(QStringLiteral("Button15"));
    buttons->addWidget(learn);
    buttons->addWidget(erase);
    buttons->addStretch(1);
    Body()->addLayout(buttons);

    connect(&binder_, &SettingsBinder::Reloaded, this, &KeeloqPage::ShowFobs);
    connect(&binder_, &SettingsBinder::FieldEdited, this, [this](const QString& name) {
        if (name.startsWith(QLatin1String("keeloq")) || name.startsWith(QLatin1String("cbKEELOQ")))
            ShowFobs();
    });
}

void KeeloqPage::ShowFobs() {
    const DeviceSettings& s = binder_.Settings();
    for (int n = 1; n < kRows; ++n) {
        const FobSettings& fob = s.fobs[n - 1];
        grid_->item(n, 1)->setText(fob.name);
        // The state text follows the allow box by itself; only the enabling is shown here.
        const RowEditors& row = rows_[n - 1];
        row.allow->setEnabled(fob.used());
        row.state->setEnabled(fob.used());
    }
}

} // namespace kavel
