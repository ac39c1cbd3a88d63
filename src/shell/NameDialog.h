#pragma once
// What the key and fob dialogs share: a user's name (with what a subclass
// adds above it), "Продолжить" and "Отмена". The dialog opens over the
// window (window-modal, no loop of its own) and says Named only when
// "Продолжить" took valid input, so closing it any other way adds nothing.

#include "Cp1251Validator.h"

#include "image/DeviceSettings.h"
#include "keys/KeyTable.h"
#include "link/Host.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavel {

class NameDialog : public QDialog {
    Q_OBJECT
public:
    // eName is "user" at first, up to the kNameChars characters of code page
    // 1251 that a key's or fob's name field holds; it keeps its text from one
    // showing to the next, so a series for one user needs no retyping.
    NameDialog(Host& host, const QString& objectName, QWidget* parent)
        : QDialog(parent), host_(host) {
        setObjectName(objectName);
        setWindowTitle(QStringLiteral("Добавить нового пользователя"));
        setModal(true);
        eName = new QLineEdit(QStringLiteral("user"));
        eName->setObjectName(QStringLiteral("eName"));
        eName->setMaxLength(kNameChars);
        eName->setValidator(new Cp1251Validator(eName));
        bCont_add = new QPushButton(QStringLiteral("Продолжить"));
        bCont_add->setObjectName(QStringLiteral("bCont_add"));
        bCont_add->setDefault(true);
        bCancel = new QPushButton(QStringLiteral("Отмена"));
        bCancel->setObjectName(QStringLiteral("Button1"));
        connect(bCont_add, &QPushButton::clicked, this, &NameDialog::Continue);
        connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    QLineEdit* eName = nullptr;
    QPushButton* bCont_add = nullptr;
    QPushButton* bCancel = nullptr;

    void Ask() { open(); }

Q_SIGNALS:
    void Named();

protected:
    // Takes what was typed; false when it may not be taken ("Поля заполнены
    // некорректно" is said, and the dialog stays open).
    virtual bool TakeInput() = 0;
    // The form (its rows, the name captioned nameCaption last) above the buttons.
    void LayOut(QFormLayout* form, const QString& nameCaption) {
        form->addRow(nameCaption, eName);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(bCont_add);
        buttons->addWidget(bCancel);
        auto* box = new QVBoxLayout(this);
        box->addLayout(form);
        box->addLayout(buttons);
        // Fixed at the size of its contents from the start.
        box->setSizeConstraint(QLayout::SetFixedSize);
        box->activate();
    }

private:
    void Continue() {
        if (!TakeInput()) {
            host_.ShowMessage(kFieldsIncorrectMessage);
            return;
        }
        accept();
        emit Named();
    }

    Host& host_;
};

} // namespace kavel
