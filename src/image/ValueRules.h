#pragma once
// The change rules that keep edited values inside their limits, shared by the
// pages (run on every change of a control) and by image apply and imports.

#include "DeviceSettings.h"

#include <QString>

namespace kavel {

// Edit rule of the numeric edits: an empty text becomes the default, a number
// above the maximum becomes the maximum, anything else stays as it is (also a
// negative number or a text that is not a number at all).
QString FieldEditRule(const QString& text, int max, const QString& def);

// Threshold order of one input: when the upper bar moved below the lower one,
// the lower follows it; when the lower moved above the upper, the upper follows.
void ThresholdPair(InputSettings& input, bool upperMoved);

// The per-cent label of a threshold bar: position * 100 / 4095, rounded down, then " %".
QString ThresholdPercentText(int position);

} // namespace kavel
