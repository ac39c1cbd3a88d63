// The report's sections: what each part of the configuration reads as in the
// document handed to the customer.
#include "SiteReport.h"

#include "ReportDocument.h"

#include "image/Encoding.h"
#include "image/SettingsFields.h"
#include "image/ValueRules.h"
#include "keys/KeyTable.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kavel {

using report::Cell;
using report::kNone;
using report::ReportDocument;

namespace {

constexpr int kKeyCodeGroupsShown = 3;
// The captions' column of the inputs' and outputs' tables, in per cent.
constexpr int kCaptionColumnPercent = 28;

const QString kYes = QStringLiteral("Да");
const QString kNo = QStringLiteral("Нет");

QString YesNo(bool on) {
    return on ? kYes : kNo;
}

// The entry text of a drop-down list's index, from the list the page shows.
QString ChoiceText(const QString& field, int index) {
    const FieldInfo* f = FindField(field);
    if (!f || index < 0 || index >= f->items.size())
        return kNone;
    return f->items[index];
}

QString Secret(const QString& value, bool show) {
    if (value.isEmpty())
        return kSecretNotSet;
    return show ? value : kHiddenSecret;
}

// Escaped lines of one cell.
QString Lines(const QStringList& lines) {
    QStringList escaped;
    for (const QString& l : lines)
        escaped << l.toHtmlEscaped();
    return escaped.join(QStringLiteral("<br/>"));
}

// What one group ("Дозвон", "SMS") of a connection passes on: the inputs,
// then the other events ticked; "Нет" when the group is off.
QString ConnectionEvents(bool enabled, const std::array<bool, kInputCount>& inputs,
                         const QList<std::pair<bool, QString>>& others) {
    if (!enabled)
        return kNo;
    QStringList parts;
    QStringList numbers;
    for (int in = 0; in < kInputCount; ++in)
        if (inputs[std::size_t(in)])
            numbers << QString::number(in + 1);
    if (!numbers.isEmpty())
        parts << QStringLiteral("Входы: ") + numbers.join(QStringLiteral(", "));
    for (const auto& [on, caption] : others)
        if (on)
            parts << caption;
    return parts.isEmpty() ? QStringLiteral("Разрешено, без источников")
                           : parts.join(QStringLiteral("; "));
}

// The reactions of the outputs and relays to one event: a line for each
// that reacts, "Нет реакции" when none does.
QStringList Reactions(const std::array<int, kSwitchCount>& choice, const QString& pattern) {
    QStringList lines;
    for (int m = 0; m < kSwitchCount; ++m) {
        const int index = choice[std::size_t(m)];
        if (index == 0)
            continue;
        lines << SwitchCaption(m, QString()) + QStringLiteral(": ") +
                     ChoiceText(pattern.arg(SwitchName(m)), index);
    }
    if (lines.isEmpty())
        lines << ChoiceText(pattern.arg(SwitchName(0)), 0);
    return lines;
}

void GsmSection(ReportDocument& r, const SiteReportInput& in) {
    const GsmGeneralSettings& g = in.settings.gsm;
    r.Heading(QStringLiteral("Параметры GSM соединения"));
    r.BeginPairs();
    r.Pair(QStringLiteral("Установка PIN кода"), Secret(g.ePIN, in.showSecrets));
    r.Pair(QStringLiteral("Пароль доступа для SMS управления"), Secret(g.eSMSPass, in.showSecrets));
    r.Pair(QStringLiteral("Пароль доступа для DTMF управления"),
           Secret(g.eDTMFPass, in.showSecrets));
    r.Pair(QStringLiteral("DTMF умравление только с телефонов из списка"), YesNo(g.cbDTMFListOnly));
    r.Pair(QStringLiteral("SMS умравление только с телефонов из списка"), YesNo(g.cbSMSListOnly));
    r.Pair(QStringLiteral("Формировать сообщение, если на счету меньше чем"),
           g.cbGSMLowBalance ? g.eGSMLowBalance : kNo);
    r.Pair(QStringLiteral("Код проверки баланса"), g.eBalansCode);
    r.End();
}

void ConnectionsSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(QStringLiteral("Телефонные номера"));
    r.BeginTable({QStringLiteral("№"), QStringLiteral("Телефонный номер"),
                  QStringLiteral("Разрешено"), QStringLiteral("Дозвон"), QStringLiteral("SMS")});
    for (int n = 1; n <= kConnectionCount; ++n) {
        const ConnectionSettings& c = in.settings.connections[std::size_t(n - 1)];
        const QString call =
            ConnectionEvents(c.cbCallEnLink, c.cbCallEnInp,
                             {{c.cbCallEnSecON, QStringLiteral("Охрана")},
                              {c.cbCallEnPowerFail, QStringLiteral("Сбой питания")}});
        const QString sms =
            ConnectionEvents(c.cbSMSEnLink, c.cbSMSEnInp,
                             {{c.cbSMSEnSecON, QStringLiteral("Охрана")},
                              {c.cbSMSEnPowerFail, QStringLiteral("Сбой питания")},
                              {c.cbSMSEnTestMess, QStringLiteral("Тестовое сообщение")},
                              {c.cbSMSEnBalansMess, QStringLiteral("Баланс")}});
        r.Row({QString::number(n), c.eTelNumLink, YesNo(c.cbLinkEn), call, sms});
    }
    r.End();
}

void ClockSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(QStringLiteral("Часы и тестовые сообщения"));
    r.SubHeading(QStringLiteral("Контрольные точки выдачи тестовых SMS"));
    r.BeginPairs();
    for (int k = 1; k <= kTestPointCount; ++k) {
        const TestPointSettings& p = in.settings.testPoints[std::size_t(k - 1)];
        r.Pair(QStringLiteral("Точка%1").arg(k),
               p.meCtrlTime + QStringLiteral("  ") +
                   ChoiceText(QStringLiteral("cbAlertTypePoint%1").arg(k), p.cbAlertTypePoint));
    }
    r.End();
}

void PowerSection(ReportDocument& r, const SiteReportInput& in) {
    const PowerSettings& p = in.settings.power;
    r.Heading(QStringLiteral("Питание, индикация"));
    r.BeginPairs();
    r.Pair(QStringLiteral("Формировать сообщение при падении питания"),
           YesNo(p.cbCreatePowerFailMess));
    r.Pair(QStringLiteral("Формировать сообщение при восстановлении"),
           YesNo(p.cbCreatePowerRecMess));
    r.Pair(QStringLiteral("Формировать сообщение при разряде"), YesNo(p.cbCreateBattLowMess));
    r.End();
}

void ModesSection(ReportDocument& r, const SiteReportInput& in) {
    const ModeSettings& m = in.settings.modes;
    r.Heading(QStringLiteral("Режимы работы"));
    QStringList sources;
    for (const auto& [on, name] :
         {std::pair{m.cbTouch, QStringLiteral("iButton")},
          std::pair{m.cbSMS, QStringLiteral("SMS")}, std::pair{m.cbDTMF, QStringLiteral("DTMF")},
          std::pair{m.cbKEELOQ, QStringLiteral("KEELOQ")}})
        if (on)
            sources << name;
    r.BeginPairs();
    r.Pair(QStringLiteral("Разрешить следующие источники управления устройством:"),
           sources.isEmpty() ? kNo : sources.join(QStringLiteral(", ")));
    r.Pair(QStringLiteral("Анализировать состояние 1-го датчика при переходе в режим ОХРАНА"),
           YesNo(m.cbUseSensor1ForARM));
    r.Pair(QStringLiteral("Задержка взвода после поступления активного уровня, с"),
           m.eHighLevTimeout);
    r.End();
    r.BeginTable({QString(), QStringLiteral("При переходе в режим ОХРАНА"),
                  QStringLiteral("При переходе в режим НАБЛЮДЕНИЕ")});
    for (int w = 0; w < kSwitchCount; ++w) {
        const std::size_t i = std::size_t(w);
        r.Row(
            {SwitchCaption(w, QString()),
             ChoiceText(QStringLiteral("cb%1DoWhenSecOn").arg(SwitchName(w)), m.DoWhenSecOn[i]),
             ChoiceText(QStringLiteral("cb%1DoWhenSecOff").arg(SwitchName(w)), m.DoWhenSecOff[i])});
    }
    r.End();
}

void KeysSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(QStringLiteral("Параметры Touch ключа"));
    bool any = false;
    for (int k = 1; k <= kTouchKeyCount; ++k) {
        const TouchKeySettings& key = in.settings.touchKeys[std::size_t(k - 1)];
        if (!key.used())
            continue;
        if (!any)
            r.BeginTable({QStringLiteral("№"), QStringLiteral("Код ключа"),
                          QStringLiteral("Имя пользователя"), QStringLiteral("Временный ключ"),
                          QStringLiteral("Правило")});
        any = true;
        r.Row(
            {QString::number(k), in.showSecrets ? key.code : HiddenKeyCode(key.code), key.name,
             key.cbTouchTempEnable ? QStringLiteral("до ") + key.meTouchDelKeyTime : kNo,
             key.cbTouchTemplateEnable ? QStringLiteral("Шаблон ") + key.eTouchTamplateNum : kNo});
    }
    if (any)
        r.End();
    else
        r.Paragraph(QStringLiteral("Ключей нет."));

    r.SubHeading(QStringLiteral("Шаблоны времени валидности ключа на протяжении суток"));
    r.BeginPairs();
    for (int t = 1; t <= kTemplateCount; ++t) {
        QStringList rules;
        for (const TemplateRuleSettings& rule : in.settings.templates[std::size_t(t - 1)])
            if (rule.cbTamplateRuleEnable)
                rules << rule.meTamplateRule;
        r.Pair(QStringLiteral("Шаблон %1").arg(t),
               rules.isEmpty() ? QStringLiteral("нет правил") : rules.join(QStringLiteral(", ")));
    }
    r.End();
}

void FobsSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(QStringLiteral("Параметры KEELOQ"));
    bool any = false;
    for (int k = 1; k <= kFobCount; ++k) {
        const FobSettings& fob = in.settings.fobs[std::size_t(k - 1)];
        if (!fob.used())
            continue;
        if (!any)
            r.BeginTable({QStringLiteral("№"), QStringLiteral("Имя пользователя"),
                          QStringLiteral("Статус")});
        any = true;
        r.Row({QString::number(k), fob.name, FobStateText(fob.cbKEELOQEnable)});
    }
    if (any)
        r.End();
    else
        r.Paragraph(QStringLiteral("Брелоков нет."));
}

// Inputs first..last side by side, one row per setting as the input page
// names it.
void InputTable(ReportDocument& r, const SiteReportInput& in, int first, int last) {
    QStringList headings{QString()};
    for (int n = first; n <= last; ++n)
        headings << QStringLiteral("Вход %1").arg(n);
    r.BeginTable(headings, kCaptionColumnPercent);
    auto row = [&](const QString& caption, auto value) {
        QStringList cells{caption.toHtmlEscaped()};
        for (int n = first; n <= last; ++n)
            cells << value(n, in.settings.inputs[std::size_t(n - 1)]);
        r.RawRow(cells);
    };
    auto text = [](auto get) {
        return [get](int n, const InputSettings& i) { return Cell(get(n, i)); };
    };
    row(QStringLiteral("Вход разрешен"),
        text([](int, const InputSettings& i) { return YesNo(i.cbEnInp); }));
    row(QStringLiteral("Название входа"),
        text([](int, const InputSettings& i) { return i.eInpName; }));
    row(QStringLiteral("Название активного состояния входа"),
        text([](int, const InputSettings& i) { return i.eInpHighStateName; }));
    row(QStringLiteral("Название неактивного состояния входа"),
        text([](int, const InputSettings& i) { return i.eInpLowStateName; }));
    row(QStringLiteral("Условие активного уровня входа"), text([](int n, const InputSettings& i) {
            return ChoiceText(QStringLiteral("cbHighLevChoiceInp%1").arg(n), i.cbHighLevChoiceInp);
        }));
    row(QStringLiteral("Верхняя граница"), text([](int, const InputSettings& i) {
            return QStringLiteral("%1 (%2)")
                .arg(i.tbHighBorderInp)
                .arg(ThresholdPercentText(i.tbHighBorderInp));
        }));
    row(QStringLiteral("Нижняя граница"), text([](int, const InputSettings& i) {
            return QStringLiteral("%1 (%2)")
                .arg(i.tbLowBorderInp)
                .arg(ThresholdPercentText(i.tbLowBorderInp));
        }));
    row(QStringLiteral("Задержка выдачи сигнального сообщения при активизации входа, с"),
        text([](int, const InputSettings& i) { return i.eInpTimeoutHighLev; }));
    row(QStringLiteral("Время восстановления опроса датчика после срабатывания, мин"),
        text([](int, const InputSettings& i) { return i.eInpRecTime; }));
    row(QStringLiteral("Максимальное количество формируемых тревожных сообщений"),
        text([](int, const InputSettings& i) { return i.eInpMaxAlCount; }));
    row(QStringLiteral("При переходе в активное состояние"), [](int n, const InputSettings& i) {
        return Lines(Reactions(
            i.DoWhenInpOn,
            QStringLiteral("cb%1DoWhenInp%2On").replace(QStringLiteral("%2"), QString::number(n))));
    });
    row(QStringLiteral("При переходе в неактивное состояние"), [](int n, const InputSettings& i) {
        return Lines(
            Reactions(i.DoWhenInpOff, QStringLiteral("cb%1DoWhenInp%2Off")
                                          .replace(QStringLiteral("%2"), QString::number(n))));
    });
    r.End();
}

void InputsSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(QStringLiteral("Входы"), true);
    constexpr int kPerTable = 5;
    for (int first = 1; first <= kInputCount; first += kPerTable) {
        InputTable(r, in, first, std::min(first + kPerTable - 1, kInputCount));
        r.Paragraph(QString());
    }
}

void OutputsSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(QStringLiteral("Выходы"));
    QStringList headings{QString()};
    for (int m = 0; m < kSwitchCount; ++m)
        headings << SwitchCaption(m, QStringLiteral(" "));
    r.BeginTable(headings, kCaptionColumnPercent);
    auto row = [&](const QString& caption, auto value) {
        QStringList cells{caption};
        for (const OutputSettings& o : in.settings.outputs)
            cells << value(o);
        r.Row(cells);
    };
    row(QStringLiteral("Разрешен"), [](const OutputSettings& o) { return YesNo(o.cbEnOutp); });
    row(QStringLiteral("Название выхода"), [](const OutputSettings& o) { return o.eOutpName; });
    row(QStringLiteral("Инверсия выхода"),
        [](const OutputSettings& o) { return YesNo(o.cbOutpInv); });
    row(QStringLiteral("Тип коммутации"), [](const OutputSettings& o) {
        return o.rbOutImpulse ? QStringLiteral("Импульс") : QStringLiteral("Уровень");
    });
    row(QStringLiteral("Длительность импульса, с"),
        [](const OutputSettings& o) { return o.rbOutImpulse ? o.eOutImpulseLen : kNone; });
    row(QStringLiteral("Разрешено управлять командами через SMS"),
        [](const OutputSettings& o) { return YesNo(o.cbOutpEnSMSControl); });
    row(QStringLiteral("Разрешено управлять командами через DTMF"),
        [](const OutputSettings& o) { return YesNo(o.cbOutpEnDTMFControl); });
    r.End();
}

void VoiceSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(QStringLiteral("Голосовые сообщения"), true);
    if (!in.voice) {
        r.Paragraph(QStringLiteral("Таблица голосовых сообщений не известна: файл проекта её не "
                                   "содержит."));
        return;
    }
    r.BeginTable({QStringLiteral("№"), QStringLiteral("Событие"), QStringLiteral("Имя файла")});
    for (int e = 1; e <= kVoiceEntryCount; ++e)
        r.Row({QString::number(e), VoiceEventText(e), EntryToName(*in.voice, e)});
    r.End();
}

} // namespace

QString HiddenKeyCode(const QString& code) {
    const QStringList groups = code.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (groups.size() <= kKeyCodeGroupsShown)
        return code;
    return QStringLiteral("… ") + groups.mid(groups.size() - kKeyCodeGroupsShown).join(u' ');
}

ReportDocument report::BuildReport(const SiteReportInput& in) {
    ReportDocument r;
    r.Title(kSiteReportTitle);
    r.BeginPairs();
    r.Pair(QStringLiteral("Серийный номер"),
           in.serial.isEmpty() ? QStringLiteral("не известен") : in.serial);
    // The controller never tells its firmware version: a line that would
    // only say so is left out.
    if (!in.firmware.isEmpty())
        r.Pair(QStringLiteral("Версия ПО контроллера"), in.firmware);
    r.Pair(QStringLiteral("Дата"), in.date.toString(QStringLiteral("dd.MM.yyyy")));
    if (!in.source.isEmpty())
        r.Pair(QStringLiteral("Источник настроек"), in.source);
    r.End();
    if (!in.showSecrets)
        r.Paragraph(QStringLiteral("PIN код и пароли скрыты (%1), коды ключей сокращены.")
                        .arg(kHiddenSecret));

    GsmSection(r, in);
    ConnectionsSection(r, in);
    ClockSection(r, in);
    PowerSection(r, in);
    ModesSection(r, in);
    KeysSection(r, in);
    FobsSection(r, in);
    InputsSection(r, in);
    OutputsSection(r, in);
    VoiceSection(r, in);
    return r;
}

} // namespace kavel
