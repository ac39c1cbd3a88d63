#pragma once
// The add-key dialog: the code of a touch-memory key (typed, or read by the
// controller while the dialog waits) and the name of its user.

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

namespace kavel {

class Host;

class TouchKeyDialog : public QDialog {
    Q_OBJECT
public:
    explicit TouchKeyDialog(Host& host, QWidget* parent = nullptr);

    // What "Продолжить" hands to the add-key operation.
    QString NewKeyCode; // 23 characters, "HH HH HH HH HH HH HH HH"
    QString NewKeyName;

    QLineEdit* meKey = nullptr;
    QLineEdit* eName = nullptr;
    QPushButton* bCont_add = nullptr;
    QPushButton* bCancel = nullptr;

    // Opens it over the window (window-modal, no loop of its own); only
    // "Продолжить" with a valid code and name says Named, after it closed.
    void Ask();

    // meKey's text with every position kept, blanks as spaces.
    QString KeyText() const;
    // A key held to the controller's reader: payload bytes 7 ... 0 as the code.
    void ShowReadKeyCode(const QByteArray& payload);

    void bCont_addClick();
    void CancelClick();

Q_SIGNALS:
    void Named();

private:
    Host& host_;
};

} // namespace kavel
