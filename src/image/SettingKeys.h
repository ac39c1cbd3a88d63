#pragma once
// The control names of the repeated settings (inputs, connections, outputs
// and relays, keys, fobs, templates, test points) and of their pages. Each
// family's pattern is written here once; the registry, the image sections,
// the pages and the report all build their names through these.

#include <QString>

namespace kavel {

// The six switched lines inside control names, outputs 1-4 then relays 1-2
// (m = 0 to 5): "Outp1" ... "Rele2" in most names, "Out1" ... "Rele2" in the
// few output names without the "p" (rbOut1Impulse, eOut1ImpulseLen).
QString SwitchName(int m);
QString SwitchShortName(int m);
// Caption of switched line m, the word and the number joined by gap:
// "Выход 1" ... "Реле 2" heads a page, "Выход1" ... "Реле2" labels a
// reaction list.
QString SwitchCaption(int m, const QString& gap);
// objectName of the page of switched line m: tsOutp1 ... tsRele2, except
// output 4, whose name the outputs' page control carries (tsOutp4Page).
QString SwitchPageName(int m);

// Connection n (1-10).
enum class LinkField {
    Enable,        // cbLink<n>En
    TelNum,        // eTelNumLink<n>
    CallEnable,    // cbCallEnLink<n>
    CallSecOn,     // cbCallEnSecONLink<n>
    CallPowerFail, // cbCallEnPowerFailLink<n>
    SmsEnable,     // cbSMSEnLink<n>
    SmsSecOn,      // cbSMSEnSecONLink<n>
    SmsPowerFail,  // cbSMSEnPowerFailLink<n>
    SmsTestMess,   // cbSMSEnTestMessLink<n>
    SmsBalansMess, // cbSMSEnBalansMessLink<n>
};
QString LinkKey(int n, LinkField field);
// Whether connection n calls (sms false) or texts (sms true) on input in: cbCallEnInp<in>Link<n>.
QString LinkInputKey(int n, int in, bool sms);
QString LinkPageName(int n);  // tsLink<n>
QString LinkPageTitle(int n); // "Соединение <n>"

// Test point k (1-5): its time (meCtrlTime<k>) and its kind of alert (cbAlertTypePoint<k>).
QString PointTimeKey(int k);
QString PointAlertKey(int k);

// What switched line m does when the controller arms (cb<m>DoWhenSecOn) or disarms.
QString ArmReactionKey(int m, bool armed);

// Rule r of validity template t: its check box (cbTamplate<t>Rule<r>Enable) and its time span.
QString RuleEnableKey(int t, int r);
QString RuleTimeKey(int t, int r);

// Row k (1-30) of the touch-key table.
enum class KeyRowField {
    Code,           // touchKey<k>Code
    Name,           // touchKey<k>Name
    TempEnable,     // cbTouch<k>TempEnable
    DelKeyTime,     // meTouch<k>DelKeyTime
    TemplateEnable, // cbTouch<k>TemplateEnable
    TemplateNum,    // eTouch<k>TamplateNum
};
QString KeyRowKey(int k, KeyRowField field);

// Input n (1-10).
enum class InputField {
    Enable,         // cbEnInp<n>
    Name,           // eInp<n>Name
    HighStateName,  // eInp<n>HighStateName
    LowStateName,   // eInp<n>LowStateName
    HighLevChoice,  // cbHighLevChoiceInp<n>
    MaxAlCount,     // eInp<n>MaxAlCount
    HighBorder,     // tbHighBorderInp<n>
    LowBorder,      // tbLowBorderInp<n>
    TimeoutHighLev, // eInp<n>TimeoutHighLev
    RecTime,        // eInp<n>RecTime
};
QString InputKey(int n, InputField field);
// What switched line m does when input n turns active (cb<m>DoWhenInp<n>On) or inactive.
QString InputReactionKey(int n, int m, bool active);
QString InputPageName(int n);  // tsInp<n>
QString InputPageTitle(int n); // "Вход <n>"

// Output or relay m (0-5).
enum class SwitchField {
    Enable,      // cbEnOutp1
    Name,        // eOutp1Name
    Invert,      // cbOutp1Inv
    Impulse,     // rbOut1Impulse
    Level,       // rbOut1Level
    ImpulseLen,  // eOut1ImpulseLen
    SmsControl,  // cbOutp1EnSMSControl
    DtmfControl, // cbOutp1EnDTMFControl
};
QString SwitchKey(int m, SwitchField field);

// Fob k (1-30): its name (keeloq<k>Name) and its allow box (cbKEELOQ<k>Enable).
QString FobNameKey(int k);
QString FobEnableKey(int k);

} // namespace kavel
