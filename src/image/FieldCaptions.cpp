#include "FieldCaptions.h"

#include "DeviceSettings.h"
#include "SettingsFields.h"

#include <QHash>
#include <QRegularExpression>

#include <vector>

namespace kavel {

namespace {

// Outputs 1-4 and relays 1-2 by the part of the name that stands for them.
QString SwitchWords(const QString& part) {
    for (int m = 0; m < kSwitchCount; ++m) {
        if (part == SwitchName(m) || part == SwitchShortName(m)) {
            const bool relay = m >= kOutputCount;
            return (relay ? QStringLiteral("Реле ") : QStringLiteral("Выход ")) +
                   QString::number(relay ? m - kOutputCount + 1 : m + 1);
        }
    }
    return part;
}

// One pattern of control names and the caption it makes from its numbers;
// %1, %2 are the captured parts, the switch part already in words.
struct Rule {
    QRegularExpression name;
    QString caption;
};

std::vector<Rule> MakeRules() {
    const QString gsm = QStringLiteral("Параметры GSM соединения: ");
    const QString link = QStringLiteral("Соединение %1: ");
    const QString call = link + QStringLiteral("Дозвон: ");
    const QString sms = link + QStringLiteral("SMS: ");
    const QString clock = QStringLiteral("Часы и тестовые сообщения: ");
    const QString points =
        clock + QStringLiteral("Контрольные точки выдачи тестовых SMS: Точка%1, ");
    const QString modes = QStringLiteral("Режимы работы: ");
    const QString sources =
        modes + QStringLiteral("Разрешить следующие источники управления устройством: ");
    const QString rules =
        QStringLiteral("Параметры Touch ключа: Шаблоны времени валидности ключа на протяжении "
                       "суток: шаблон %1, правило %2: ");
    const QString key = QStringLiteral("Параметры Touch ключа: запись %1: ");
    const QString input = QStringLiteral("Вход %1: ");
    const QString sw = QStringLiteral("%1: ");
    const QString fob = QStringLiteral("Параметры KEELOQ: запись %1: ");
    const std::pair<const char*, QString> table[] = {
        {"ePIN", gsm + QStringLiteral("Установка PIN кода")},
        {"eSMSPass", gsm + QStringLiteral("Пароль доступа для SMS управления")},
        {"eDTMFPass", gsm + QStringLiteral("Пароль доступа для DTMF управления")},
        {"cbDTMFListOnly", gsm + QStringLiteral("DTMF умравление только с телефонов из списка")},
        {"cbSMSListOnly", gsm + QStringLiteral("SMS умравление только с телефонов из списка")},
        {"cbGSMLowBalance",
         gsm + QStringLiteral("Формировать сообщение, если на счету меньше чем")},
        {"eGSMLowBalance",
         gsm + QStringLiteral("Формировать сообщение, если на счету меньше чем: сумма")},
        {"eBalansCode", gsm + QStringLiteral("Код проверки баланса")},
        {"cbLink(\\d+)En", link + QStringLiteral("Разрешено")},
        {"eTelNumLink(\\d+)", link + QStringLiteral("Телефонный номер")},
        {"cbCallEnLink(\\d+)", call + QStringLiteral("Разрешено")},
        {"cbCallEnInp(\\d+)Link(\\d+)", QStringLiteral("Соединение %2: Дозвон: Входы: %1")},
        {"cbCallEnSecONLink(\\d+)", call + QStringLiteral("Охрана")},
        {"cbCallEnPowerFailLink(\\d+)", call + QStringLiteral("Сбой питания")},
        {"cbSMSEnLink(\\d+)", sms + QStringLiteral("Разрешено")},
        {"cbSMSEnInp(\\d+)Link(\\d+)", QStringLiteral("Соединение %2: SMS: Входы: %1")},
        {"cbSMSEnSecONLink(\\d+)", sms + QStringLiteral("Охрана")},
        {"cbSMSEnPowerFailLink(\\d+)", sms + QStringLiteral("Сбой питания")},
        {"cbSMSEnTestMessLink(\\d+)", sms + QStringLiteral("Тестовое сообщение")},
        {"cbSMSEnBalansMessLink(\\d+)", sms + QStringLiteral("Баланс")},
        {"meCtrlTime(\\d+)", points + QStringLiteral("время")},
        {"cbAlertTypePoint(\\d+)", points + QStringLiteral("оповещение")},
        {"cbCreatePowerFailMess",
         clock + QStringLiteral("Формировать сообщение при падении питания")},
        {"cbCreatePowerRecMess",
         clock + QStringLiteral("Формировать сообщение при восстановлении")},
        {"cbCreateBattLowMess", clock + QStringLiteral("Формировать сообщение при разряде")},
        {"cbTouch", sources + QStringLiteral("iButton")},
        {"cbSMS", sources + QStringLiteral("SMS")},
        {"cbDTMF", sources + QStringLiteral("DTMF")},
        {"cbKEELOQ", sources + QStringLiteral("KEELOQ")},
        {"cbUseSensor1ForARM",
         modes +
             QStringLiteral("Анализировать состояние 1-го датчика при переходе в режим ОХРАНА")},
        {"eHighLevTimeout",
         modes + QStringLiteral("Задержка взвода после поступления активного уровня, с")},
        {"cb(\\w+?)DoWhenSecOn", modes + QStringLiteral("При переходе в режим ОХРАНА: %1")},
        {"cb(\\w+?)DoWhenSecOff", modes + QStringLiteral("При переходе в режим НАБЛЮДЕНИЕ: %1")},
        {"cbTamplate(\\d+)Rule(\\d+)Enable", rules + QStringLiteral("включено")},
        {"meTamplate(\\d+)Rule(\\d+)", rules + QStringLiteral("время ЧЧ:ММ-ЧЧ:ММ")},
        {"touchKey(\\d+)Code", key + QStringLiteral("Код ключа")},
        {"touchKey(\\d+)Name", key + QStringLiteral("Имя пользователя")},
        {"cbTouch(\\d+)TempEnable", key + QStringLiteral("Временный ключ")},
        {"meTouch(\\d+)DelKeyTime",
         key + QStringLiteral("Временный ключ: удалить в ЧЧ:ММ ДД.ММ.ГГ")},
        {"cbTouch(\\d+)TemplateEnable", key + QStringLiteral("Правило")},
        {"eTouch(\\d+)TamplateNum", key + QStringLiteral("Правило: номер шаблона")},
        {"cbEnInp(\\d+)", input + QStringLiteral("Вход разрешен")},
        {"eInp(\\d+)Name", input + QStringLiteral("Название входа")},
        {"eInp(\\d+)HighStateName", input + QStringLiteral("Название активного состояния входа")},
        {"eInp(\\d+)LowStateName", input + QStringLiteral("Название неактивного состояния входа")},
        {"cbHighLevChoiceInp(\\d+)", input + QStringLiteral("Условие активного уровня входа")},
        {"eInp(\\d+)MaxAlCount",
         input + QStringLiteral("Максимальное количество формируемых тревожных сообщений")},
        {"tbHighBorderInp(\\d+)", input + QStringLiteral("Верхняя граница")},
        {"tbLowBorderInp(\\d+)", input + QStringLiteral("Нижняя граница")},
        {"eInp(\\d+)TimeoutHighLev",
         input + QStringLiteral("Задержка выдачи сигнального сообщения при активизации входа, с")},
        {"eInp(\\d+)RecTime",
         input + QStringLiteral("Время восстановления опроса датчика после срабатывания, мин")},
        {"cb(\\w+?)DoWhenInp(\\d+)On",
         QStringLiteral("Вход %2: При переходе в активное состояние: %1")},
        {"cb(\\w+?)DoWhenInp(\\d+)Off",
         QStringLiteral("Вход %2: При переходе в неактивное состояние: %1")},
        {"cbEn(\\w+)", sw + QStringLiteral("Разрешен")},
        {"e(\\w+?)Name", sw + QStringLiteral("Название выхода")},
        {"cb(\\w+?)Inv", sw + QStringLiteral("Инверсия выхода")},
        {"rb(\\w+?)Impulse", sw + QStringLiteral("Тип коммутации: Импульс")},
        {"rb(\\w+?)Level", sw + QStringLiteral("Тип коммутации: Уровень")},
        {"e(\\w+?)ImpulseLen", sw + QStringLiteral("Длительность импульса, с")},
        {"cb(\\w+?)EnSMSControl", sw + QStringLiteral("Разрешено управлять командами через SMS")},
        {"cb(\\w+?)EnDTMFControl", sw + QStringLiteral("Разрешено управлять командами через DTMF")},
        {"keeloq(\\d+)Name", fob + QStringLiteral("Имя пользователя")},
        {"cbKEELOQ(\\d+)Enable", fob + QStringLiteral("Статус: Разрешен")},
    };
    std::vector<Rule> made;
    for (const auto& [pattern, caption] : table)
        made.push_back(
            {QRegularExpression(QStringLiteral("^%1$").arg(QLatin1String(pattern))), caption});
    return made;
}

QString MakeCaption(const QString& name) {
    static const std::vector<Rule> rules = MakeRules();
    for (const Rule& r : rules) {
        const QRegularExpressionMatch m = r.name.match(name);
        if (!m.hasMatch())
            continue;
        QString caption = r.caption;
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            caption = caption.arg(SwitchWords(m.captured(i)));
        return caption;
    }
    return {};
}

} // namespace

QString FieldCaption(const QString& name) {
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> h;
        for (const FieldInfo& f : SettingsFields())
            h.insert(f.name, MakeCaption(f.name));
        return h;
    }();
    return captions.value(name);
}

} // namespace kavel
