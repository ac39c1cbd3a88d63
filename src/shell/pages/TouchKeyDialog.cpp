#include "TouchKeyDialog.h"

#include "image/FieldCaptions.h"
#include "image/KeyCode.h"
#include "keys/KeyTable.h"
#include "link/Host.h"
#include "shell/ConfirmDialog.h"
#include "shell/SettingsBinder.h"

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

TouchKeyDialog::TouchKeyDialog(Host& host, QWidget* parent) : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("TiButton"));
    setWindowTitle(QStringLiteral("Добавить нового пользователя"));
    setModal(true);

    meKey = new QLineEdit;
    meKey->setObjectName(QStringLiteral("meKey"));
    meKey->setInputMask(kKeyMask);
    QFont mono = meKey->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    meKey->setFont(mono);
    meKey->setMinimumWidth(
        QFontMetrics(mono).horizontalAdvance(QStringLiteral("WW WW WW WW WW WW WW WW")) + 20);

    eName = MakeUserNameEdit();
    QHBoxLayout* buttons = MakeContinueCancelRow(bCont_add, bCancel);
    connect(bCont_add, &QPushButton::clicked, this, &TouchKeyDialog::bCont_addClick);
    connect(bCancel, &QPushButton::clicked, this, &TouchKeyDialog::CancelClick);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Ключ"), meKey);
    // The name the new key gets, captioned as the key table heads it.
    form->addRow(CaptionOf(KeyRowKey(1, KeyRowField::Name)), eName);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttons);
    box->setSizeConstraint(QLayout::SetFixedSize);
}

void TouchKeyDialog::Ask() {
    open();
}

QString TouchKeyDialog::KeyText() const {
    return MaskedText(meKey);
}

void TouchKeyDialog::ShowReadKeyCode(const QByteArray& payload) {
    const QString code = KeyCodeTextFromPayload(payload);
    if (!code.isEmpty())
        meKey->setText(code);
}

void TouchKeyDialog::bCont_addClick() {
    const QString code = KeyText();
    KeyCodeBytes bytes{};
    // Beyond an empty field, a code group that is not hexadecimal would only
    // fail later when the image is built, so it is refused here already.
    if (!KeyDialogInputValid(code, eName->text()) || !ParseKeyCodeText(code, &bytes)) {
        host_.ShowMessage(kFieldsIncorrectMessage);
        return;
    }
    NewKeyName = eName->text();
    NewKeyCode = code;
    accept();
    emit Named();
}

void TouchKeyDialog::CancelClick() {
    reject();
}

} // namespace kavel
