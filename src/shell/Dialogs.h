#pragma once
// The dialogs the main window creates at start and keeps for the whole run:
// the about box and the KeeLoq dialog. The audio list dialog has its own file.

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

namespace kavel {

class Host;

class TInfo : public QDialog {
    Q_OBJECT
public:
    explicit TInfo(QWidget* parent = nullptr);
};

// The name of the user of a fob about to be learned.
class TKeeloq : public QDialog {
    Q_OBJECT
public:
    explicit TKeeloq(Host& host, QWidget* parent = nullptr);

    // 1 after "Продолжить", 0 after "Отмена"; 0 again whenever the dialog is
    // shown, so a confirmation from an earlier showing never learns a fob
    // the user cancelled.
    int Confirmed = 0;
    QString NewFobName;

    QLineEdit* eName = nullptr;
    QPushButton* bCont_add = nullptr;
    QPushButton* bCancel = nullptr;

    // Shows the dialog modally (Confirmed := 0 first) and returns Confirmed.
    // When modalRunner is set it stands in for the modal loop (tests).
    int ShowModal();
    std::function<void(TKeeloq&)> modalRunner;

    void bCont_addClick();
    void CancelClick();

private:
    Host& host_;
};

} // namespace kavel
