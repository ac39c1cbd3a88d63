#include "SiteReport.h"

#include "files/LocalFile.h"
#include "image/Encoding.h"
#include "image/SettingsFields.h"
#include "image/ValueRules.h"
#include "keys/KeyTable.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace kavel {

namespace {

// The report's font: fonts-dejavu-core is installed with the program and
// holds Cyrillic, so no fallback font is left to chance.
const QString kFontFamily = QStringLiteral("DejaVu Sans");
constexpr int kFontPoints = 9;
constexpr int kKeyCodeGroupsShown = 3;
// The captions' column of the inputs' and outputs' tables, in per cent.
constexpr int kCaptionColumnPercent = 28;

const QString kYes = QStringLiteral("Да");
const QString kNo = QStringLiteral("Нет");
const QString kNone = QStringLiteral("—");

QString YesNo(bool on) {
    return on ? kYes : kNo;
}

// A text as a cell shows it: escaped, a dash for an empty one.
QString Cell(const QString& text) {
    return text.isEmpty() ? kNone : text.toHtmlEscaped();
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

// Words of the report that differ from the pages' own captions: the pages
// keep the controller's texts as they are, the document handed to a
// customer reads them corrected. One table, one place.
const std::pair<const char*, const char*> kCorrections[] = {
    {"умравление", "управление"},
};

QString Corrected(QString text) {
    for (const auto& [wrong, right] : kCorrections)
        text.replace(QString::fromUtf8(wrong), QString::fromUtf8(right));
    return text;
}

// Where a page must start: before a heading (counted from the title on) or
// before a row of a table (counted in the order the tables are built; a
// table's heading row is not counted).
struct PageBreaks {
    std::set<int> beforeHeading;
    std::set<std::pair<int, int>> beforeRow; // table, row
};

// Builds the HTML: headings, caption/value tables and tables with headings.
// Everything put in through Row and Table is escaped here; markup given as
// a cell goes through Raw. The parts are kept, so that the HTML can be made
// again with page breaks where the layout needs them (see PageBreaks).
class HtmlReport {
public:
    void Title(const QString& text) { AddHeading(1, text, false); }
    // newPage: the section starts a page of its own (a long table that
    // reads best unbroken from its top).
    void Heading(const QString& text, bool newPage = false) { AddHeading(2, text, newPage); }
    void SubHeading(const QString& text) { AddHeading(3, text, false); }
    void Paragraph(const QString& text) {
        parts_.push_back(
            MakePart(Part::Paragraph, QStringLiteral("<p>%1</p>\n").arg(text.toHtmlEscaped())));
    }

    // A table of caption and value, one row each.
    void BeginPairs() { parts_.push_back(MakePart(Part::Table)); }
    void Pair(const QString& caption, const QString& value) {
        parts_.back().rows << QStringLiteral("<tr><td width=\"60%\">%1</td><td>%2</td></tr>\n")
                                  .arg(Cell(Corrected(caption)), Cell(value));
    }
    void End() {}

    // A table with a heading row; cells are markup already (see Lines).
    // captionWidth > 0: the first column takes that per cent of the width
    // (captions in the first column) and the value columns share the rest
    // evenly; left to itself the layout gives a column the width of its
    // heading, and a word like "Уровень" would break in two.
    void BeginTable(const QStringList& headings, int captionWidth = 0) {
        QString head = QStringLiteral("<tr>");
        const qsizetype values = headings.size() - 1;
        for (qsizetype i = 0; i < headings.size(); ++i) {
            QString width;
            if (captionWidth > 0 && values > 0)
                width = QStringLiteral(" width=\"%1%\"")
                            .arg(i == 0 ? captionWidth : (100 - captionWidth) / int(values));
            // An empty heading stays empty: it heads the captions.
            const QString text =
                headings[i].isEmpty() ? QStringLiteral("&nbsp;") : headings[i].toHtmlEscaped();
            head += QStringLiteral("<th%1>%2</th>").arg(width, text);
        }
        head += QStringLiteral("</tr>\n");
        parts_.push_back(MakePart(Part::Table, {}, head));
    }
    void RawRow(const QStringList& cells) {
        QString row = QStringLiteral("<tr>");
        for (const QString& c : cells)
            row += QStringLiteral("<td>%1</td>").arg(c.isEmpty() ? kNone : c);
        parts_.back().rows << row + QStringLiteral("</tr>\n");
    }
    void Row(const QStringList& cells) {
        QStringList escaped;
        for (const QString& c : cells)
            escaped << Cell(c);
        RawRow(escaped);
    }

    // The document's HTML with pages broken where breaks says. A table
    // broken before a row goes on on the next page under its heading row
    // again. tables gets, for each table of the document in its order, the
    // table it belongs to and the first of its rows.
    QString Html(const PageBreaks& breaks, std::vector<std::pair<int, int>>* tables) const {
        static const QString kBreak = QStringLiteral(" style=\"page-break-before: always\"");
        QString html;
        int heading = 0;
        int table = 0;
        for (const Part& part : parts_) {
            switch (part.kind) {
            case Part::Heading: {
                const bool newPage = part.newPage || breaks.beforeHeading.count(heading) > 0;
                html += QStringLiteral("<h%1%2>%3</h%1>\n")
                            .arg(part.level)
                            .arg(newPage ? kBreak : QString(), Cell(part.html));
                ++heading;
                break;
            }
            case Part::Paragraph:
                html += part.html;
                break;
            case Part::Table: {
                // The table's pieces: from its first row and from each row
                // a page is broken before.
                std::vector<int> starts{0};
                for (int row = 1; row < part.rows.size(); ++row)
                    if (breaks.beforeRow.count({table, row}) > 0)
                        starts.push_back(row);
                starts.push_back(int(part.rows.size()));
                for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
                    const int first = starts[i];
                    const bool ownPage = breaks.beforeRow.count({table, first}) > 0;
                    html += TableStart(ownPage ? kBreak : QString()) + part.head;
                    for (int r = first; r < starts[i + 1]; ++r)
                        html += part.rows[r];
                    html += QStringLiteral("</table>\n");
                    if (tables)
                        tables->push_back({table, first});
                }
                ++table;
                break;
            }
            }
        }
        return QStringLiteral("<html><head><style>"
                              "h1 { font-size: 15pt; }"
                              "h2 { font-size: 12pt; margin-top: 14px; }"
                              "h3 { font-size: 10pt; }"
                              "table { border-collapse: collapse; border-color: #808080; }"
                              "th { background-color: #e8e8e8; text-align: left; }"
                              "</style></head><body>\n") +
               html + QStringLiteral("</body></html>\n");
    }
    // Whether the table (in the order built) has a heading row.
    bool HasHead(int table) const {
        int t = 0;
        for (const Part& part : parts_)
            if (part.kind == Part::Table && t++ == table)
                return !part.head.isEmpty();
        return false;
    }

private:
    struct Part {
        enum Kind { Heading, Paragraph, Table } kind = Paragraph;
        QString html; // a heading's text, a paragraph's markup
        QStringList rows;
        QString head; // a table's heading row
        int level = 0;
        bool newPage = false;
    };
    static Part MakePart(Part::Kind kind, const QString& html = {}, const QString& head = {}) {
        Part part;
        part.kind = kind;
        part.html = html;
        part.head = head;
        return part;
    }
    void AddHeading(int level, const QString& text, bool newPage) {
        Part part = MakePart(Part::Heading, text);
        part.level = level;
        part.newPage = newPage;
        parts_.push_back(part);
    }
    static QString TableStart(const QString& style) {
        return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                              "width=\"100%\"%1>\n")
            .arg(style);
    }
    std::vector<Part> parts_;
};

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

void GsmSection(HtmlReport& r, const SiteReportInput& in) {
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

void ConnectionsSection(HtmlReport& r, const SiteReportInput& in) {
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

void ClockSection(HtmlReport& r, const SiteReportInput& in) {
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

void PowerSection(HtmlReport& r, const SiteReportInput& in) {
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

void ModesSection(HtmlReport& r, const SiteReportInput& in) {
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

void KeysSection(HtmlReport& r, const SiteReportInput& in) {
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

void FobsSection(HtmlReport& r, const SiteReportInput& in) {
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
void InputTable(HtmlReport& r, const SiteReportInput& in, int first, int last) {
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

void InputsSection(HtmlReport& r, const SiteReportInput& in) {
    r.Heading(QStringLiteral("Входы"), true);
    constexpr int kPerTable = 5;
    for (int first = 1; first <= kInputCount; first += kPerTable) {
        InputTable(r, in, first, std::min(first + kPerTable - 1, kInputCount));
        r.Paragraph(QString());
    }
}

void OutputsSection(HtmlReport& r, const SiteReportInput& in) {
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

void VoiceSection(HtmlReport& r, const SiteReportInput& in) {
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

namespace {

HtmlReport BuildReport(const SiteReportInput& in) {
    HtmlReport r;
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

// The report's pages: A4 with 2 cm margins, laid out at a fixed resolution
// whatever the screen, so the pages are the same on every printer.
constexpr int kLayoutDpi = 300;
constexpr double kMmPerInch = 25.4;
constexpr double kMarginMm = 20;
// Each pass moves one row or heading; a report never needs near this many.
constexpr int kPaginationPasses = 200;

QImage& LayoutDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = int(kLayoutDpi / kMmPerInch * 1000 + 0.5);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

// The vertical extent of a table's row in the document.
std::pair<qreal, qreal> RowExtent(const QTextDocument& doc, QTextTable* table, int row) {
    qreal top = std::numeric_limits<qreal>::max();
    qreal bottom = 0;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (!cell.isValid())
            continue;
        for (QTextBlock b = doc.findBlock(cell.firstPosition());
             b.isValid() && b.position() <= cell.lastPosition(); b = b.next()) {
            const QRectF rect = doc.documentLayout()->blockBoundingRect(b);
            top = std::min(top, rect.top());
            bottom = std::max(bottom, rect.bottom());
        }
    }
    return {top, bottom};
}

// The first place where the laid-out document breaks a page badly, as the
// break that mends it: a row split between two pages, a table going on
// without its heading row, a heading row left alone at the bottom of a
// page, or a heading without at least two rows of its table under it.
std::optional<PageBreaks> FirstBadBreak(const QTextDocument& doc, const HtmlReport& report,
                                        const std::vector<std::pair<int, int>>& tables) {
    const qreal pageHeight = doc.pageSize().height();
    auto page = [pageHeight](qreal y) { return int(y / pageHeight); };
    // Headings not yet followed by what they head: their number and top.
    std::vector<std::pair<int, qreal>> pending;
    int heading = 0;
    std::size_t tableIndex = 0;
    auto headingBreak = [&](qreal bottom) -> std::optional<PageBreaks> {
        for (const auto& [number, top] : pending) {
            if (page(top) != page(bottom - 1) && number > 0) {
                PageBreaks fix;
                fix.beforeHeading.insert(pending.front().first);
                return fix;
            }
        }
        return std::nullopt;
    };
    QTextFrame* root = doc.rootFrame();
    for (QTextFrame::iterator it = root->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            auto* table = qobject_cast<QTextTable*>(frame);
            if (!table || tableIndex >= tables.size())
                continue;
            const auto [number, firstRow] = tables[tableIndex++];
            const int head = report.HasHead(number) ? 1 : 0;
            const int rows = table->rows();
            // Under a heading: the heading row and two rows at least.
            const int kept = std::min(rows, head + 2);
            if (kept > 0) {
                if (auto fix = headingBreak(RowExtent(doc, table, kept - 1).second))
                    return fix;
            }
            pending.clear();
            for (int r = 0; r < rows; ++r) {
                const auto [top, bottom] = RowExtent(doc, table, r);
                const bool split = page(top) != page(bottom - 1);
                const bool moved = r > 0 && page(top) != page(RowExtent(doc, table, r - 1).first);
                if (!split && !moved)
                    continue;
                // A heading row never stands alone: the table starts on the
                // next page with it.
                const int row = std::max(r - head, 0) + firstRow;
                PageBreaks fix;
                fix.beforeRow.insert({number, r < head + 1 ? firstRow : row});
                return fix;
            }
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const QRectF rect = doc.documentLayout()->blockBoundingRect(block);
        if (block.blockFormat().headingLevel() > 0) {
            pending.push_back({heading++, rect.top()});
        } else if (!block.text().trimmed().isEmpty()) {
            if (auto fix = headingBreak(rect.bottom()))
                return fix;
            pending.clear();
        }
    }
    return std::nullopt;
}

} // namespace

QString SiteReportHtml(const SiteReportInput& in) {
    return BuildReport(in).Html({}, nullptr);
}

void FillSiteReport(QTextDocument& doc, const SiteReportInput& in) {
    QFont font(kFontFamily);
    font.setPointSize(kFontPoints);
    doc.setDefaultFont(font);
    doc.documentLayout()->setPaintDevice(&LayoutDevice());
    // The page holds the text alone: the margins are left around it when
    // it is printed (lengths in the document scale with the device, the
    // page size does not).
    const QSizeF mm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    const qreal dotsPerMm = kLayoutDpi / kMmPerInch;
    doc.setPageSize(QSizeF((mm.width() - 2 * kMarginMm) * dotsPerMm,
                           (mm.height() - 2 * kMarginMm) * dotsPerMm));
    doc.setDocumentMargin(0);
    const HtmlReport report = BuildReport(in);
    PageBreaks breaks;
    for (int pass = 0; pass < kPaginationPasses; ++pass) {
        std::vector<std::pair<int, int>> tables;
        doc.setHtml(report.Html(breaks, &tables));
        const auto fix = FirstBadBreak(doc, report, tables);
        if (!fix)
            break;
        // A break already made that did not mend it (a row taller than a
        // page) is left as the layout has it.
        const std::size_t before = breaks.beforeHeading.size() + breaks.beforeRow.size();
        breaks.beforeHeading.insert(fix->beforeHeading.begin(), fix->beforeHeading.end());
        breaks.beforeRow.insert(fix->beforeRow.begin(), fix->beforeRow.end());
        if (breaks.beforeHeading.size() + breaks.beforeRow.size() == before)
            break;
    }
    doc.setMetaInformation(QTextDocument::DocumentTitle, kSiteReportTitle);
}

void PrintSiteReport(const SiteReportInput& in, QPagedPaintDevice* device) {
    QTextDocument doc;
    FillSiteReport(doc, in);
    QPainter painter(device);
    if (!painter.isActive())
        return;
    // The pages as laid out, within their margins, scaled to the device's
    // page; the page's number at its foot, in the bottom margin.
    const QSizeF page = doc.pageSize();
    const qreal margin = kMarginMm * kLayoutDpi / kMmPerInch;
    const QSizeF sheet(page.width() + 2 * margin, page.height() + 2 * margin);
    const qreal scale =
        std::min(device->width() / sheet.width(), device->height() / sheet.height());
    const int pages = doc.pageCount();
    // In the layout's pixels: the painter scales them to the device.
    QFont numberFont = doc.defaultFont();
    numberFont.setPixelSize(qRound(kFontPoints * kLayoutDpi / 72.0));
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            device->newPage();
        painter.save();
        painter.scale(scale, scale);
        painter.translate(margin, margin - i * page.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, i * page.height(), page.width(), page.height());
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.setClipRect(context.clip);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.save();
        painter.scale(scale, scale);
        painter.setFont(numberFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(margin, sheet.height() - margin, page.width(), margin / 2),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1 / %2").arg(i + 1).arg(pages));
        painter.restore();
    }
}

std::optional<QString> SaveSiteReportPdf(const QString& path, const SiteReportInput& in) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The text keeps the 2 cm margins QTextDocument::print gives a page.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setTitle(kSiteReportTitle);
        writer.setCreator(QStringLiteral("Kavel"));
        PrintSiteReport(in, &writer);
    }
    if (buffer.data().isEmpty())
        return QStringLiteral("Не удалось сохранить файл %1: отчёт не сформирован")
            .arg(QuoteInput(path));
    return SaveFileWhole(path, buffer.data());
}

} // namespace kavel
