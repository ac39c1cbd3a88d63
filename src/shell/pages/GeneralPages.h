#pragma once
// Single pages: clock and test messages, power, operating modes.

#include "PageKit.h"

namespace kavel {

// The five daily test-message points. The controller clock joins it later.
class ClockPage : public PageBase {
    Q_OBJECT
public:
    explicit ClockPage(QWidget* parent = nullptr);
};

// Power messages. The live supply readings join it later.
class PowerPage : public PageBase {
    Q_OBJECT
public:
    explicit PowerPage(QWidget* parent = nullptr);
};

// Control sources, arming delay and the reactions on arming and disarming.
class ModesPage : public PageBase {
    Q_OBJECT
public:
    explicit ModesPage(QWidget* parent = nullptr);
};

} // namespace kavel
