#pragma once
// The change rules that keep edited values inside their limits, shared by the
// pages (run on every change of a control) and by image apply and imports.

#include "DeviceSettings.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace kavel {

struct FieldInfo;

// Edit rule of the numeric edits: an empty text becomes the default, a number
// above the maximum becomes the maximum, anything else stays as it is (the
// edits take digits only, so a sign or a letter cannot be typed).
QString FieldEditRule(const QString& text, int max, const QString& def);

// Threshold order of one input: when the upper bar moved below the lower one,
// the lower follows it; when the lower moved above the upper, the upper follows.
void ThresholdPair(InputSettings& input, bool upperMoved);

// The per-cent label of a threshold bar: position * 100 / kInputLevelMax, rounded down,
// then " %".
QString ThresholdPercentText(int position);

// A time of day a controller can act on: 00:00 to 23:59.
bool IsValidTimeOfDay(int hour, int minute);
// A key's deletion date: 00.00.00 (what a new key gets), or a day that
// exists in the years 2000-2099.
bool IsValidKeyDate(int day, int month, int year);

// The times a controller can act on, as the messages state them.
inline constexpr char kTimeOfDayRule[] = "допустимо от 00:00 до 23:59";

// The errors for a time or date that does not exist: of BuildImage and the
// import naming the field, of the clock without one.
QString BadTimeMessage(const QString& text, const QString& field = QString());
QString BadDateMessage(const QString& text, const QString& field = QString());

// Whether the value is one its control could hold after typing, before the
// change rules run: a check box takes true or false; a list an index from -1
// to its last entry; a numeric edit digits only, no more than it takes (or
// an integer from 0); a track bar an integer from 0; a text edit no more
// characters than it takes, none of them a control character or one outside
// code page 1251; a key code eight blank-separated hexadecimal pairs; a time
// edit its mask's layout, with times from 00:00 to 23:59 and dates that
// exist. The reason when not, without the field's name.
std::optional<QString> CheckTypedValue(const FieldInfo& field, const QVariant& value);

} // namespace kavel
