#pragma once
// Every edited setting by the name of the control that shows it
// ("ePIN", "cbCallEnInp3Link1", "tbHighBorderInp5", "touchKey2Code" ...),
// with its kind and limits, its page and its caption. The GUI binds its
// controls through this table and takes their captions from it, the JSON
// export and import walk it, compare and the report name settings by it; so
// each setting is described once (SettingsCatalogue.cpp).

#include "DeviceSettings.h"
#include "SettingKeys.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace kavel {

enum class FieldKind {
    Flag,   // check box or radio button: bool
    Choice, // drop-down list: int entry index, -1 for none
    Number, // numeric edit under the edit rule: QString text
    Word,   // track bar 0 to kInputLevelMax: int
    Text,   // free text (names, passwords, numbers, grid cells): QString
    Time,   // masked time text ("HH:MM", "HH:MM   DD.MM.YY", "HH:MM-HH:MM"): QString
};

struct FieldInfo {
    QString name; // the control's objectName
    FieldKind kind = FieldKind::Text;
    int max = 0;          // Number: edit-rule maximum; Word: kInputLevelMax
    QString def;          // Number: edit-rule default text
    int maxLength = 0;    // Text/Number/Time: most characters the edit takes (0: none)
    QStringList items;    // Choice: the entries, in order
    QString inputMask;    // Time: the edit's input mask
    bool keyCode = false; // Text: a touch key's code, "HH HH HH HH HH HH HH HH" or empty
    // The other half of a radio pair (one setting shown by two buttons), or
    // the other threshold of the same input; empty for the rest.
    QString partner;
    // Where it stands and what it is called there.
    QString page;      // the page's objectName ("tsInp3")
    QString pageTitle; // its node in the page tree ("Вход 3")
    // The group it sits in where the caption alone would not say which
    // setting it is ("Дозвон", "Ключ 2"); empty for none.
    QString group;
    QString caption; // its own words ("Название входа", "вход 3")
    // What its control shows on the page: the caption, unless the page words
    // it otherwise ("3" under "Входы:"); empty where the control shows none
    // (a cell of the key table, an edit a check box's caption names).
    QString label;
    bool secret = false; // the PIN and the passwords: the report hides them unless asked not to
    std::function<QVariant(const DeviceSettings&)> get;
    // Stores the value as given, without the value rules (SetField applies them).
    std::function<void(DeviceSettings&, const QVariant&)> set;
};

// Every field, in image order.
const std::vector<FieldInfo>& SettingsFields();

// The field of that control name, or nullptr.
const FieldInfo* FindField(const QString& name);

// An integer held by a QVariant of any numeric type (JSON numbers arrive as
// double); false for fractions and non-numbers.
bool VariantToInt(const QVariant& v, int* out);

// Reads one setting (QVariant of the type its kind names).
QVariant GetField(const DeviceSettings& s, const QString& name);

// Writes one setting through the value rules, exactly as typing into its
// control would: a Number passes FieldEditRule, a Word is clamped to 0-kInputLevelMax and
// then ordered against its partner by ThresholdPair, setting one radio button
// clears its partner. Returns false (and leaves s unchanged) for an unknown
// name or a value of the wrong type; *error then says which.
bool SetField(DeviceSettings& s, const QString& name, const QVariant& value,
              QString* error = nullptr);
// The same for a field already looked up. A Number takes a text or an integer
// (shown as its decimal text); a Choice an index from -1 to its last entry.
bool SetField(DeviceSettings& s, const FieldInfo& field, const QVariant& value,
              QString* error = nullptr);

} // namespace kavel
