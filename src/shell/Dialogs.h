#pragma once
// The dialogs the main window creates at start and keeps for the whole run:
// the about box and the KeeLoq dialog. The audio list dialog has its own file.

#include <QDialog>
#include <QString>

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

    // The name "Продолжить" took last.
    QString NewFobName;

    QLineEdit* eName = nullptr;
    QPushButton* bCont_add = nullptr;
    QPushButton* bCancel = nullptr;

    // Opens it over the window (window-modal, no loop of its own); only
    // "Продолжить" with a name says Named, so closing it any other way
    // learns nothing.
    void Ask();

    void bCont_addClick();
    void CancelClick();

Q_SIGNALS:
    void Named();

private:
    Host& host_;
};

} // namespace kavel
