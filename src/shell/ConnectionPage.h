#pragma once
// The connection page tsDevCon: the port, the link state and serial number of
// the controller, and the project buttons. It only holds the controls; the
// main window runs their handlers, which the menu shares. The class is named
// after its page (DevConPage), since ConnectionPage is the page of one of the
// ten GSM connections.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kavel {

struct LinkState;

class DevConPage : public QWidget {
    Q_OBJECT
public:
    explicit DevConPage(QWidget* parent = nullptr);

    // Fills cbPort and selects the first entry, if there is one.
    void SetPortNames(const QStringList& names);
    // Port label, device label and serial number as the link has them.
    void ShowLinkState(const LinkState& link);

    QComboBox* cbPort;
    QPushButton* bConnectDev;
    QPushButton* bClosePort;
    QLabel* lPortStat;
    QLabel* lIsDevFind;
    QLineEdit* eSerialNum;
    QPushButton* bDefParams;
    QPushButton* bOpenProj;
    QPushButton* bSaveProj;
    QPushButton* bReadProj;
    QPushButton* bLoadProj;
    // Read the configuration back after a write and compare it.
    QCheckBox* cbVerifyWrite;
    QPushButton* bCompareDev;
    QPushButton* bFrmUpdate;
};

} // namespace kavel
