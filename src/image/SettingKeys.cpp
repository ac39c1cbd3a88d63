#include "SettingKeys.h"

#include "DeviceSettings.h"

namespace kavel {

namespace {

QString N(const char* pattern, int a) {
    return QString::fromLatin1(pattern).arg(a);
}
QString N(const char* pattern, int a, int b) {
    return QString::fromLatin1(pattern).arg(a).arg(b);
}

} // namespace

QString SwitchName(int m) {
    return m < kOutputCount ? N("Outp%1", m + 1) : N("Rele%1", m - kOutputCount + 1);
}

QString SwitchShortName(int m) {
    return m < kOutputCount ? N("Out%1", m + 1) : SwitchName(m);
}

QString SwitchCaption(int m, const QString& gap) {
    const bool relay = m >= kOutputCount;
    return (relay ? QStringLiteral("Реле") : QStringLiteral("Выход")) + gap +
           QString::number(relay ? m - kOutputCount + 1 : m + 1);
}

QString SwitchPageName(int m) {
    const QString name = QStringLiteral("ts") + SwitchName(m);
    return m == kOutputCount - 1 ? name + QStringLiteral("Page") : name;
}

QString LinkKey(int n, LinkField field) {
    switch (field) {
    case LinkField::Enable:
        return N("cbLink%1En", n);
    case LinkField::TelNum:
        return N("eTelNumLink%1", n);
    case LinkField::CallEnable:
        return N("cbCallEnLink%1", n);
    case LinkField::CallSecOn:
        return N("cbCallEnSecONLink%1", n);
    case LinkField::CallPowerFail:
        return N("cbCallEnPowerFailLink%1", n);
    case LinkField::SmsEnable:
        return N("cbSMSEnLink%1", n);
    case LinkField::SmsSecOn:
        return N("cbSMSEnSecONLink%1", n);
    case LinkField::SmsPowerFail:
        return N("cbSMSEnPowerFailLink%1", n);
    case LinkField::SmsTestMess:
        return N("cbSMSEnTestMessLink%1", n);
    case LinkField::SmsBalansMess:
        return N("cbSMSEnBalansMessLink%1", n);
    }
    return QString();
}

QString LinkInputKey(int n, int in, bool sms) {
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
    return QStringLiteral("cb") + SwitchName(m) +
           (armed ? QStringLiteral("DoWhenSecOn") : QStringLiteral("DoWhenSecOff"));
}

QString RuleEnableKey(int t, int r) {
    return N("cbTamplate%1Rule%2Enable", t, r);
}

QString RuleTimeKey(int t, int r) {
    return N("meTamplate%1Rule%2", t, r);
}

QString KeyRowKey(int k, KeyRowField field) {
    switch (field) {
    case KeyRowField::Code:
        return N("touchKey%1Code", k);
    case KeyRowField::Name:
        return N("touchKey%1Name", k);
    case KeyRowField::TempEnable:
        return N("cbTouch%1TempEnable", k);
    case KeyRowField::DelKeyTime:
        return N("meTouch%1DelKeyTime", k);
    case KeyRowField::TemplateEnable:
        return N("cbTouch%1TemplateEnable", k);
    case KeyRowField::TemplateNum:
        return N("eTouch%1TamplateNum", k);
    }
    return QString();
}

QString InputKey(int n, InputField field) {
    switch (field) {
    case InputField::Enable:
        return N("cbEnInp%1", n);
    case InputField::Name:
        return N("eInp%1Name", n);
    case InputField::HighStateName:
        return N("eInp%1HighStateName", n);
    case InputField::LowStateName:
        return N("eInp%1LowStateName", n);
    case InputField::HighLevChoice:
        return N("cbHighLevChoiceInp%1", n);
    case InputField::MaxAlCount:
        return N("eInp%1MaxAlCount", n);
    case InputField::HighBorder:
        return N("tbHighBorderInp%1", n);
    case InputField::LowBorder:
        return N("tbLowBorderInp%1", n);
    case InputField::TimeoutHighLev:
        return N("eInp%1TimeoutHighLev", n);
    case InputField::RecTime:
        return N("eInp%1RecTime", n);
    }
    return QString();
}

QString InputReactionKey(int n, int m, bool active) {
    return QStringLiteral("cb") + SwitchName(m) + N(active ? "DoWhenInp%1On" : "DoWhenInp%1Off", n);
}

QString InputPageName(int n) {
    return N("tsInp%1", n);
}

QString InputPageTitle(int n) {
    return QStringLiteral("Вход %1").arg(n);
}

QString SwitchKey(int m, SwitchField field) {
    const QString outp = SwitchName(m);
    const QString out = SwitchShortName(m);
    switch (field) {
    case SwitchField::Enable:
        return QStringLiteral("cbEn") + outp;
    case SwitchField::Name:
        return QStringLiteral("e%1Name").arg(outp);
    case SwitchField::Invert:
        return QStringLiteral("cb%1Inv").arg(outp);
    case SwitchField::Impulse:
        return QStringLiteral("rb%1Impulse").arg(out);
    case SwitchField::Level:
        return QStringLiteral("rb%1Level").arg(out);
    case SwitchField::ImpulseLen:
        return QStringLiteral("e%1ImpulseLen").arg(out);
    case SwitchField::SmsControl:
        return QStringLiteral("cb%1EnSMSControl").arg(outp);
    case SwitchField::DtmfControl:
        return QStringLiteral("cb%1EnDTMFControl").arg(outp);
    }
    return QString();
}

QString FobNameKey(int k) {
    return N("keeloq%1Name", k);
}

QString FobEnableKey(int k) {
    return N("cbKEELOQ%1Enable", k);
}

} // namespace kavel
