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
    : PageBase(QStringLiteral("tsKeeloq"), QStringLiteral("Параметры KEELOQ"), parent),
      binder_(binder) {
    const QFontMetrics fm(font());
    const int statusWidth = fm.horizontalAdvance(QStringLiteral("Разрешен")) + 16;
    const int rowHeight = std::max(fm.height() + 10, QLineEdit().sizeHint().height() + 2);
    grid_ = MakeFixedGrid(
        QStringLiteral("sgKeeloq"), kRows,
        {QStringLiteral("№"), QStringLiteral("Имя пользователя"), QStringLiteral("Статус")}, {},
        rowHeight);
    for (int n = 1; n < kRows; ++n) {
        auto* cell = new QWidget;
        auto* box = new QHBoxLayout(cell);
        box->setContentsMargins(4, 1, 1, 1);
        box->setSpacing(3);
        auto* check = new QCheckBox;
        check->setObjectName(QStringLiteral("cbKEELOQ%1Enable").arg(n));
        check->setEnabled(false);
        auto* status = new QLineEdit(FobStateText(false));
        status->setObjectName(QStringLiteral("eKEELOQ%1Status").arg(n));
        status->setReadOnly(true);
        status->setEnabled(false);
        status->setMinimumWidth(statusWidth);
        // The state follows the check mark on every change, by hand or by the program.
        connect(check, &QCheckBox::toggled, status,
                [status](bool on) { status->setText(FobStateText(on)); });
        box->addWidget(check);
        box->addWidget(status, 1);
        grid_->setCellWidget(n, 2, cell);
        rows_[n - 1] = {check, status};
    }
    FitColumn(grid_, 0, QStringLiteral("10"));
    FitColumn(grid_, 1, QStringLiteral("ДДДДДДДДД"), 200);
    FitColumn(grid_, 2, QString());
    FitGridToCells(grid_);
    Body()->addWidget(grid_);

    auto* buttons = new QHBoxLayout;
    learn_ = new QPushButton(QStringLiteral("Добавить новый ключ"));
    learn_->setObjectName(QStringLiteral("Button14"));
    erase_ = new QPushButton(QStringLiteral("Стереть все ключи"));
    erase_->setObjectName(QStringLiteral("Button15"));
    buttons->addWidget(learn_);
    buttons->addWidget(erase_);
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
