#include "SettingKeys.h"

#include "DeviceSettings.h"

#include <iterator>
#include <utility>

namespace kavel {

namespace {

// Puts a into the pattern's %1.
QString N(const char* pattern, int a) {
    return QString::fromLatin1(pattern).arg(a);
}
// Applies arg twice, so a fills %1 and b fills %2; LinkInputKey relies on this order to put the
// input number before the connection number.
QString N(const char* pattern, int a, int b) {
    return QString::fromLatin1(pattern).arg(a).arg(b);
}

} // namespace

QString SwitchName(int m) {
    // Indices at or past kOutputCount start again from 1 as relays: with outputs 1-4, m = 3 gives
    // Outp4 and m = 4 gives Rele1.
    return m < kOutputCount ? N("Outp%1", m + 1) : N("Rele%1", m - kOutputCount + 1);
}

QString SwitchShortName(int m) {
    // Only outputs drop the p; relays fall through to SwitchName, so m = 5 gives Rele2 in both
    // forms.
    return m < kOutputCount ? N("Out%1", m + 1) : SwitchName(m);
}

QString SwitchCaption(int m, const QString& gap) {
    // Uses the same split as SwitchName, so m = 4 yields the relay word with number 1.
    const bool relay = m >= kOutputCount;
    return (relay ? QStringLiteral("Реле") : QStringLiteral("Выход")) + gap +
           QString::number(relay ? m - kOutputCount + 1 : m + 1);
}

QString SwitchPageName(int m) {
    const QString name = QStringLiteral("ts") + SwitchName(m);
    // Only the last output gets the Page suffix; the other outputs and all relays keep the bare ts
    // name.
    return m == kOutputCount - 1 ? name + QStringLiteral("Page") : name;
}

QString LinkKey(int n, LinkField field) {
    static const char* const patterns[] = {
        "cbLink%1En",
        "eTelNumLink%1",
        "cbCallEnLink%1",
        "cbCallEnSecONLink%1",
        "cbCallEnPowerFailLink%1",
        "cbSMSEnLink%1",
        "cbSMSEnSecONLink%1",
        "cbSMSEnPowerFailLink%1",
        "cbSMSEnTestMessLink%1",
        "cbSMSEnBalansMessLink%1",
    };
    // Keeps the table in step with LinkField, one pattern per member in declaration order, so the
    // enum value can index it directly.
    static_assert(std::size(patterns) == std::size_t(LinkField::SmsBalansMess) + 1);
    return N(patterns[int(field)], n);
}

QString LinkInputKey(int n, int in, bool sms) {
    // The input fills %1 and the connection %2, the reverse of the argument order: n = 3, in = 7,
    // sms false gives cbCallEnInp7Link3.
    return N(sms ? "cbSMSEnInp%1Link%2" : "cbCallEnInp%1Link%2", in, n);
}

QString LinkPageName(int n) {
    return N("tsLink%1", n);
}

QString LinkPageTitle(int n) {
    return QStringLiteral("Соединение %1").arg(n);
}

QString PointTimeKey(int k) {
    return N("meCtrlTime%1", k);
}

QString PointAlertKey(int k) {
    return N("cbAlertTypePoint%1", k);
}

QString ArmReactionKey(int m, bool armed) {
    // With m = 0 and armed true this gives cbOutp1DoWhenSecOn; relays use the form SwitchName
    // gives, e.g. cbRele1DoWhenSecOff.
    return QStringLiteral("cb") + SwitchName(m) +
           (armed ? QStringLiteral("DoWhenSecOn") : QStringLiteral("DoWhenSecOff"));
}

QString RuleEnableKey(int t, int r) {
    // t fills %1 and r fills %2: t = 2, r = 5 gives cbTamplate2Rule5Enable.
    return N("cbTamplate%1Rule%2Enable", t, r);
}

QString RuleTimeKey(int t, int r) {
    return N("meTamplate%1Rule%2", t, r);
}

QString KeyRowKey(int k, KeyRowField field) {
    static const char* const patterns[] = {
        "touchKey%1Code",      "touchKey%1Name",          "cbTouch%1TempEnable",
        "meTouch%1DelKeyTime", "cbTouch%1TemplateEnable", "eTouch%1TamplateNum",
    };
    static_assert(std::size(patterns) == std::size_t(KeyRowField::TemplateNum) + 1);
    return N(patterns[int(field)], k);
}

QString InputKey(int n, InputField field) {
    static const char* const patterns[] = {
        "cbEnInp%1",          "eInp%1Name",           "eInp%1HighStateName",
        "eInp%1LowStateName", "cbHighLevChoiceInp%1", "eInp%1MaxAlCount",
        "tbHighBorderInp%1",  "tbLowBorderInp%1",     "eInp%1TimeoutHighLev",
        "eInp%1RecTime",
    };
    static_assert(std::size(patterns) == std::size_t(InputField::RecTime) + 1);
    return N(patterns[int(field)], n);
}

QString InputReactionKey(int n, int m, bool active) {
    // The switched line comes before the input number: n = 2, m = 4, active false gives
    // cbRele1DoWhenInp2Off.
    return QStringLiteral("cb") + SwitchName(m) + N(active ? "DoWhenInp%1On" : "DoWhenInp%1Off", n);
}

QString InputPageName(int n) {
    return N("tsInp%1", n);
}

QString InputPageTitle(int n) {
    return QStringLiteral("Вход %1").arg(n);
}

QString SwitchKey(int m, SwitchField field) {
    // The pattern, and whether it takes the line's short name.
    static const std::pair<const char*, bool> patterns[] = {
        {"cbEn%1", false},           {"e%1Name", false},           {"cb%1Inv", false},
        {"rb%1Impulse", true},       {"rb%1Level", true},          {"e%1ImpulseLen", true},
        {"cb%1EnSMSControl", false}, {"cb%1EnDTMFControl", false},
    };
    static_assert(std::size(patterns) == std::size_t(SwitchField::DtmfControl) + 1);
    // The bool picks the name form: Impulse for m = 0 gives rbOut1Impulse, Enable gives cbEnOutp1;
    // for relays both forms give the same name.
    const auto& [pattern, shortName] = patterns[int(field)];
    return QString::fromLatin1(pattern).arg(shortName ? SwitchShortName(m) : SwitchName(m));
}

QString FobNameKey(int k) {
    return N("keeloq%1Name", k);
}

QString FobEnableKey(int k) {
    return N("cbKEELOQ%1Enable", k);
}

} // namespace kavel
