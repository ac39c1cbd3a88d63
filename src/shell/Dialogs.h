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

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

// The name of the user of a fob about to be learned.
class FobDialog : public QDialog {
    Q_OBJECT
public:
    explicit FobDialog(Host& host, QWidget* parent = nullptr);

    // Whether "Продолжить" closed it; false again whenever the dialog is
    // shown, so a confirmation from an earlier showing never learns a fob
    // the user cancelled.
    bool confirmed = false;
    QString NewFobName;

    QLineEdit* eName = nullptr;
    QPushButton* bCont_add = nullptr;
    QPushButton* bCancel = nullptr;

    // Shows the dialog modally; true when "Продолжить" closed it.
    // When modalRunner is set it stands in for the modal loop (tests).
    bool Confirm();
    std::function<void(FobDialog&)> modalRunner;

    void bCont_addClick();
    void CancelClick();

private:
    Host& host_;
};

} // namespace kavel
