#include "FieldCaptions.h"

#include <QHash>

namespace kavel {

namespace {

using Places = QHash<QString, FieldPlace>;

class PlaceTable {
public:
    Places places;

    void Page(const QString& page, const QString& title) {
        page_ = page;
        title_ = title;
    }
    void Add(const QString& name, const QString& caption) {
        places.insert(name, {page_, title_, caption});
    }

private:
    QString page_;
    QString title_;
};

// The reaction lists of one event: "<group>: Выход1" ... "<group>: Реле2".
void AddReactions(PlaceTable& t, const QString& pattern, const QString& group) {
    for (int w = 0; w < kSwitchCount; ++w)
        t.Add(pattern.arg(SwitchName(w)),
              QStringLiteral("%1: %2").arg(group, SwitchCaption(w, QString())));
}

// The sources of one kind of message of connection n ("Call" or "SMS").
void AddSources(PlaceTable& t, const QString& kind, const QString& group, int n,
                const QStringList& others, const QStringList& otherCaptions) {
    t.Add(QStringLiteral("cb%1EnLink%2").arg(kind).arg(n),
          QStringLiteral("%1: Разрешено").arg(group));
    for (int in = 1; in <= kInputCount; ++in)
        t.Add(QStringLiteral("cb%1EnInp%2Link%3").arg(kind).arg(in).arg(n),
              QStringLiteral("%1: вход %2").arg(group).arg(in));
    for (int i = 0; i < others.size(); ++i)
        t.Add(QStringLiteral("cb%1En%2Link%3").arg(kind, others[i]).arg(n),
              QStringLiteral("%1: %2").arg(group, otherCaptions[i]));
}

Places MakePlaces() {
    PlaceTable t;

    t.Page(QStringLiteral("tsGSMCommon"), QStringLiteral("Параметры GSM соединения"));
    t.Add(QStringLiteral("ePIN"), QStringLiteral("Установка PIN кода"));
    t.Add(QStringLiteral("eSMSPass"), QStringLiteral("Пароль доступа для SMS управления"));
    t.Add(QStringLiteral("eDTMFPass"), QStringLiteral("Пароль доступа для DTMF управления"));
    t.Add(QStringLiteral("cbDTMFListOnly"),
          QStringLiteral("DTMF умравление только с телефонов из списка"));
    t.Add(QStringLiteral("cbSMSListOnly"),
          QStringLiteral("SMS умравление только с телефонов из списка"));
    t.Add(QStringLiteral("cbGSMLowBalance"),
          QStringLiteral("Формировать сообщение, если на счету меньше чем"));
    t.Add(QStringLiteral("eGSMLowBalance"),
          QStringLiteral("Сумма, меньше которой формируется сообщение о балансе"));
    t.Add(QStringLiteral("eBalansCode"), QStringLiteral("Код проверки баланса"));

    for (int n = 1; n <= kConnectionCount; ++n) {
        t.Page(QStringLiteral("tsLink%1").arg(n), QStringLiteral("Соединение %1").arg(n));
        t.Add(QStringLiteral("cbLink%1En").arg(n), QStringLiteral("Разрешено"));
        t.Add(QStringLiteral("eTelNumLink%1").arg(n), QStringLiteral("Телефонный номер"));
        AddSources(t, QStringLiteral("Call"), QStringLiteral("Дозвон"), n,
                   {QStringLiteral("SecON"), QStringLiteral("PowerFail")},
                   {QStringLiteral("Охрана"), QStringLiteral("Сбой питания")});
        AddSources(t, QStringLiteral("SMS"), QStringLiteral("SMS"), n,
                   {QStringLiteral("SecON"), QStringLiteral("PowerFail"),
                    QStringLiteral("TestMess"), QStringLiteral("BalansMess")},
                   {QStringLiteral("Охрана"), QStringLiteral("Сбой питания"),
                    QStringLiteral("Тестовое сообщение"), QStringLiteral("Баланс")});
    }

    t.Page(QStringLiteral("tsClock"), QStringLiteral("Часы и тестовые сообщения"));
    for (int k = 1; k <= kTestPointCount; ++k) {
        t.Add(QStringLiteral("meCtrlTime%1").arg(k), QStringLiteral("Точка%1: время").arg(k));
        t.Add(QStringLiteral("cbAlertTypePoint%1").arg(k),
              QStringLiteral("Точка%1: оповещение").arg(k));
    }

    t.Page(QStringLiteral("tsPower"), QStringLiteral("Питание, индикация"));
    t.Add(QStringLiteral("cbCreatePowerFailMess"),
          QStringLiteral("Внешнее питание: Формировать сообщение при падении питания"));
    t.Add(QStringLiteral("cbCreatePowerRecMess"),
          QStringLiteral("Внешнее питание: Формировать сообщение при восстановлении"));
    t.Add(QStringLiteral("cbCreateBattLowMess"),
          QStringLiteral("Аккумулятор: Формировать сообщение при разряде"));

    t.Page(QStringLiteral("tsModes"), QStringLiteral("Режимы работы"));
    const QString sources = QStringLiteral("Источник управления: %1");
    t.Add(QStringLiteral("cbTouch"), sources.arg(QStringLiteral("iButton")));
    t.Add(QStringLiteral("cbSMS"), sources.arg(QStringLiteral("SMS")));
    t.Add(QStringLiteral("cbDTMF"), sources.arg(QStringLiteral("DTMF")));
    t.Add(QStringLiteral("cbKEELOQ"), sources.arg(QStringLiteral("KEELOQ")));
    t.Add(QStringLiteral("cbUseSensor1ForARM"),
          QStringLiteral("Анализировать состояние 1-го датчика при переходе в режим ОХРАНА"));
    t.Add(QStringLiteral("eHighLevTimeout"),
          QStringLiteral("Задержка взвода после поступления активного уровня, с"));
    AddReactions(t, QStringLiteral("cb%1DoWhenSecOn"),
                 QStringLiteral("При переходе в режим ОХРАНА"));
    AddReactions(t, QStringLiteral("cb%1DoWhenSecOff"),
                 QStringLiteral("При переходе в режим НАБЛЮДЕНИЕ"));

    t.Page(QStringLiteral("tsTouch"), QStringLiteral("Параметры Touch ключа"));
    for (int k = 1; k <= kTouchKeyCount; ++k) {
        const QString key = QStringLiteral("Ключ %1: %2").arg(k);
        t.Add(QStringLiteral("touchKey%1Code").arg(k), key.arg(QStringLiteral("Код ключа")));
        t.Add(QStringLiteral("touchKey%1Name").arg(k), key.arg(QStringLiteral("Имя пользователя")));
        t.Add(QStringLiteral("cbTouch%1TempEnable").arg(k),
              key.arg(QStringLiteral("Временный ключ")));
        t.Add(QStringLiteral("meTouch%1DelKeyTime").arg(k),
              key.arg(QStringLiteral("время удаления")));
        t.Add(QStringLiteral("cbTouch%1TemplateEnable").arg(k), key.arg(QStringLiteral("Правило")));
        t.Add(QStringLiteral("eTouch%1TamplateNum").arg(k),
              key.arg(QStringLiteral("номер шаблона")));
    }
    for (int tpl = 1; tpl <= kTemplateCount; ++tpl) {
        for (int r = 1; r <= kRuleCount; ++r) {
            const QString rule = QStringLiteral("Шаблон %1, правило %2").arg(tpl).arg(r);
            t.Add(QStringLiteral("cbTamplate%1Rule%2Enable").arg(tpl).arg(r),
                  rule + QStringLiteral(": разрешено"));
            t.Add(QStringLiteral("meTamplate%1Rule%2").arg(tpl).arg(r), rule);
        }
    }

    t.Page(QStringLiteral("tsKeeloq"), QStringLiteral("Параметры KEELOQ"));
    for (int k = 1; k <= kFobCount; ++k) {
        t.Add(QStringLiteral("keeloq%1Name").arg(k),
              QStringLiteral("Брелок %1: Имя пользователя").arg(k));
        t.Add(QStringLiteral("cbKEELOQ%1Enable").arg(k),
              QStringLiteral("Брелок %1: Статус").arg(k));
    }

    for (int n = 1; n <= kInputCount; ++n) {
        t.Page(QStringLiteral("tsInp%1").arg(n), QStringLiteral("Вход %1").arg(n));
        t.Add(QStringLiteral("cbEnInp%1").arg(n), QStringLiteral("Вход разрешен"));
        t.Add(QStringLiteral("eInp%1Name").arg(n), QStringLiteral("Название входа"));
        t.Add(QStringLiteral("eInp%1HighStateName").arg(n),
              QStringLiteral("Название активного состояния входа"));
        t.Add(QStringLiteral("eInp%1LowStateName").arg(n),
              QStringLiteral("Название неактивного состояния входа"));
        t.Add(QStringLiteral("cbHighLevChoiceInp%1").arg(n),
              QStringLiteral("Условие активного уровня входа"));
        t.Add(QStringLiteral("eInp%1MaxAlCount").arg(n),
              QStringLiteral("Максимальное количество формируемых тревожных сообщений"));
        t.Add(QStringLiteral("tbHighBorderInp%1").arg(n), QStringLiteral("Верхняя граница"));
        t.Add(QStringLiteral("tbLowBorderInp%1").arg(n), QStringLiteral("Нижняя граница"));
        t.Add(QStringLiteral("eInp%1TimeoutHighLev").arg(n),
              QStringLiteral("Задержка выдачи сигнального сообщения при активизации входа, с"));
        t.Add(QStringLiteral("eInp%1RecTime").arg(n),
              QStringLiteral("Время восстановления опроса датчика после срабатывания, мин"));
        AddReactions(t, QStringLiteral("cb%1DoWhenInp") + QString::number(n) + QStringLiteral("On"),
                     QStringLiteral("При переходе в активное состояние"));
        AddReactions(t,
                     QStringLiteral("cb%1DoWhenInp") + QString::number(n) + QStringLiteral("Off"),
                     QStringLiteral("При переходе в неактивное состояние"));
    }

    for (int m = 0; m < kSwitchCount; ++m) {
        const QString outp = SwitchName(m);
        const QString out = SwitchShortName(m);
        t.Page(SwitchPageName(m), SwitchCaption(m, QStringLiteral(" ")));
        t.Add(QStringLiteral("cbEn") + outp, QStringLiteral("Разрешен"));
        t.Add(QStringLiteral("e%1Name").arg(outp), QStringLiteral("Название выхода"));
        t.Add(QStringLiteral("cb%1Inv").arg(outp), QStringLiteral("Инверсия выхода"));
        t.Add(QStringLiteral("rb%1Impulse").arg(out), QStringLiteral("Тип коммутации: Импульс"));
        t.Add(QStringLiteral("rb%1Level").arg(out), QStringLiteral("Тип коммутации: Уровень"));
        t.Add(QStringLiteral("e%1ImpulseLen").arg(out), QStringLiteral("Длительность импульса, с"));
        t.Add(QStringLiteral("cb%1EnSMSControl").arg(outp),
              QStringLiteral("Разрешено управлять командами через SMS"));
        t.Add(QStringLiteral("cb%1EnDTMFControl").arg(outp),
              QStringLiteral("Разрешено управлять командами через DTMF"));
    }
    return t.places;
}

} // namespace

FieldPlace PlaceOfField(const QString& name) {
    static const Places places = MakePlaces();
    return places.value(name);
}

QString FieldCaption(const QString& name) {
    const FieldPlace place = PlaceOfField(name);
    return place.caption.isEmpty() ? QString()
                                   : QStringLiteral("%1: %2").arg(place.pageTitle, place.caption);
}

QString DisplayValue(const FieldInfo& field, const QVariant& value) {
    switch (field.kind) {
    case FieldKind::Flag:
        return value.toBool() ? QStringLiteral("да") : QStringLiteral("нет");
    case FieldKind::Choice: {
        const int index = value.toInt();
        return index >= 0 && index < field.items.size() ? field.items[index]
                                                        : QStringLiteral("(не выбрано)");
    }
    case FieldKind::Word:
        return QString::number(value.toInt());
    case FieldKind::Number:
    case FieldKind::Text:
    case FieldKind::Time: {
        const QString text = value.toString();
        return text.isEmpty() ? QStringLiteral("(пусто)") : text;
    }
    }
    return value.toString();
}

} // namespace kavel
