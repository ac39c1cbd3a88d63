#pragma once
// The settings as JSON: one flat object keyed by control names, one line per
// setting in the order of the pages. Import obeys the rules of typing into
// the controls and says what it changed; front ends only read and write the
// bytes.

#include "DeviceSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavel {

// More than any settings file holds (about 40 kB), and little enough to read whole.
inline constexpr qsizetype kMaxSettingsJsonBytes = 4 * 1024 * 1024;

QString SettingsToJson(const DeviceSettings& s);

struct JsonImport {
    // Each names its key. When there is one, the settings were not touched.
    QStringList errors;
    // Values the change rules corrected (a limit, a threshold pushed by its
    // partner) and values the image does not keep (a rule's time while the
    // rule is off, a field of a key row without a code ...), each naming
    // its key and the value kept.
    QStringList warnings;
};

// Sets every setting the JSON names over what s holds, in the order of the
// pages (an input's upper threshold before its lower one). Refused, with
// nothing changed: bytes that are not one JSON object, an unknown key, a
// value its control could not hold (see CheckTypedValue), both buttons of a
// radio pair given the same value, an input's two thresholds given out of
// order, and a result the image cannot be built from. A key row that gets
// its code from the JSON starts as a newly added key does.
JsonImport ImportSettingsJson(const QByteArray& json, DeviceSettings& s);

} // namespace kavel
