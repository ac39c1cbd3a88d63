#pragma once
// Single pages: clock and test messages, power, operating modes.

#include "PageKit.h"

#include "monitor/Status.h"

class QProgressBar;
class QPushButton;

namespace kavel {

// The controller's clock, the time and date to set it to, and the five
// daily test-message points.
class ClockPage : public PageBase {
    Q_OBJECT
public:
    explicit ClockPage(QWidget* parent = nullptr);

    // The controller's time and date as its status reply gives them.
    void ShowDeviceClock(const QString& time, const QString& date);

    QLineEdit* meDevTime = nullptr;
    QLineEdit* meDevDate = nullptr;
    QLineEdit* mePCTime = nullptr;
    QLineEdit* mePCDate = nullptr;
};

// Power messages, and the live supply voltages and GSM state.
class PowerPage : public PageBase {
    Q_OBJECT
public:
    explicit PowerPage(QWidget* parent = nullptr);

    void ShowSupplyAndGsm(const StatusRecord& status);

    void ClearSupplyAndGsm();

private:
    QLabel* lBattery = nullptr; // Label10
    QLabel* lMains = nullptr;   // Label70: the external supply
    QProgressBar* pbCurrSignal = nullptr;
    QLabel* lSignalPercent = nullptr; // Label14
    QLabel* LCurrState = nullptr;
};

// Control sources, arming delay and the reactions on arming and disarming.
class ModesPage : public PageBase {
    Q_OBJECT
public:
    explicit ModesPage(QWidget* parent = nullptr);
};

} // namespace kavel
