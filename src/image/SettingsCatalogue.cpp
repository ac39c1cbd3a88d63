// The catalogue of settings: one record each, naming the control (and JSON
// key), where it stands in the window, what it is called there, its kind and
// limits, and how it reads and writes the settings. A repeated setting is
// one record made once for each number.
#include "SettingsFields.h"

#include "KeyCode.h"

namespace kavel {

namespace {

// The reaction entries in index order; a Choice field stores the position chosen in this list, so
// 0 means no reaction.
const QStringList kReactionItems{
    QStringLiteral("Нет реакции"),
    QStringLiteral("Включить"),
    QStringLiteral("Выключить"),
};

// The kinds of alert a test point can send, stored as their index in this list.
const QStringList kAlertTypeItems{
    QStringLiteral("Нет оповещания"),
    QStringLiteral("Каждый день"),
    QStringLiteral("По четным числам"),
    QStringLiteral("По нечетным числам"),
};

// The conditions that make an input active, stored as their index in this list.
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
// A deletion moment: the time, three spaces, then day, month and year, 16 characters in all, the
// length each key row passes to Time.
const QString kDelKeyTimeMask = QStringLiteral("09:99   00.00.99;_");
// A rule's span, start and end joined by a dash, 11 characters in all, the length each rule passes
// to Time.
const QString kRuleMask = QStringLiteral("09:99-09:99;_");

// Accessors return a reference into the settings; one function serves get and set.
template <class T> using Ref = std::function<T&(DeviceSettings&)>;

// Builds the records in image order; each takes the page and group last named.
class Registry {
public:
    // The records in the order added. Add returns a reference to the last one, and a later
    // push_back may reallocate, so every caller finishes with that reference before adding the
    // next record.
    std::vector<FieldInfo> fields;

    // A new page drops the current group, so no group carries over from one page to the next; the
    // labels setting does carry over, which is why each builder that turns labels off turns them
    // back on.
    void Page(const QString& page, const QString& title) {
        page_ = page;
        title_ = title;
        group_.clear();
    }
    // The group the next records stand in; empty for none.
    void Group(const QString& group) { group_ = group; }
    // Whether the next records' controls show their caption on the page.
    void Labels(bool shown) { labels_ = shown; }

    // Returns the new record so the caller can set further properties, such as secret, label or
    // partner, before the next record is added.
    FieldInfo& Flag(const QString& name, const QString& caption, Ref<bool> ref) {
        return Add(name, caption, FieldKind::Flag, std::move(ref));
    }

    // Two radio buttons showing one setting: the first the setting itself,
    // the second its complement.
    void RadioPair(const QString& name, const QString& caption, const QString& inverseName,
                   const QString& inverseCaption, Ref<bool> ref) {
        // Both buttons share one accessor. The first keeps the direct get and set from Add and
        // names the second as its partner; this assignment finishes before the second Add can move
        // the vector.
        Add(name, caption, FieldKind::Flag, ref).partner = inverseName;
        FieldInfo& f = Add(inverseName, inverseCaption, FieldKind::Flag, ref);
        f.partner = name;
        // The second button reads the stored bool inverted, so when the setting is true the first
        // button shows checked and the second unchecked. The accessor takes a non-const object, so
        // the const settings are cast; this lambda only reads through it.
        f.get = [ref](const DeviceSettings& s) {
            return QVariant(!ref(const_cast<DeviceSettings&>(s)));
        };
        // Writing the second button stores the complement: setting it to true leaves the shared
        // bool false.
        f.set = [ref](DeviceSettings& s, const QVariant& v) { ref(s) = !v.toBool(); };
    }

    FieldInfo& Choice(const QString& name, const QString& caption, const QStringList& items,
                      Ref<int> ref) {
        FieldInfo& f = Add(name, caption, FieldKind::Choice, std::move(ref));
        f.items = items;
        return f;
    }

    FieldInfo& Number(const QString& name, const QString& caption, int max, const QString& def,
                      int maxLength, Ref<QString> ref) {
        // max and def are kept for SetField, which passes them with the incoming text to
        // FieldEditRule.
        FieldInfo& f = Add(name, caption, FieldKind::Number, std::move(ref));
        f.max = max;
        f.def = def;
        f.maxLength = maxLength;
        return f;
    }

    FieldInfo& Word(const QString& name, const QString& caption, Ref<int> ref) {
        FieldInfo& f = Add(name, caption, FieldKind::Word, std::move(ref));
        // A position on a scale whose upper bound is always kInputLevelMax; SetField clamps to
        // 0..max and then reconciles the input's other threshold.
        f.max = kInputLevelMax;
        return f;
    }

    FieldInfo& TextField(const QString& name, const QString& caption, int maxLength,
                         Ref<QString> ref) {
        FieldInfo& f = Add(name, caption, FieldKind::Text, std::move(ref));
        f.maxLength = maxLength;
        return f;
    }

    FieldInfo& Time(const QString& name, const QString& caption, int length, const QString& mask,
                    Ref<QString> ref) {
        // For a masked text the length follows the mask's fixed layout, e.g. 5 for HH:MM under
        // kTimeMask.
        FieldInfo& f = Add(name, caption, FieldKind::Time, std::move(ref));
        f.maxLength = length;
        f.inputMask = mask;
        return f;
    }

private:
    // One field reading and writing the setting the accessor points at.
    template <class T>
    FieldInfo& Add(const QString& name, const QString& caption, FieldKind kind, Ref<T> ref) {
        // Every record takes the current page, title and group. The caption is always stored, but
        // the label only while labels are on, so with labels off the record keeps its default
        // label.
        FieldInfo f;
        f.name = name;
        f.kind = kind;
        f.page = page_;
        f.pageTitle = title_;
        f.group = group_;
        f.caption = caption;
        if (labels_)
            f.label = caption;
        // get wraps the referenced value of type T in a QVariant, and set converts the variant
        // back with value<T>. The type stored is therefore the accessor's return type: bool, int
        // or QString.
        f.get = [ref](const DeviceSettings& s) {
            return QVariant::fromValue(ref(const_cast<DeviceSettings&>(s)));
        };
        f.set = [ref](DeviceSettings& s, const QVariant& v) { ref(s) = v.value<T>(); };
        fields.push_back(std::move(f));
        return fields.back();
    }

    QString page_;
    QString title_;
    QString group_;
    // Labels are shown until a builder turns them off.
    bool labels_ = true;
};

void AddGsm(Registry& r) {
    // The GSM settings stand on one page with no group; the PIN and both passwords are marked
    // secret on the records Add returns.
    r.Page(QStringLiteral("tsGSMCommon"), QStringLiteral("Параметры GSM соединения"));
    r.TextField(QStringLiteral("ePIN"), QStringLiteral("Установка PIN кода"), kNameChars,
                [](DeviceSettings& s) -> QString& { return s.gsm.ePIN; })
        .secret = true;
    r.TextField(QStringLiteral("eSMSPass"), QStringLiteral("Пароль доступа для SMS управления"),
                kNameChars, [](DeviceSettings& s) -> QString& { return s.gsm.eSMSPass; })
        .secret = true;
    r.TextField(QStringLiteral("eDTMFPass"), QStringLiteral("Пароль доступа для DTMF управления"),
                kNameChars, [](DeviceSettings& s) -> QString& { return s.gsm.eDTMFPass; })
        .secret = true;
    r.Flag(QStringLiteral("cbDTMFListOnly"),
           QStringLiteral("DTMF умравление только с телефонов из списка"),
           [](DeviceSettings& s) -> bool& { return s.gsm.cbDTMFListOnly; });
    r.Flag(QStringLiteral("cbSMSListOnly"),
           QStringLiteral("SMS умравление только с телефонов из списка"),
           [](DeviceSettings& s) -> bool& { return s.gsm.cbSMSListOnly; });
    // The low-balance flag is kept as a reference so its label can be set before the amount's
    // record is added.
    FieldInfo& low = r.Flag(QStringLiteral("cbGSMLowBalance"),
                            QStringLiteral("Формировать сообщение, если на счету меньше чем"),
                            [](DeviceSettings& s) -> bool& { return s.gsm.cbGSMLowBalance; });
    // On the page the amount's edit follows the caption, a space apart.
    low.label = low.caption + QLatin1Char(' ');
    // The amount is limited to 99 with "0" as its default text, both passed on to FieldEditRule
    // when the amount is set.
    r.Number(QStringLiteral("eGSMLowBalance"),
             QStringLiteral("Сумма, меньше которой формируется сообщение о балансе"), 99,
             QStringLiteral("0"), 0,
             [](DeviceSettings& s) -> QString& { return s.gsm.eGSMLowBalance; })
        .label.clear(); // the check box's caption names it
    // The balance code is limited to 8 characters, not kNameChars.
    r.TextField(QStringLiteral("eBalansCode"), QStringLiteral("Код проверки баланса"), 8,
                [](DeviceSettings& s) -> QString& { return s.gsm.eBalansCode; });
}

// The sources of one group of connection n: its switch, inputs 1-10, then the other events.
void AddSources(Registry& r, int n, bool sms, LinkField enable,
                const std::vector<std::pair<LinkField, QString>>& others,
                std::array<bool, kInputCount> ConnectionSettings::*inputs,
                const std::vector<bool ConnectionSettings::*>& otherFlags,
                bool ConnectionSettings::*enabled) {
    // The settings arrays are zero-based while n counts from 1; every accessor captures i, so each
    // record reaches its own connection.
    const int i = n - 1;
    // Calls and SMS share the connection's page; only the group tells their records apart, and the
    // caption of each enable switch is the same.
    r.Group(sms ? QStringLiteral("SMS") : QStringLiteral("Дозвон"));
    // The group's switch reads the member passed as enabled, under the key LinkKey builds for the
    // enable field.
    r.Flag(LinkKey(n, enable), QStringLiteral("Разрешено"),
           [i, enabled](DeviceSettings& s) -> bool& { return s.connections[i].*enabled; });
    // One flag per input, each reaching its own element of the array member passed as inputs.
    for (int in = 1; in <= kInputCount; ++in) {
        // The page shows the input's number alone, under "Входы:".
        r.Flag(LinkInputKey(n, in, sms), QStringLiteral("вход %1").arg(in),
               [i, in, inputs](DeviceSettings& s) -> bool& {
                   return (s.connections[i].*inputs)[in - 1];
               })
            .label = QString::number(in);
    }
    // others and otherFlags are matched by position, so both lists must be the same length and in
    // the same order: others[o] gives the key and caption, otherFlags[o] the member it reads.
    for (std::size_t o = 0; o < others.size(); ++o) {
        bool ConnectionSettings::*flag = otherFlags[o];
        r.Flag(LinkKey(n, others[o].first), others[o].second,
               [i, flag](DeviceSettings& s) -> bool& { return s.connections[i].*flag; });
    }
}

void AddConnections(Registry& r) {
    const QString guard = QStringLiteral("Охрана");
    const QString power = QStringLiteral("Сбой питания");
    using C = ConnectionSettings;
    // Each connection gets its own page, with the enable switch and phone number ahead of the call
    // group and then the SMS group.
    for (int n = 1; n <= kConnectionCount; ++n) {
        const int i = n - 1;
        r.Page(LinkPageName(n), LinkPageTitle(n));
        r.Flag(LinkKey(n, LinkField::Enable), QStringLiteral("Разрешено"),
               [i](DeviceSettings& s) -> bool& { return s.connections[i].cbLinkEn; });
        r.TextField(LinkKey(n, LinkField::TelNum), QStringLiteral("Телефонный номер"), kPhoneChars,
                    [i](DeviceSettings& s) -> QString& { return s.connections[i].eTelNumLink; });
        // Calls have two further events, guard and power failure; SMS adds test and balance
        // messages, four in all.
        AddSources(r, n, false, LinkField::CallEnable,
                   {{LinkField::CallSecOn, guard}, {LinkField::CallPowerFail, power}},
                   &C::cbCallEnInp, {&C::cbCallEnSecON, &C::cbCallEnPowerFail}, &C::cbCallEnLink);
        AddSources(
            r, n, true, LinkField::SmsEnable,
            {{LinkField::SmsSecOn, guard},
             {LinkField::SmsPowerFail, power},
             {LinkField::SmsTestMess, QStringLiteral("Тестовое сообщение")},
             {LinkField::SmsBalansMess, QStringLiteral("Баланс")}},
            &C::cbSMSEnInp,
            {&C::cbSMSEnSecON, &C::cbSMSEnPowerFail, &C::cbSMSEnTestMess, &C::cbSMSEnBalansMess},
            &C::cbSMSEnLink);
    }
}

// The reaction lists of one event: "Выход1" ... "Реле2" in the event's group.
template <class KeyOf>
void AddReactions(Registry& r, const QString& group, KeyOf key,
                  std::function<std::array<int, kSwitchCount>&(DeviceSettings&)> list) {
    // Sets the event's group for its kSwitchCount lists and clears it afterwards, so the records
    // added next stand in no group.
    r.Group(group);
    // key receives the zero-based w, and captions join the word and number with no gap: w = 4
    // gives Реле1.
    for (int w = 0; w < kSwitchCount; ++w)
        r.Choice(key(w), SwitchCaption(w, QString()), kReactionItems,
                 [w, list](DeviceSettings& s) -> int& { return list(s)[w]; });
    r.Group(QString());
}

void AddClockPowerModes(Registry& r) {
    // Each point's row is labelled by its group ("Точка1"), the controls by nothing of their own.
    r.Page(QStringLiteral("tsClock"), QStringLiteral("Часы и тестовые сообщения"));
    // Labels stay off for every test-point control and are turned back on before the power page.
    r.Labels(false);
    // All times come first, then all alert choices, each grouped by point again, so a point's
    // group appears in two runs; the record order follows the image.
    for (int k = 1; k <= kTestPointCount; ++k) {
        const int i = k - 1;
        r.Group(QStringLiteral("Точка%1").arg(k));
        // 5 is the length of HH:MM under kTimeMask.
        r.Time(PointTimeKey(k), QStringLiteral("время"), 5, kTimeMask,
               [i](DeviceSettings& s) -> QString& { return s.testPoints[i].meCtrlTime; });
    }
    for (int k = 1; k <= kTestPointCount; ++k) {
        const int i = k - 1;
        r.Group(QStringLiteral("Точка%1").arg(k));
        r.Choice(PointAlertKey(k), QStringLiteral("оповещение"), kAlertTypeItems,
                 [i](DeviceSettings& s) -> int& { return s.testPoints[i].cbAlertTypePoint; });
    }
    r.Labels(true);

    // Starting the power page clears the last point's group.
    r.Page(QStringLiteral("tsPower"), QStringLiteral("Питание, индикация"));
    r.Group(QStringLiteral("Внешнее питание"));
    r.Flag(QStringLiteral("cbCreatePowerFailMess"),
           QStringLiteral("Формировать сообщение при падении питания"),
           [](DeviceSettings& s) -> bool& { return s.power.cbCreatePowerFailMess; });
    r.Flag(QStringLiteral("cbCreatePowerRecMess"),
           QStringLiteral("Формировать сообщение при восстановлении"),
           [](DeviceSettings& s) -> bool& { return s.power.cbCreatePowerRecMess; });
    r.Group(QStringLiteral("Аккумулятор"));
    r.Flag(QStringLiteral("cbCreateBattLowMess"),
           QStringLiteral("Формировать сообщение при разряде"),
           [](DeviceSettings& s) -> bool& { return s.power.cbCreateBattLowMess; });

    r.Page(QStringLiteral("tsModes"), QStringLiteral("Режимы работы"));
    // The four control sources stand in one group; the arm check and its delay that follow stand
    // in none.
    r.Group(QStringLiteral("Источник управления"));
    r.Flag(QStringLiteral("cbTouch"), QStringLiteral("iButton"),
           [](DeviceSettings& s) -> bool& { return s.modes.cbTouch; });
    r.Flag(QStringLiteral("cbSMS"), QStringLiteral("SMS"),
           [](DeviceSettings& s) -> bool& { return s.modes.cbSMS; });
    r.Flag(QStringLiteral("cbDTMF"), QStringLiteral("DTMF"),
           [](DeviceSettings& s) -> bool& { return s.modes.cbDTMF; });
    r.Flag(QStringLiteral("cbKEELOQ"), QStringLiteral("KEELOQ"),
           [](DeviceSettings& s) -> bool& { return s.modes.cbKEELOQ; });
    r.Group(QString());
    r.Flag(QStringLiteral("cbUseSensor1ForARM"),
           QStringLiteral("Анализировать состояние 1-го датчика при переходе в режим ОХРАНА"),
           [](DeviceSettings& s) -> bool& { return s.modes.cbUseSensor1ForARM; });
    // The arming delay is limited to 255, with "0" as its default text.
    r.Number(QStringLiteral("eHighLevTimeout"),
             QStringLiteral("Задержка взвода после поступления активного уровня, с"), 255,
             QStringLiteral("0"), 0,
             [](DeviceSettings& s) -> QString& { return s.modes.eHighLevTimeout; });
    // The arm and disarm reactions follow on the same page, each a group of kSwitchCount choice
    // lists keyed by ArmReactionKey.
    AddReactions(
        r, QStringLiteral("При переходе в режим ОХРАНА"),
        [](int w) { return ArmReactionKey(w, true); },
        [](DeviceSettings& s) -> std::array<int, kSwitchCount>& { return s.modes.DoWhenSecOn; });
    AddReactions(
        r, QStringLiteral("При переходе в режим НАБЛЮДЕНИЕ"),
        [](int w) { return ArmReactionKey(w, false); },
        [](DeviceSettings& s) -> std::array<int, kSwitchCount>& { return s.modes.DoWhenSecOff; });
}

// The key table shows its settings in cells under column headings, the
// templates' rules without captions: no control there words a setting of its own.
void AddKeysAndTemplates(Registry& r) {
    r.Page(QStringLiteral("tsTouch"), QStringLiteral("Параметры Touch ключа"));
    // Labels stay off for the whole touch page, rules and key rows alike.
    r.Labels(false);
    // Every template's rules come before any key row, all on the touch page.
    for (int t = 1; t <= kTemplateCount; ++t) {
        for (int ru = 1; ru <= kRuleCount; ++ru) {
            const int ti = t - 1, ri = ru - 1;
            const QString rule = QStringLiteral("Шаблон %1, правило %2").arg(t).arg(ru);
            // The rule's enable box stands in a group named after the rule, while its time field
            // stands in no group and carries that same text as its caption.
            r.Group(rule);
            r.Flag(RuleEnableKey(t, ru), QStringLiteral("разрешено"),
                   [ti, ri](DeviceSettings& s) -> bool& {
                       return s.templates[ti][ri].cbTamplateRuleEnable;
                   });
            r.Group(QString());
            // 11 is the length of a start-end span under kRuleMask.
            r.Time(RuleTimeKey(t, ru), rule, 11, kRuleMask,
                   [ti, ri](DeviceSettings& s) -> QString& {
                       return s.templates[ti][ri].meTamplateRule;
                   });
        }
    }

    for (int k = 1; k <= kTouchKeyCount; ++k) {
        const int i = k - 1;
        // Each key row forms its own group, so the six settings of row k share "Ключ k".
        r.Group(QStringLiteral("Ключ %1").arg(k));
        // The code's length comes from kKeyCodeTextLength, and the record is marked keyCode.
        r.TextField(KeyRowKey(k, KeyRowField::Code), QStringLiteral("Код ключа"),
                    kKeyCodeTextLength,
                    [i](DeviceSettings& s) -> QString& { return s.touchKeys[i].code; })
            .keyCode = true;
        r.TextField(KeyRowKey(k, KeyRowField::Name), QStringLiteral("Имя пользователя"), kNameChars,
                    [i](DeviceSettings& s) -> QString& { return s.touchKeys[i].name; });
        r.Flag(KeyRowKey(k, KeyRowField::TempEnable), QStringLiteral("Временный ключ"),
               [i](DeviceSettings& s) -> bool& { return s.touchKeys[i].cbTouchTempEnable; });
        r.Time(KeyRowKey(k, KeyRowField::DelKeyTime), QStringLiteral("время удаления"), 16,
               kDelKeyTimeMask,
               [i](DeviceSettings& s) -> QString& { return s.touchKeys[i].meTouchDelKeyTime; });
        r.Flag(KeyRowKey(k, KeyRowField::TemplateEnable), QStringLiteral("Правило"),
               [i](DeviceSettings& s) -> bool& { return s.touchKeys[i].cbTouchTemplateEnable; });
        // The template number is limited to kTemplateNumMax, with kTemplateNumDefault as its
        // default text.
        r.Number(KeyRowKey(k, KeyRowField::TemplateNum), QStringLiteral("номер шаблона"),
                 kTemplateNumMax, kTemplateNumDefault, 0,
                 [i](DeviceSettings& s) -> QString& { return s.touchKeys[i].eTouchTamplateNum; });
    }
    // Labels are turned back on, as the next page is built by AddInputs.
    r.Labels(true);
}

void AddInputs(Registry& r) {
    // Each input gets its own page; the reaction lists at its end are keyed by n but captioned
    // only by the switched line.
    for (int n = 1; n <= kInputCount; ++n) {
        const int i = n - 1;
        r.Page(InputPageName(n), InputPageTitle(n));
        r.Flag(InputKey(n, InputField::Enable), QStringLiteral("Вход разрешен"),
               [i](DeviceSettings& s) -> bool& { return s.inputs[i].cbEnInp; });
        r.TextField(InputKey(n, InputField::Name), QStringLiteral("Название входа"), kNameChars,
                    [i](DeviceSettings& s) -> QString& { return s.inputs[i].eInpName; });
        r.TextField(InputKey(n, InputField::HighStateName),
                    QStringLiteral("Название активного состояния входа"), kNameChars,
                    [i](DeviceSettings& s) -> QString& { return s.inputs[i].eInpHighStateName; });
        r.TextField(InputKey(n, InputField::LowStateName),
                    QStringLiteral("Название неактивного состояния входа"), kNameChars,
                    [i](DeviceSettings& s) -> QString& { return s.inputs[i].eInpLowStateName; });
        r.Choice(InputKey(n, InputField::HighLevChoice),
                 QStringLiteral("Условие активного уровня входа"), kHighLevChoiceItems,
                 [i](DeviceSettings& s) -> int& { return s.inputs[i].cbHighLevChoiceInp; });
        // The count is limited to 255, with "0" as its default text.
        r.Number(InputKey(n, InputField::MaxAlCount),
                 QStringLiteral("Максимальное количество формируемых тревожных сообщений"), 255,
                 QStringLiteral("0"), 3,
                 [i](DeviceSettings& s) -> QString& { return s.inputs[i].eInpMaxAlCount; });
        // Upper before lower: applying both in this order reproduces any
        // ordered pair, whatever the pair held before.
        const QString high = InputKey(n, InputField::HighBorder);
        const QString low = InputKey(n, InputField::LowBorder);
        // The two thresholds name each other as partners; both are Word fields, so SetField clamps
        // either one and then reconciles the pair.
        r.Word(high, QStringLiteral("Верхняя граница"), [i](DeviceSettings& s) -> int& {
             return s.inputs[i].tbHighBorderInp;
         }).partner = low;
        r.Word(low, QStringLiteral("Нижняя граница"), [i](DeviceSettings& s) -> int& {
             return s.inputs[i].tbLowBorderInp;
         }).partner = high;
        r.Number(InputKey(n, InputField::TimeoutHighLev),
                 QStringLiteral("Задержка выдачи сигнального сообщения при активизации входа, с"),
                 255, QStringLiteral("0"), 3,
                 [i](DeviceSettings& s) -> QString& { return s.inputs[i].eInpTimeoutHighLev; });
        r.Number(InputKey(n, InputField::RecTime),
                 QStringLiteral("Время восстановления опроса датчика после срабатывания, мин"), 255,
                 QStringLiteral("0"), 3,
                 [i](DeviceSettings& s) -> QString& { return s.inputs[i].eInpRecTime; });
        // Reactions on becoming active come first, then those on becoming inactive, each a
        // separate group.
        AddReactions(
            r, QStringLiteral("При переходе в активное состояние"),
            [n](int w) { return InputReactionKey(n, w, true); },
            [i](DeviceSettings& s) -> std::array<int, kSwitchCount>& {
                return s.inputs[i].DoWhenInpOn;
            });
        AddReactions(
            r, QStringLiteral("При переходе в неактивное состояние"),
            [n](int w) { return InputReactionKey(n, w, false); },
            [i](DeviceSettings& s) -> std::array<int, kSwitchCount>& {
                return s.inputs[i].DoWhenInpOff;
            });
    }
}

// Outputs 1-4 and relays 1-2: the same record, named two ways.
void AddSwitches(Registry& r) {
    // m runs over outputs and then relays; the page title uses a space as the gap, so m = 4 gives
    // "Реле 1".
    for (int m = 0; m < kSwitchCount; ++m) {
        r.Page(SwitchPageName(m), SwitchCaption(m, QStringLiteral(" ")));
        // The relays' pages word it otherwise (relay 2's ends in a Latin o).
        r.Flag(SwitchKey(m, SwitchField::Enable), QStringLiteral("Разрешен"),
               [m](DeviceSettings& s) -> bool& { return s.outputs[m].cbEnOutp; })
            .label = m < kOutputCount    ? QStringLiteral("Разрешен")
                     : m == kOutputCount ? QStringLiteral("Разрешено")
                                         : QStringLiteral("Разрешенo");
        // The caption says output for relays too; only the page title and the control names tell
        // them apart.
        r.TextField(SwitchKey(m, SwitchField::Name), QStringLiteral("Название выхода"), kNameChars,
                    [m](DeviceSettings& s) -> QString& { return s.outputs[m].eOutpName; });
        r.Flag(SwitchKey(m, SwitchField::Invert), QStringLiteral("Инверсия выхода"),
               [m](DeviceSettings& s) -> bool& { return s.outputs[m].cbOutpInv; });
        // Only the radio pair stands in the switching-type group, which is cleared straight after.
        r.Group(QStringLiteral("Тип коммутации"));
        // The Impulse button is the stored bool and the Level button its complement, so one
        // setting drives both.
        r.RadioPair(SwitchKey(m, SwitchField::Impulse), QStringLiteral("Импульс"),
                    SwitchKey(m, SwitchField::Level), QStringLiteral("Уровень"),
                    [m](DeviceSettings& s) -> bool& { return s.outputs[m].rbOutImpulse; });
        r.Group(QString());
        r.Number(SwitchKey(m, SwitchField::ImpulseLen), QStringLiteral("Длительность импульса, с"),
                 255, QStringLiteral("0"), 3,
                 [m](DeviceSettings& s) -> QString& { return s.outputs[m].eOutImpulseLen; });
        r.Flag(SwitchKey(m, SwitchField::SmsControl),
               QStringLiteral("Разрешено управлять командами через SMS"),
               [m](DeviceSettings& s) -> bool& { return s.outputs[m].cbOutpEnSMSControl; });
        r.Flag(SwitchKey(m, SwitchField::DtmfControl),
               QStringLiteral("Разрешено управлять командами через DTMF"),
               [m](DeviceSettings& s) -> bool& { return s.outputs[m].cbOutpEnDTMFControl; });
    }
}

// The fob table, like the key table, shows its settings in cells under headings.
void AddFobs(Registry& r) {
    r.Page(QStringLiteral("tsKeeloq"), QStringLiteral("Параметры KEELOQ"));
    // Labels stay off for the fob table and are turned back on after its last row.
    r.Labels(false);
    for (int k = 1; k <= kFobCount; ++k) {
        const int i = k - 1;
        // Each fob row forms its own group holding its name and status.
        r.Group(QStringLiteral("Брелок %1").arg(k));
        r.TextField(FobNameKey(k), QStringLiteral("Имя пользователя"), kNameChars,
                    [i](DeviceSettings& s) -> QString& { return s.fobs[i].name; });
        r.Flag(FobEnableKey(k), QStringLiteral("Статус"),
               [i](DeviceSettings& s) -> bool& { return s.fobs[i].cbKEELOQEnable; });
    }
    r.Labels(true);
}

// The call order fixes the catalogue's order, which follows the image.
std::vector<FieldInfo> MakeFields() {
    Registry r;
    AddGsm(r);
    AddConnections(r);
    AddClockPowerModes(r);
    AddKeysAndTemplates(r);
    AddInputs(r);
    AddSwitches(r);
    AddFobs(r);
    // Moves the vector out; no reference returned by Add is in use by then.
    return std::move(r.fields);
}

} // namespace

// The vector is built once on the first call, as a function-local static; its records then keep
// their addresses for the rest of the program, which the index in FindField relies on.
const std::vector<FieldInfo>& SettingsFields() {
    static const std::vector<FieldInfo> fields = MakeFields();
    return fields;
}

} // namespace kavel
