#pragma once
// The connection page tsDevCon: the port, the link state and serial number of
// the controller, and the project buttons. It only holds the controls; the
// main window runs their handlers, which the menu shares. The class is named
// after its page (DevConPage), since ConnectionPage is the page of one of the
// ten GSM connections.

#include "link/PortList.h"

#include <QWidget>

class QBoxLayout;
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

    // Shows the ports, each entry's text with its port's name behind it.
    // Nothing changes while the list is the same or open before the user. A
    // port the user picked stays chosen while it is there; until the user
    // picks one, `preferred` (the port used last) is chosen when it is there;
    // else the choice stays, else the first entry. A name the user typed
    // stays typed.
    void ShowPorts(const QList<PortEntry>& ports, const QString& preferred);
    // The port to open: the chosen entry's name, or the name the user typed.
    QString PortName() const;
    // Port label, device label and serial number as the link has them.
    void ShowLinkState(const LinkState& link);

    // The widest the two groups together grow.
    static constexpr int kMaxWidth = 1040;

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
    // The connected controller's entries in the archive.
    QPushButton* bHistory;
    // Read the controller's configuration into the archive before a write.
    QCheckBox* cbBackupFirst;

private:
    // The name behind an entry's text, or empty when no entry has that text.
    QString NameOfEntry(const QString& text) const;

    QList<PortEntry> shown_;
    bool userPicked_ = false;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* columns_ = nullptr;
    QWidget* link_ = nullptr;
    QWidget* project_ = nullptr;
};

} // namespace kavel
