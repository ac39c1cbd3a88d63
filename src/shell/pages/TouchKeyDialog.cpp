#include "TouchKeyDialog.h"

#include "image/FieldCaptions.h"
#include "image/KeyCode.h"
#include "keys/KeyTable.h"
#include "link/Host.h"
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

TouchKeyDialog::TouchKeyDialog(Host& host, QWidget* parent)
    : NameDialog(host, QStringLiteral("TiButton"), parent) {
    meKey = new QLineEdit;
    meKey->setObjectName(QStringLiteral("meKey"));
    meKey->setInputMask(kKeyMask);
    QFont mono = meKey->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    meKey->setFont(mono);
    meKey->setMinimumWidth(
        QFontMetrics(mono).horizontalAdvance(QStringLiteral("WW WW WW WW WW WW WW WW")) + 20);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Ключ"), meKey);
    // The name the new key gets, captioned as the key table heads it.
    LayOut(form, CaptionOf(KeyRowKey(1, KeyRowField::Name)));
}

QString TouchKeyDialog::KeyText() const {
    return MaskedText(meKey);
}

void TouchKeyDialog::ShowReadKeyCode(const QByteArray& payload) {
    const QString code = KeyCodeTextFromPayload(payload);
    if (!code.isEmpty())
        meKey->setText(code);
}

bool TouchKeyDialog::TakeInput() {
    const QString code = KeyText();
    KeyCodeBytes bytes{};
    // Beyond an empty field, a code group that is not hexadecimal would only
    // fail later when the image is built, so it is refused here already.
    if (!KeyDialogInputValid(code, eName->text()) || !ParseKeyCodeText(code, &bytes))
        return false;
    NewKeyName = eName->text();
    NewKeyCode = code;
    return true;
}

} // namespace kavel
