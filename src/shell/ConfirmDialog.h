#pragma once
// What the key and fob dialogs share: a user name, "Продолжить" and
// "Отмена"; and, for the key dialog, a confirmation that starts unset on
// every showing, so one given earlier never counts for a dialog the user
// cancelled.

#include "Cp1251Validator.h"

#include "image/DeviceSettings.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kavel {

// The user-name edit: "user" at first, up to the kNameChars characters of
// code page 1251 that a key's or fob's name field holds.
inline QLineEdit* MakeUserNameEdit() {
    auto* eName = new QLineEdit(QStringLiteral("user"));
    eName->setObjectName(QStringLiteral("eName"));
    eName->setMaxLength(kNameChars);
    eName->setValidator(new Cp1251Validator(eName));
    return eName;
}

// "Продолжить" (bCont_add, the default) and "Отмена" at the right of a row.
inline QHBoxLayout* MakeContinueCancelRow(QPushButton*& cont, QPushButton*& cancel) {
    cont = new QPushButton(QStringLiteral("Продолжить"));
    cont->setObjectName(QStringLiteral("bCont_add"));
    cont->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Отмена"));
    cancel->setObjectName(QStringLiteral("Button1"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cont);
    row->addWidget(cancel);
    return row;
}

// Shows the dialog modally, unconfirmed at first; whether it was confirmed.
// A dialog's modalRunner, when set, stands in for the modal loop: tests play
// the user there.
template <class Dialog> bool ShowConfirmDialog(Dialog& dialog) {
    dialog.confirmed = false;
    if (dialog.modalRunner) {
        dialog.modalRunner(dialog);
        if (dialog.isVisible())
            dialog.hide();
    } else {
        dialog.exec();
    }
    return dialog.confirmed;
}

} // namespace kavel
