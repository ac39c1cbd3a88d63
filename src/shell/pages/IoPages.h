#pragma once
// Alarm inputs 1-10 and outputs 1-4 / relays 1-2: one page class each,
// instantiated per number.

#include "PageKit.h"

class QLabel;
class QProgressBar;

namespace kavel {

class InputTrend;

class InputPage : public PageBase {
    Q_OBJECT
public:
    InputPage(int n, QWidget* parent = nullptr);

    // The live level gauge "Текущее состояние" and its per-cent label, filled by
    // the status poll.
    QProgressBar* CurrentState() const { return current_; }
    QLabel* CurrentStatePercent() const { return currentPercent_; }
    // The last minute of the level under the two thresholds.
    InputTrend* Trend() const { return trend_; }

private:
    QProgressBar* current_ = nullptr;
    QLabel* currentPercent_ = nullptr;
    InputTrend* trend_ = nullptr;
};

// Output 1-4 (index 0-3) or relay 1-2 (index 4-5).
class OutputPage : public PageBase {
    Q_OBJECT
public:
    OutputPage(int index, QWidget* parent = nullptr);
};

// Name of the per-cent label beside the live gauge of input n (1-10).
QString CurrentStateLabelName(int n);

} // namespace kavel
