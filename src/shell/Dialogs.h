#pragma once
// The dialogs the main window creates at start and keeps for the whole run:
// the about box and the KeeLoq dialog. The audio list dialog has its own file.

#include "NameDialog.h"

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
class FobDialog : public NameDialog {
    Q_OBJECT
public:
    explicit FobDialog(Host& host, QWidget* parent = nullptr);

    // The name "Продолжить" took last.
    QString NewFobName;

protected:
    bool TakeInput() override;
};

} // namespace kavel
