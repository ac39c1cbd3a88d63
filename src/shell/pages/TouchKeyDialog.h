#pragma once
// The add-key dialog: the code of a touch-memory key (typed, or read by the
// controller while the dialog waits) and the name of its user.

#include "shell/NameDialog.h"

#include <QByteArray>
#include <QString>

class QLineEdit;

namespace kavel {

class TouchKeyDialog : public NameDialog {
    Q_OBJECT
public:
    explicit TouchKeyDialog(Host& host, QWidget* parent = nullptr);

    // What "Продолжить" hands to the add-key operation.
    QString NewKeyCode; // 23 characters, "HH HH HH HH HH HH HH HH"
    QString NewKeyName;

    QLineEdit* meKey = nullptr;

    // meKey's text with every position kept, blanks as spaces.
    QString KeyText() const;
    // A key held to the controller's reader: payload bytes 7 ... 0 as the code.
    void ShowReadKeyCode(const QByteArray& payload);

protected:
    // A code of eight hexadecimal groups and a name.
    bool TakeInput() override;
};

} // namespace kavel
