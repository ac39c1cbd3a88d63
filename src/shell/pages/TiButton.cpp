/*
 * Runs the modal add-user dialog: a masked field for an eight-group key code and a name field.
 * ShowModal clears Confirmed, runs the dialog through modalRunner when one is set or through exec
 * otherwise, and returns Confirmed. bCont_addClick checks the code and name, stores them in
 * NewKeyCode and NewKeyName and sets Confirmed to 1 before accepting; Button1Click leaves it 0.
 * ShowReadKeyCode fills the code from a reader's payload while the dialog is open.
 */
#include "TiButton.h"

#include "image/KeyCode.h"
#include "keys/KeyTable.h"
#include "link/Host.h"
#include "shell/Cp1251Validator.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavel {

namespace {

// Eight groups of two letters or digits, upper case, blank shown as '_'.
const QString kKeyMask = QStringLiteral(">NN NN NN NN NN NN NN NN;_");

} // namespace

TiButton::TiButton(Host& host, QWidget* parent) : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("TiButton"));
    setWindowTitle(QStringLiteral("Добавить нового пользователя"));
    setModal(true);

    meKey = new QLineEdit;
    meKey->setObjectName(QStringLiteral("meKey"));
    // The mask upper-cases letters and shows unfilled positions as '_'.
    meKey->setInputMask(kKeyMask);
    QFont mono = meKey->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    meKey->setFont(mono);
    meKey->setMinimumWidth(
        QFontMetrics(mono).horizontalAdvance(QStringLiteral("WW WW WW WW WW WW WW WW")) + 20);

    eName = new QLineEdit(QStringLiteral("user"));
    eName->setObjectName(QStringLiteral("eName"));
    eName->setMaxLength(9);
    eName->setValidator(new Cp1251Validator(eName));

    bCont_add = new QPushButton(QStringLiteral("Продолжить"));
    bCont_add->setObjectName(QStringLiteral("bCont_add"));
    bCont_add->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Отмена"));
    Button1->setObjectName(QStringLiteral("Button1"));
    connect(bCont_add, &QPushButton::clicked, this, &TiButton::bCont_addClick);
    connect(Button1, &QPushButton::clicked, this, &TiButton::Button1Click);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Ключ"), meKey);
    form->addRow(QStringLiteral("Имя пользователя"), eName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bCont_add);
    buttons->addWidget(Button1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    box->setSizeConstraint(QLayout::SetFixedSize);
}

int TiButton::ShowModal() {
    Confirmed = 0;
    if (modalRunner) {
        modalRunner(*this);
        // A runner that returns with the dialog still shown leaves it hidden, so the next call
        // starts closed.
        if (isVisible())
            hide();
    } else {
        exec();
    }
    return Confirmed;
}

QString TiButton::KeyText() const {
    // displayText keeps the mask's separators and blank positions, so the result always has all 23
    // positions. Example: "AB 1_ ..." becomes "AB 1  ...".
    QString text = meKey->displayText();
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text;
}

// A payload that yields no code leaves the field as it was.
void TiButton::ShowReadKeyCode(const QByteArray& payload) {
    const QString code = KeyCodeTextFromPayload(payload);
    if (!code.isEmpty())
        meKey->setText(code);
}

void TiButton::bCont_addClick() {
    const QString code = KeyText();
    KeyCodeBytes bytes{};
    // Beyond an empty field, a code group that is not hexadecimal would only
    // fail later when the image is built, so it is refused here already.
    if (!KeyDialogInputValid(code, eName->text()) || !ParseKeyCodeText(code, &bytes)) {
        // The dialog stays open with Confirmed still 0, so the user can correct the fields.
        host_.ShowMessage(kFieldsIncorrectMessage);
        return;
    }
    NewKeyName = eName->text();
    NewKeyCode = code;
    Confirmed = 1;
    accept();
}

void TiButton::Button1Click() {
    Confirmed = 0;
    reject();
}

} // namespace kavel
