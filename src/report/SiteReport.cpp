// The report's sections: what each part of the configuration reads as in the
// document handed to the customer.
#include "SiteReport.h"

#include "ReportDocument.h"

#include "image/Encoding.h"
#include "image/FieldCaptions.h"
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

// HiddenKeyCode keeps this many of a code's last space-separated groups; a code with this many
// groups or fewer is shown whole even when secrets are hidden.
constexpr int kKeyCodeGroupsShown = 3;
// The captions' column of the inputs' and outputs' tables, in per cent.
constexpr int kCaptionColumnPercent = 28;

// kYes and kNo are also what a section shows when a feature is switched off, not only the words of
// a tick box.
const QString kYes = QStringLiteral("Да");
const QString kNo = QStringLiteral("Нет");

QString YesNo(bool on) {
    return on ? kYes : kNo;
}

// The entry text of a drop-down list's index, from the list the page shows.
QString ChoiceText(const QString& field, int index) {
    // Any name the field table does not know, and any index outside its items (−1, or one past the
    // last), reads as kNone rather than failing.
    const FieldInfo* f = FindField(field);
    if (!f || index < 0 || index >= f->items.size())
        return kNone;
    return f->items[index];
}

// An empty value reads kSecretNotSet in both modes, so an unset PIN is told apart from a hidden
// one; only a set value is replaced by kHiddenSecret.
QString Secret(const QString& value, bool show) {
    if (value.isEmpty())
        return kSecretNotSet;
    return show ? value : kHiddenSecret;
}

// Escaped lines of one cell.
QString Lines(const QStringList& lines) {
    // The result is HTML, each line escaped and joined by <br/>, so it must reach the document
    // through RawRow, never through a row that would escape it again.
    QStringList escaped;
    for (const QString& l : lines)
        escaped << l.toHtmlEscaped();
    return escaped.join(QStringLiteral("<br/>"));
}

// What one group ("Дозвон", "SMS") of a connection passes on: the inputs,
// then the other events ticked, by their captions; "Нет" when the group is off.
QString ConnectionEvents(int n, bool enabled, const std::array<bool, kInputCount>& inputs,
                         const QList<std::pair<bool, LinkField>>& others) {
    // An off group reads "Нет" whatever inputs or events are still ticked under it.
    if (!enabled)
        return kNo;
    QStringList parts;
    QStringList numbers;
    // Inputs are counted from 1 in the text: with inputs 0 and 2 ticked and the first event on,
    // the cell reads "Входы: 1, 3; " followed by that event's caption.
    for (int in = 0; in < kInputCount; ++in)
        if (inputs[std::size_t(in)])
            numbers << QString::number(in + 1);
    if (!numbers.isEmpty())
        parts << QStringLiteral("Входы: ") + numbers.join(QStringLiteral(", "));
    for (const auto& [on, field] : others)
        if (on)
            parts << CaptionOf(LinkKey(n, field));
    // An enabled group with nothing ticked still gets its own wording, so it is not mistaken for a
    // disabled one.
    return parts.isEmpty() ? QStringLiteral("Разрешено, без источников")
                           : parts.join(QStringLiteral("; "));
}

// The reactions of the outputs and relays to one event: a line for each
// that reacts, "Нет реакции" when none does; key names the list of line m.
QStringList Reactions(const std::array<int, kSwitchCount>& choice,
                      const std::function<QString(int m)>& key) {
    QStringList lines;
    for (int m = 0; m < kSwitchCount; ++m) {
        // Index 0 of a reaction list means no reaction, so that output or relay gets no line.
        const int index = choice[std::size_t(m)];
        if (index == 0)
            continue;
        lines << CaptionOf(key(m)) + QStringLiteral(": ") + ChoiceText(key(m), index);
    }
    // When no switch reacts, the single line is entry 0 of the first switch's list, as the page
    // words it.
    if (lines.isEmpty())
        lines << ChoiceText(key(0), 0);
    return lines;
}

// A setting's value beside its caption, as its page words it; a secret one
// (the PIN, a password) as Secret shows it.
void Pair(ReportDocument& r, const SiteReportInput& in, const QString& name, const QString& value) {
    // The caption and the secret flag both come from the field table, so only fields marked secret
    // are masked, by Secret and showSecrets.
    const FieldInfo* f = FindField(name);
    r.Pair(f->caption, f->secret ? Secret(value, in.showSecrets) : value);
}

void GsmSection(ReportDocument& r, const SiteReportInput& in) {
    const GsmGeneralSettings& g = in.settings.gsm;
    r.Heading(PageTitleOf(QStringLiteral("tsGSMCommon")));
    r.BeginPairs();
    Pair(r, in, QStringLiteral("ePIN"), g.ePIN);
    Pair(r, in, QStringLiteral("eSMSPass"), g.eSMSPass);
    Pair(r, in, QStringLiteral("eDTMFPass"), g.eDTMFPass);
    Pair(r, in, QStringLiteral("cbDTMFListOnly"), YesNo(g.cbDTMFListOnly));
    Pair(r, in, QStringLiteral("cbSMSListOnly"), YesNo(g.cbSMSListOnly));
    // The threshold is shown only while the low-balance check is on; otherwise the line reads
    // "Нет".
    Pair(r, in, QStringLiteral("cbGSMLowBalance"), g.cbGSMLowBalance ? g.eGSMLowBalance : kNo);
    Pair(r, in, QStringLiteral("eBalansCode"), g.eBalansCode);
    r.End();
}

void ConnectionsSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(QStringLiteral("Телефонные номера"));
    // The column headings are taken from connection 1's captions and groups, which stand for every
    // connection; each row below fills the same five columns in this order.
    r.BeginTable({QStringLiteral("№"), CaptionOf(LinkKey(1, LinkField::TelNum)),
                  CaptionOf(LinkKey(1, LinkField::Enable)),
                  GroupOf(LinkKey(1, LinkField::CallEnable)),
                  GroupOf(LinkKey(1, LinkField::SmsEnable))});
    for (int n = 1; n <= kConnectionCount; ++n) {
        // Connections are numbered from 1 in the report but stored from index 0.
        const ConnectionSettings& c = in.settings.connections[std::size_t(n - 1)];
        const QString call = ConnectionEvents(n, c.cbCallEnLink, c.cbCallEnInp,
                                              {{c.cbCallEnSecON, LinkField::CallSecOn},
                                               {c.cbCallEnPowerFail, LinkField::CallPowerFail}});
        const QString sms = ConnectionEvents(n, c.cbSMSEnLink, c.cbSMSEnInp,
                                             {{c.cbSMSEnSecON, LinkField::SmsSecOn},
                                              {c.cbSMSEnPowerFail, LinkField::SmsPowerFail},
                                              {c.cbSMSEnTestMess, LinkField::SmsTestMess},
                                              {c.cbSMSEnBalansMess, LinkField::SmsBalansMess}});
        r.Row({QString::number(n), c.eTelNumLink, YesNo(c.cbLinkEn), call, sms});
    }
    r.End();
}

void ClockSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(PageTitleOf(QStringLiteral("tsClock")));
    r.SubHeading(QStringLiteral("Контрольные точки выдачи тестовых SMS"));
    r.BeginPairs();
    for (int k = 1; k <= kTestPointCount; ++k) {
        const TestPointSettings& p = in.settings.testPoints[std::size_t(k - 1)];
        // One line a point, under the group its two settings share ("Точка1").
        r.Pair(GroupOf(PointTimeKey(k)), p.meCtrlTime + QStringLiteral("  ") +
                                             ChoiceText(PointAlertKey(k), p.cbAlertTypePoint));
    }
    r.End();
}

void PowerSection(ReportDocument& r, const SiteReportInput& in) {
    const PowerSettings& p = in.settings.power;
    r.Heading(PageTitleOf(QStringLiteral("tsPower")));
    r.BeginPairs();
    Pair(r, in, QStringLiteral("cbCreatePowerFailMess"), YesNo(p.cbCreatePowerFailMess));
    Pair(r, in, QStringLiteral("cbCreatePowerRecMess"), YesNo(p.cbCreatePowerRecMess));
    Pair(r, in, QStringLiteral("cbCreateBattLowMess"), YesNo(p.cbCreateBattLowMess));
    r.End();
}

void ModesSection(ReportDocument& r, const SiteReportInput& in) {
    const ModeSettings& m = in.settings.modes;
    r.Heading(PageTitleOf(QStringLiteral("tsModes")));
    QStringList sources;
    // The names are Latin-1 literals of the page's fields; each enabled source adds its caption,
    // in this order.
    for (const auto& [on, name] :
         {std::pair{m.cbTouch, "cbTouch"}, std::pair{m.cbSMS, "cbSMS"},
          std::pair{m.cbDTMF, "cbDTMF"}, std::pair{m.cbKEELOQ, "cbKEELOQ"}})
        if (on)
            sources << CaptionOf(QString::fromLatin1(name));
    r.BeginPairs();
    // With no source enabled the line reads "Нет" instead of being left empty.
    r.Pair(QStringLiteral("Разрешить следующие источники управления устройством:"),
           sources.isEmpty() ? kNo : sources.join(QStringLiteral(", ")));
    Pair(r, in, QStringLiteral("cbUseSensor1ForARM"), YesNo(m.cbUseSensor1ForARM));
    Pair(r, in, QStringLiteral("eHighLevTimeout"), m.eHighLevTimeout);
    r.End();
    // The first column has no heading because it holds each switch's caption; the other two
    // headings are the groups of switch 0's armed and disarmed settings.
    r.BeginTable({QString(), GroupOf(ArmReactionKey(0, true)), GroupOf(ArmReactionKey(0, false))});
    for (int w = 0; w < kSwitchCount; ++w) {
        const std::size_t i = std::size_t(w);
        r.Row({CaptionOf(ArmReactionKey(w, true)),
               ChoiceText(ArmReactionKey(w, true), m.DoWhenSecOn[i]),
               ChoiceText(ArmReactionKey(w, false), m.DoWhenSecOff[i])});
    }
    r.End();
}

void KeysSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(PageTitleOf(QStringLiteral("tsTouch")));
    bool any = false;
    // Keys that are not used are skipped, so k in the first column stays the key's slot number and
    // may jump.
    for (int k = 1; k <= kTouchKeyCount; ++k) {
        const TouchKeySettings& key = in.settings.touchKeys[std::size_t(k - 1)];
        if (!key.used())
            continue;
        // The table is begun only at the first used key, and any records that, so End is called
        // only after BeginTable; with no keys a paragraph stands in its place.
        if (!any) {
            QStringList headings{QStringLiteral("№")};
            for (KeyRowField f : {KeyRowField::Code, KeyRowField::Name, KeyRowField::TempEnable,
                                  KeyRowField::TemplateEnable})
                headings << CaptionOf(KeyRowKey(1, f));
            r.BeginTable(headings);
        }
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
        // Each template lists only its enabled rules, comma-joined; a template with none reads
        // "нет правил".
        for (const TemplateRuleSettings& rule : in.settings.templates[std::size_t(t - 1)])
            if (rule.cbTamplateRuleEnable)
                rules << rule.meTamplateRule;
        r.Pair(QStringLiteral("Шаблон %1").arg(t),
               rules.isEmpty() ? QStringLiteral("нет правил") : rules.join(QStringLiteral(", ")));
    }
    r.End();
}

void FobsSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(PageTitleOf(QStringLiteral("tsKeeloq")));
    bool any = false;
    // Fobs follow the same pattern as keys: a table begun at the first used one, or a paragraph
    // when none is used.
    for (int k = 1; k <= kFobCount; ++k) {
        const FobSettings& fob = in.settings.fobs[std::size_t(k - 1)];
        if (!fob.used())
            continue;
        if (!any)
            r.BeginTable(
                {QStringLiteral("№"), CaptionOf(FobNameKey(1)), CaptionOf(FobEnableKey(1))});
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
    // The empty first heading stands over the captions' column, which takes kCaptionColumnPercent
    // of the width.
    QStringList headings{QString()};
    for (int n = first; n <= last; ++n)
        headings << InputPageTitle(n);
    r.BeginTable(headings, kCaptionColumnPercent);
    // Cells go to RawRow as HTML, so the caption is escaped here and every value must return HTML
    // already.
    auto row = [&](const QString& caption, auto value) {
        QStringList cells{caption.toHtmlEscaped()};
        for (int n = first; n <= last; ++n)
            cells << value(n, in.settings.inputs[std::size_t(n - 1)]);
        r.RawRow(cells);
    };
    // A setting's row under its caption, the first input's standing for all.
    auto setting = [&](InputField field, auto get) {
        // Plain values go through Cell before RawRow, while the reaction rows below pass Lines'
        // escaped HTML to row directly.
        row(CaptionOf(InputKey(1, field)),
            [get](int n, const InputSettings& i) { return Cell(get(n, i)); });
    };
    setting(InputField::Enable, [](int, const InputSettings& i) { return YesNo(i.cbEnInp); });
    setting(InputField::Name, [](int, const InputSettings& i) { return i.eInpName; });
    setting(InputField::HighStateName,
            [](int, const InputSettings& i) { return i.eInpHighStateName; });
    setting(InputField::LowStateName,
            [](int, const InputSettings& i) { return i.eInpLowStateName; });
    setting(InputField::HighLevChoice, [](int n, const InputSettings& i) {
        return ChoiceText(InputKey(n, InputField::HighLevChoice), i.cbHighLevChoiceInp);
    });
    // A threshold reads as its raw value followed by ThresholdPercentText's wording in brackets.
    auto level = [](int value) {
        return QStringLiteral("%1 (%2)").arg(value).arg(ThresholdPercentText(value));
    };
    setting(InputField::HighBorder,
            [level](int, const InputSettings& i) { return level(i.tbHighBorderInp); });
    setting(InputField::LowBorder,
            [level](int, const InputSettings& i) { return level(i.tbLowBorderInp); });
    setting(InputField::TimeoutHighLev,
            [](int, const InputSettings& i) { return i.eInpTimeoutHighLev; });
    setting(InputField::RecTime, [](int, const InputSettings& i) { return i.eInpRecTime; });
    setting(InputField::MaxAlCount, [](int, const InputSettings& i) { return i.eInpMaxAlCount; });
    // Two reaction rows follow, for the input turning on and then off, each cell holding one line
    // per switch that reacts.
    for (bool active : {true, false}) {
        row(GroupOf(InputReactionKey(1, 0, active)), [active](int n, const InputSettings& i) {
            return Lines(Reactions(active ? i.DoWhenInpOn : i.DoWhenInpOff,
                                   [n, active](int m) { return InputReactionKey(n, m, active); }));
        });
    }
    r.End();
}

void InputsSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(QStringLiteral("Входы"), true);
    // Five inputs per table keeps the columns readable: with 12 inputs the tables hold 1–5, 6–10
    // and 11–12, the last clamped by std::min.
    constexpr int kPerTable = 5;
    for (int first = 1; first <= kInputCount; first += kPerTable) {
        InputTable(r, in, first, std::min(first + kPerTable - 1, kInputCount));
        // An empty paragraph after each table keeps consecutive tables from running into one
        // another.
        r.Paragraph(QString());
    }
}

void OutputsSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(QStringLiteral("Выходы"));
    QStringList headings{QString()};
    for (int m = 0; m < kSwitchCount; ++m)
        headings << SwitchCaption(m, QStringLiteral(" "));
    r.BeginTable(headings, kCaptionColumnPercent);
    // A row under the caption of the first output's setting, which the relays' share.
    auto row = [&](const QString& caption, auto value) {
        QStringList cells{caption};
        for (const OutputSettings& o : in.settings.outputs)
            cells << value(o);
        r.Row(cells);
    };
    auto caption = [](SwitchField field) { return CaptionOf(SwitchKey(0, field)); };
    row(caption(SwitchField::Enable), [](const OutputSettings& o) { return YesNo(o.cbEnOutp); });
    row(caption(SwitchField::Name), [](const OutputSettings& o) { return o.eOutpName; });
    row(caption(SwitchField::Invert), [](const OutputSettings& o) { return YesNo(o.cbOutpInv); });
    // This row names the mode that is chosen, Impulse or Level, by that radio button's own
    // caption.
    row(GroupOf(SwitchKey(0, SwitchField::Impulse)), [&](const OutputSettings& o) {
        return caption(o.rbOutImpulse ? SwitchField::Impulse : SwitchField::Level);
    });
    // The impulse length means nothing in level mode, so there it reads kNone.
    row(caption(SwitchField::ImpulseLen),
        [](const OutputSettings& o) { return o.rbOutImpulse ? o.eOutImpulseLen : kNone; });
    row(caption(SwitchField::SmsControl),
        [](const OutputSettings& o) { return YesNo(o.cbOutpEnSMSControl); });
    row(caption(SwitchField::DtmfControl),
        [](const OutputSettings& o) { return YesNo(o.cbOutpEnDTMFControl); });
    r.End();
}

void VoiceSection(ReportDocument& r, const SiteReportInput& in) {
    r.Heading(kVoicePageTitle, true);
    // Without a voice table the section is a single note, and no table is begun.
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
    // Empty groups from repeated spaces are dropped, but a short code is returned unchanged, with
    // its spacing as given.
    const QStringList groups = code.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (groups.size() <= kKeyCodeGroupsShown)
        return code;
    return QStringLiteral("… ") + groups.mid(groups.size() - kKeyCodeGroupsShown).join(u' ');
}

ReportDocument report::BuildReport(const SiteReportInput& in) {
    ReportDocument r;
    r.Title(kSiteReportTitle);
    r.BeginPairs();
    // A missing serial reads "не известен", so the line is never empty.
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
    // The note saying that secrets are hidden appears only when they are, and it quotes the mark
    // that stands in for them.
    if (!in.showSecrets)
        r.Paragraph(QStringLiteral("PIN код и пароли скрыты (%1), коды ключей сокращены.")
                        .arg(kHiddenSecret));

    // The sections appear in the document in this order, each opening with its heading.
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
