#include "SettingsFields.h"

#include "KeyCode.h"
#include "ValueRules.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kavel {

namespace {

const QStringList kReactionItems{
    QStringLiteral("Нет реакции"),
    QStringLiteral("Включить"),
    QStringLiteral("Выключить"),
};

const QStringList kAlertTypeItems{
    QStringLiteral("Нет оповещания"),
    QStringLiteral("Каждый день"),
    QStringLiteral("По четным числам"),
    QStringLiteral("По нечетным числам"),
};

const QStringList kHighLevChoiceItems{
    QStringLiteral("Низкий или высокий"),
    QStringLiteral("Низкий"),
    QStringLiteral("Высокий"),
    QStringLiteral("Свободный"),
};

// Masks in QLineEdit syntax ('9' a digit that must be typed, '0' one that may
// be left blank); '_' marks a position not yet typed. The first hour digit, and
// the day and month digits of a deletion moment, may stay blank. The texts keep
// their fixed layout ("HH:MM" ...), blanks included.
const QString kTimeMask = QStringLiteral("09:99;_");
const QString kDelKeyTimeMask = QStringLiteral("09:99   00.00.99;_");
const QString kRuleMask = QStringLiteral("09:99-09:99;_");

QString N(const char* pattern, int a) {
    return QString::fromLatin1(pattern).arg(a);
}
QString N(const char* pattern, int a, int b) {
    return QString::fromLatin1(pattern).arg(a).arg(b);
}

// Accessors return a reference into the settings; one function serves get and set.
template <class T> using Ref = std::function<T&(DeviceSettings&)>;

class Registry {
public:
    std::vector<FieldInfo> fields;

    void Flag(const QString& name, Ref<bool> ref) { Add(name, FieldKind::Flag, std::move(ref)); }

    // Two radio buttons showing one setting: the first the setting itself,
    // the second its complement.
    void RadioPair(const QString& name, const QString& inverseName, Ref<bool> ref) {
        Add(name, FieldKind::Flag, ref).partner = inverseName;
        FieldInfo& f = Add(inverseName, FieldKind::Flag, ref);
        f.partner = name;
        f.get = [ref](const DeviceSettings& s) {
            return QVariant(!ref(const_cast<DeviceSettings&>(s)));
        };
        f.set = [ref](DeviceSettings& s, const QVariant& v) { ref(s) = !v.toBool(); };
    }

    void Choice(const QString& name, const QStringList& items, Ref<int> ref) {
        Add(name, FieldKind::Choice, std::move(ref)).items = items;
    }

    void Number(const QString& name, int max, const QString& def, int maxLength, Ref<QString> ref) {
        FieldInfo& f = Add(name, FieldKind::Number, std::move(ref));
        f.max = max;
        f.def = def;
        f.maxLength = maxLength;
    }

    FieldInfo& Word(const QString& name, Ref<int> ref) {
        FieldInfo& f = Add(name, FieldKind::Word, std::move(ref));
        f.max = kInputLevelMax;
        return f;
    }

    FieldInfo& TextField(const QString& name, int maxLength, Ref<QString> ref) {
        FieldInfo& f = Add(name, FieldKind::Text, std::move(ref));
        f.maxLength = maxLength;
        return f;
    }

    void Time(const QString& name, int length, const QString& mask, Ref<QString> ref) {
        FieldInfo& f = Add(name, FieldKind::Time, std::move(ref));
        f.maxLength = length;
        f.inputMask = mask;
    }

private:
    // One field reading and writing the setting the accessor points at.
    template <class T> FieldInfo& Add(const QString& name, FieldKind kind, Ref<T> ref) {
        FieldInfo f;
        f.name = name;
        f.kind = kind;
        f.get = [ref](const DeviceSettings& s) {
            return QVariant::fromValue(ref(const_cast<DeviceSettings&>(s)));
        };
        f.set = [ref](DeviceSettings& s, const QVariant& v) { ref(s) = v.value<T>(); };
        fields.push_back(std::move(f));
        return fields.back();
    }
};

std::vector<FieldInfo> MakeFields() {
    Registry r;

    // General GSM and security parameters.
    r.TextField(QStringLiteral("ePIN"), kNameChars,
                [](DeviceSettings& s) -> QString& { return s.gsm.ePIN; });
    r.TextField(QStringLiteral("eSMSPass"), kNameChars,
                [](DeviceSettings& s) -> QString& { return s.gsm.eSMSPass; });
    r.TextField(QStringLiteral("eDTMFPass"), kNameChars,
                [](DeviceSettings& s) -> QString& { return s.gsm.eDTMFPass; });
    r.Flag(QStringLiteral("cbDTMFListOnly"),
           [](DeviceSettings& s) -> bool& { return s.gsm.cbDTMFListOnly; });
    r.Flag(QStringLiteral("cbSMSListOnly"),
           [](DeviceSettings& s) -> bool& { return s.gsm.cbSMSListOnly; });
    r.Flag(QStringLiteral("cbGSMLowBalance"),
           [](DeviceSettings& s) -> bool& { return s.gsm.cbGSMLowBalance; });
    r.Number(QStringLiteral("eGSMLowBalance"), 99, QStringLiteral("0"), 0,
             [](DeviceSettings& s) -> QString& { return s.gsm.eGSMLowBalance; });
    r.TextField(QStringLiteral("eBalansCode"), 8,
                [](DeviceSettings& s) -> QString& { return s.gsm.eBalansCode; });

    // Connections.
    for (int n = 1; n <= kConnectionCount; ++n) {
        const int i = n - 1;
        r.Flag(N("cbLink%1En", n),
               [i](DeviceSettings& s) -> bool& { return s.connections[i].cbLinkEn; });
        r.TextField(N("eTelNumLink%1", n), kPhoneChars,
                    [i](DeviceSettings& s) -> QString& { return s.connections[i].eTelNumLink; });
        r.Flag(N("cbCallEnLink%1", n),
               [i](DeviceSettings& s) -> bool& { return s.connections[i].cbCallEnLink; });
        for (int in = 1; in <= kInputCount; ++in) {
            r.Flag(N("cbCallEnInp%1Link%2", in, n), [i, in](DeviceSettings& s) -> bool& {
                return s.connections[i].cbCallEnInp[in - 1];
            });
        }
        r.Flag(N("cbCallEnSecONLink%1", n),
               [i](DeviceSettings& s) -> bool& { return s.connections[i].cbCallEnSecON; });
        r.Flag(N("cbCallEnPowerFailLink%1", n),
               [i](DeviceSettings& s) -> bool& { return s.connections[i].cbCallEnPowerFail; });
        r.Flag(N("cbSMSEnLink%1", n),
               [i](DeviceSettings& s) -> bool& { return s.connections[i].cbSMSEnLink; });
        for (int in = 1; in <= kInputCount; ++in) {
            r.Flag(N("cbSMSEnInp%1Link%2", in, n), [i, in](DeviceSettings& s) -> bool& {
                return s.connections[i].cbSMSEnInp[in - 1];
            });
        }
        r.Flag(N("cbSMSEnSecONLink%1", n),
               [i](DeviceSettings& s) -> bool& { return s.connections[i].cbSMSEnSecON; });
        r.Flag(N("cbSMSEnPowerFailLink%1", n),
               [i](DeviceSettings& s) -> bool& { return s.connections[i].cbSMSEnPowerFail; });
        r.Flag(N("cbSMSEnTestMessLink%1", n),
               [i](DeviceSettings& s) -> bool& { return s.connections[i].cbSMSEnTestMess; });
        r.Flag(N("cbSMSEnBalansMessLink%1", n),
               [i](DeviceSettings& s) -> bool& { return s.connections[i].cbSMSEnBalansMess; });
    }

    // Test-message points.
    for (int k = 1; k <= kTestPointCount; ++k) {
        const int i = k - 1;
        r.Time(N("meCtrlTime%1", k), 5, kTimeMask,
               [i](DeviceSettings& s) -> QString& { return s.testPoints[i].meCtrlTime; });
    }
    for (int k = 1; k <= kTestPointCount; ++k) {
        const int i = k - 1;
        r.Choice(N("cbAlertTypePoint%1", k), kAlertTypeItems,
                 [i](DeviceSettings& s) -> int& { return s.testPoints[i].cbAlertTypePoint; });
    }

    // Power messages.
    r.Flag(QStringLiteral("cbCreatePowerFailMess"),
           [](DeviceSettings& s) -> bool& { return s.power.cbCreatePowerFailMess; });
    r.Flag(QStringLiteral("cbCreatePowerRecMess"),
           [](DeviceSettings& s) -> bool& { return s.power.cbCreatePowerRecMess; });
    r.Flag(QStringLiteral("cbCreateBattLowMess"),
           [](DeviceSettings& s) -> bool& { return s.power.cbCreateBattLowMess; });

    // Operating modes.
    r.Flag(QStringLiteral("cbTouch"), [](DeviceSettings& s) -> bool& { return s.modes.cbTouch; });
    r.Flag(QStringLiteral("cbSMS"), [](DeviceSettings& s) -> bool& { return s.modes.cbSMS; });
    r.Flag(QStringLiteral("cbDTMF"), [](DeviceSettings& s) -> bool& { return s.modes.cbDTMF; });
    r.Flag(QStringLiteral("cbKEELOQ"), [](DeviceSettings& s) -> bool& { return s.modes.cbKEELOQ; });
    r.Flag(QStringLiteral("cbUseSensor1ForARM"),
           [](DeviceSettings& s) -> bool& { return s.modes.cbUseSensor1ForARM; });
    r.Number(QStringLiteral("eHighLevTimeout"), 255, QStringLiteral("0"), 0,
             [](DeviceSettings& s) -> QString& { return s.modes.eHighLevTimeout; });
    for (int w = 0; w < kSwitchCount; ++w) {
        r.Choice(QStringLiteral("cb%1DoWhenSecOn").arg(SwitchName(w)), kReactionItems,
                 [w](DeviceSettings& s) -> int& { return s.modes.DoWhenSecOn[w]; });
    }
    for (int w = 0; w < kSwitchCount; ++w) {
        r.Choice(QStringLiteral("cb%1DoWhenSecOff").arg(SwitchName(w)), kReactionItems,
                 [w](DeviceSettings& s) -> int& { return s.modes.DoWhenSecOff[w]; });
    }

    // Validity templates.
    for (int t = 1; t <= kTemplateCount; ++t) {
        for (int ru = 1; ru <= kRuleCount; ++ru) {
            const int ti = t - 1, ri = ru - 1;
            r.Flag(N("cbTamplate%1Rule%2Enable", t, ru), [ti, ri](DeviceSettings& s) -> bool& {
                return s.templates[ti][ri].cbTamplateRuleEnable;
            });
            r.Time(N("meTamplate%1Rule%2", t, ru), 11, kRuleMask,
                   [ti, ri](DeviceSettings& s) -> QString& {
                       return s.templates[ti][ri].meTamplateRule;
                   });
        }
    }

    // Touch-memory keys: the grid's two text cells, then the row's controls.
    for (int k = 1; k <= kTouchKeyCount; ++k) {
        const int i = k - 1;
        r.TextField(N("touchKey%1Code", k), kKeyCodeTextLength, [i](DeviceSettings& s) -> QString& {
             return s.touchKeys[i].code;
         }).keyCode = true;
        r.TextField(N("touchKey%1Name", k), kNameChars,
                    [i](DeviceSettings& s) -> QString& { return s.touchKeys[i].name; });
        r.Flag(N("cbTouch%1TempEnable", k),
               [i](DeviceSettings& s) -> bool& { return s.touchKeys[i].cbTouchTempEnable; });
        r.Time(N("meTouch%1DelKeyTime", k), 16, kDelKeyTimeMask,
               [i](DeviceSettings& s) -> QString& { return s.touchKeys[i].meTouchDelKeyTime; });
        r.Flag(N("cbTouch%1TemplateEnable", k),
               [i](DeviceSettings& s) -> bool& { return s.touchKeys[i].cbTouchTemplateEnable; });
        r.Number(N("eTouch%1TamplateNum", k), kTemplateNumMax, kTemplateNumDefault, 0,
                 [i](DeviceSettings& s) -> QString& { return s.touchKeys[i].eTouchTamplateNum; });
    }

    // Inputs.
    for (int n = 1; n <= kInputCount; ++n) {
        const int i = n - 1;
        r.Flag(N("cbEnInp%1", n), [i](DeviceSettings& s) -> bool& { return s.inputs[i].cbEnInp; });
        r.TextField(N("eInp%1Name", n), kNameChars,
                    [i](DeviceSettings& s) -> QString& { return s.inputs[i].eInpName; });
        r.TextField(N("eInp%1HighStateName", n), kNameChars,
                    [i](DeviceSettings& s) -> QString& { return s.inputs[i].eInpHighStateName; });
        r.TextField(N("eInp%1LowStateName", n), kNameChars,
                    [i](DeviceSettings& s) -> QString& { return s.inputs[i].eInpLowStateName; });
        r.Choice(N("cbHighLevChoiceInp%1", n), kHighLevChoiceItems,
                 [i](DeviceSettings& s) -> int& { return s.inputs[i].cbHighLevChoiceInp; });
        r.Number(N("eInp%1MaxAlCount", n), 255, QStringLiteral("0"), 3,
                 [i](DeviceSettings& s) -> QString& { return s.inputs[i].eInpMaxAlCount; });
        // Upper before lower: applying both in this order reproduces any
        // ordered pair, whatever the pair held before.
        r.Word(N("tbHighBorderInp%1", n), [i](DeviceSettings& s) -> int& {
             return s.inputs[i].tbHighBorderInp;
         }).partner = N("tbLowBorderInp%1", n);
        r.Word(N("tbLowBorderInp%1", n), [i](DeviceSettings& s) -> int& {
             return s.inputs[i].tbLowBorderInp;
         }).partner = N("tbHighBorderInp%1", n);
        r.Number(N("eInp%1TimeoutHighLev", n), 255, QStringLiteral("0"), 3,
                 [i](DeviceSettings& s) -> QString& { return s.inputs[i].eInpTimeoutHighLev; });
        r.Number(N("eInp%1RecTime", n), 255, QStringLiteral("0"), 3,
                 [i](DeviceSettings& s) -> QString& { return s.inputs[i].eInpRecTime; });
        for (int w = 0; w < kSwitchCount; ++w) {
            r.Choice(QStringLiteral("cb%1DoWhenInp%2On").arg(SwitchName(w)).arg(n), kReactionItems,
                     [i, w](DeviceSettings& s) -> int& { return s.inputs[i].DoWhenInpOn[w]; });
        }
        for (int w = 0; w < kSwitchCount; ++w) {
            r.Choice(QStringLiteral("cb%1DoWhenInp%2Off").arg(SwitchName(w)).arg(n), kReactionItems,
                     [i, w](DeviceSettings& s) -> int& { return s.inputs[i].DoWhenInpOff[w]; });
        }
    }

    // Outputs 1-4 and relays 1-2: the same record, named two ways.
    for (int m = 0; m < kSwitchCount; ++m) {
        const QString outp = SwitchName(m);
        const QString out = SwitchShortName(m);
        r.Flag(QStringLiteral("cbEn") + outp,
               [m](DeviceSettings& s) -> bool& { return s.outputs[m].cbEnOutp; });
        r.TextField(QStringLiteral("e%1Name").arg(outp), kNameChars,
                    [m](DeviceSettings& s) -> QString& { return s.outputs[m].eOutpName; });
        r.Flag(QStringLiteral("cb%1Inv").arg(outp),
               [m](DeviceSettings& s) -> bool& { return s.outputs[m].cbOutpInv; });
        r.RadioPair(QStringLiteral("rb%1Impulse").arg(out), QStringLiteral("rb%1Level").arg(out),
                    [m](DeviceSettings& s) -> bool& { return s.outputs[m].rbOutImpulse; });
        r.Number(QStringLiteral("e%1ImpulseLen").arg(out), 255, QStringLiteral("0"), 3,
                 [m](DeviceSettings& s) -> QString& { return s.outputs[m].eOutImpulseLen; });
        r.Flag(QStringLiteral("cb%1EnSMSControl").arg(outp),
               [m](DeviceSettings& s) -> bool& { return s.outputs[m].cbOutpEnSMSControl; });
        r.Flag(QStringLiteral("cb%1EnDTMFControl").arg(outp),
               [m](DeviceSettings& s) -> bool& { return s.outputs[m].cbOutpEnDTMFControl; });
    }

    // KeeLoq fobs.
    for (int k = 1; k <= kFobCount; ++k) {
        const int i = k - 1;
        r.TextField(N("keeloq%1Name", k), kNameChars,
                    [i](DeviceSettings& s) -> QString& { return s.fobs[i].name; });
        r.Flag(N("cbKEELOQ%1Enable", k),
               [i](DeviceSettings& s) -> bool& { return s.fobs[i].cbKEELOQEnable; });
    }

    return std::move(r.fields);
}

} // namespace

bool VariantToInt(const QVariant& v, int* out) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: {
        bool ok = false;
        const qlonglong x = v.toLongLong(&ok);
        if (!ok || x < INT_MIN || x > INT_MAX)
            return false;
        *out = static_cast<int>(x);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || d < INT_MIN || d > INT_MAX)
            return false;
        *out = static_cast<int>(d);
        return true;
    }
    default:
        return false;
    }
}

namespace {

InputSettings* InputOfThreshold(DeviceSettings& s, const QString& name, bool* upper) {
    static const QString high = QStringLiteral("tbHighBorderInp");
    static const QString low = QStringLiteral("tbLowBorderInp");
    const bool isHigh = name.startsWith(high);
    const int n = name.mid(isHigh ? high.size() : low.size()).toInt();
    *upper = isHigh;
    return &s.inputs[n - 1];
}

} // namespace

QString SwitchName(int m) {
    return m < kOutputCount ? QStringLiteral("Outp%1").arg(m + 1)
                            : QStringLiteral("Rele%1").arg(m - kOutputCount + 1);
}

QString SwitchShortName(int m) {
    return m < kOutputCount ? QStringLiteral("Out%1").arg(m + 1) : SwitchName(m);
}

QString SwitchCaption(int m, const QString& gap) {
    const bool relay = m >= kOutputCount;
    return (relay ? QStringLiteral("Реле") : QStringLiteral("Выход")) + gap +
           QString::number(relay ? m - kOutputCount + 1 : m + 1);
}

const std::vector<FieldInfo>& SettingsFields() {
    static const std::vector<FieldInfo> fields = MakeFields();
    return fields;
}

const FieldInfo* FindField(const QString& name) {
    static const QHash<QString, const FieldInfo*> index = [] {
        QHash<QString, const FieldInfo*> h;
        for (const FieldInfo& f : SettingsFields())
            h.insert(f.name, &f);
        return h;
    }();
    return index.value(name, nullptr);
}

QVariant GetField(const DeviceSettings& s, const QString& name) {
    const FieldInfo* f = FindField(name);
    return f ? f->get(s) : QVariant();
}

bool SetField(DeviceSettings& s, const FieldInfo& f, const QVariant& value, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(f.name, why);
        return false;
    };
    switch (f.kind) {
    case FieldKind::Flag:
        if (value.typeId() != QMetaType::Bool)
            return fail(QStringLiteral("expected true or false"));
        f.set(s, value);
        return true;
    case FieldKind::Choice: {
        int index = 0;
        if (!VariantToInt(value, &index))
            return fail(QStringLiteral("expected an entry index"));
        if (index < -1 || index >= f.items.size())
            return fail(
                QStringLiteral("entry index %1 outside -1..%2").arg(index).arg(f.items.size() - 1));
        f.set(s, index);
        return true;
    }
    case FieldKind::Number: {
        QString text;
        int number = 0;
        if (value.typeId() == QMetaType::QString)
            text = value.toString();
        else if (VariantToInt(value, &number))
            text = QString::number(number);
        else
            return fail(QStringLiteral("expected a number"));
        f.set(s, FieldEditRule(text, f.max, f.def));
        return true;
    }
    case FieldKind::Word: {
        int position = 0;
        if (!VariantToInt(value, &position))
            return fail(QStringLiteral("expected a whole number"));
        f.set(s, std::clamp(position, 0, f.max));
        bool upper = false;
        InputSettings* input = InputOfThreshold(s, f.name, &upper);
        ThresholdPair(*input, upper);
        return true;
    }
    case FieldKind::Text:
    case FieldKind::Time:
        if (value.typeId() != QMetaType::QString)
            return fail(QStringLiteral("expected a text"));
        f.set(s, value);
        return true;
    }
    return fail(QStringLiteral("unknown kind"));
}

bool SetField(DeviceSettings& s, const QString& name, const QVariant& value, QString* error) {
    const FieldInfo* f = FindField(name);
    if (!f) {
        if (error)
            *error = QStringLiteral("%1: no such setting").arg(name);
        return false;
    }
    return SetField(s, *f, value, error);
}

} // namespace kavel
