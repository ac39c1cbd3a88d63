#pragma once
// What the key and fob dialogs share: a user name, "Продолжить" and
// "Отмена". Each opens over the window and says Named only when
// "Продолжить" closed it, so closing it any other way adds nothing.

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

} // namespace kavel
