// The site report: what it says about a configuration, in the document and
// in the PDF a reader gets out of it, and what it keeps hidden.
#include "report/PdfText.h"

#include "keys/KeyTable.h"
#include "project/Project.h"
#include "report/SiteReport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

namespace kavel {
namespace {

using test::PdfFonts;
using test::PdfText;

const QString kPin = QStringLiteral("4826");
const QString kSmsPass = QStringLiteral("smsPw77");
const QString kDtmfPass = QStringLiteral("dtmf913");
const QString kKeyCode = QStringLiteral("7B 00 00 0E 2F 4A 3C 01");

// The default configuration with one of each kind of setting changed to a
// value found nowhere else in the report.
SiteReportInput Fixture() {
    SiteReportInput in;
    ConfigImage image{};
    VoiceTableBlock voice{};
    NewProject(image, voice, in.settings);
    DeviceSettings& s = in.settings;
    s.gsm.ePIN = kPin;
    s.gsm.eSMSPass = kSmsPass;
    s.gsm.eDTMFPass = kDtmfPass;
    s.gsm.eBalansCode = QStringLiteral("*102#");

    ConnectionSettings& c = s.connections[2];
    c.cbLinkEn = true;
    c.eTelNumLink = QStringLiteral("+79001234567");
    c.cbCallEnLink = true;
    c.cbCallEnInp[1] = true;
    c.cbCallEnInp[6] = true;
    c.cbCallEnSecON = true;
    c.cbSMSEnLink = true;
    c.cbSMSEnInp[9] = true;
    c.cbSMSEnBalansMess = true;

    s.testPoints[1].meCtrlTime = QStringLiteral("09:45");
    s.testPoints[1].cbAlertTypePoint = 3;

    InputSettings& i = s.inputs[3];
    i.cbEnInp = true;
    i.eInpName = QStringLiteral("Окно");
    i.eInpHighStateName = QStringLiteral("Открыто");
    i.eInpLowStateName = QStringLiteral("Закрыто");
    i.cbHighLevChoiceInp = 2;
    i.tbHighBorderInp = 3000;
    i.tbLowBorderInp = 1000;
    i.eInpTimeoutHighLev = QStringLiteral("15");
    i.eInpRecTime = QStringLiteral("17");
    i.eInpMaxAlCount = QStringLiteral("3");
    i.DoWhenInpOn[4] = 1;  // relay 1
    i.DoWhenInpOff[1] = 2; // output 2

    s.modes.DoWhenSecOn[5] = 1; // relay 2

    OutputSettings& o = s.outputs[1];
    o.cbEnOutp = true;
    o.eOutpName = QStringLiteral("Сирена");
    o.rbOutImpulse = true;
    o.eOutImpulseLen = QStringLiteral("42");

    TouchKeySettings& key = s.touchKeys[1];
    key.code = kKeyCode;
    key.name = QStringLiteral("Иванов");
    key.ResetForNewKey();
    key.cbTouchTemplateEnable = true;
    key.eTouchTamplateNum = QStringLiteral("4");
    s.templates[3][1] = {true, QStringLiteral("08:00-18:30")};

    s.fobs[2] = {QStringLiteral("Петров"), true};

    NameToEntry(voice, 5, QStringLiteral("ARMED_X.WAV"));
    in.voice = voice;
    in.serial = QStringLiteral("4660");
    in.date = QDate(2025, 5, 14);
    return in;
}

QString DocumentText(const SiteReportInput& in) {
    QTextDocument doc;
    FillSiteReport(doc, in);
    return doc.toPlainText().simplified();
}

// What the report must show whether or not secrets are: the pages' captions
// and the fixture's values, list entries as their texts.
const char* const kAlwaysShown[] = {
    "Отчёт о настройке контроллера",
    "Серийный номер 4660",
    "14.05.2025",
    "Параметры GSM соединения",
    "Установка PIN кода",
    "Пароль доступа для SMS управления",
    "*102#",
    "Телефонные номера",
    "+79001234567",
    "Входы: 2, 7; Охрана",
    "Входы: 10; Баланс",
    "Точка2 09:45 По нечетным числам",
    "Режимы работы",
    "Реле2 Включить",
    "Параметры Touch ключа",
    "Иванов",
    "Шаблон 4",
    "08:00-18:30",
    "Параметры KEELOQ",
    "Петров",
    "Разрешен",
    "Входы",
    "Окно",
    "Открыто",
    "Закрыто",
    "Высокий",
    "3000 (73 %)",
    "1000 (24 %)",
    "Реле1: Включить",
    "Выход2: Выключить",
    "Сирена",
    "Импульс",
    "42",
    "Голосовые сообщения",
    "ARMED_X.WAV",
    "PASS_ENT.WAV",
};

const QString kSecrets[] = {kPin, kSmsPass, kDtmfPass, kKeyCode};

TEST(SiteReport, DocumentShowsEveryPageAndHidesSecretsUnlessAsked) {
    SiteReportInput in = Fixture();
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "secrets shown" : "secrets hidden");
        in.showSecrets = show;
        const QString text = DocumentText(in);
        for (const char* expected : kAlwaysShown)
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
        EXPECT_TRUE(text.contains(VoiceEventText(5))) << VoiceEventText(5).toStdString();
        for (const QString& secret : kSecrets)
            EXPECT_EQ(text.contains(secret), show) << secret.toStdString();
        EXPECT_EQ(text.contains(kHiddenSecret), !show);
        EXPECT_TRUE(text.contains(QStringLiteral("4A 3C 01")));
    }
}

// The PDF is what the installer hands over: its text, read back by a PDF
// reader, holds the Cyrillic captions and values, and the secrets only when
// asked; the font is the DejaVu the program installs, embedded.
TEST(SiteReport, PdfTextHoldsTheReportAndNoSecretUnlessAsked) {
    QTemporaryDir dir;
    SiteReportInput in = Fixture();
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "secrets shown" : "secrets hidden");
        in.showSecrets = show;
        const QString path =
            dir.filePath(show ? QStringLiteral("open.pdf") : QStringLiteral("r.pdf"));
        ASSERT_EQ(SaveSiteReportPdf(path, in), std::nullopt);
        const QString text = PdfText(path);
        for (const char* expected : kAlwaysShown)
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
        for (const QString& secret : kSecrets)
            EXPECT_EQ(text.contains(secret), show) << secret.toStdString();
        EXPECT_EQ(text.contains(kHiddenSecret), !show);
        const QString fonts = PdfFonts(path);
        EXPECT_TRUE(fonts.contains(QStringLiteral("DejaVuSans"))) << fonts.toStdString();
    }
}

// The pages of a PDF as pdftotext -layout lays them out, each as its
// non-empty lines (blanks on the right dropped), the page number at the foot
// left out.
QList<QStringList> PdfPages(const QString& path) {
    const QString text = test::RunPoppler(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                           QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    static const QRegularExpression number(QStringLiteral("^\\d+ ?/ ?\\d+$"));
    QList<QStringList> pages;
    for (const QString& page : text.split(QLatin1Char('\f'))) {
        QStringList lines;
        for (QString line : page.split(QLatin1Char('\n'))) {
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
            if (!line.isEmpty())
                lines << line;
        }
        if (!lines.isEmpty() && number.match(lines.last().trimmed()).hasMatch())
            lines.removeLast();
        if (!lines.isEmpty())
            pages << lines;
    }
    return pages;
}

const char* const kHeadings[] = {
    "Отчёт о настройке контроллера",
    "Параметры GSM соединения",
    "Телефонные номера",
    "Часы и тестовые сообщения",
    "Контрольные точки выдачи тестовых SMS",
    "Питание, индикация",
    "Режимы работы",
    "Параметры Touch ключа",
    "Шаблоны времени валидности ключа на протяжении суток",
    "Параметры KEELOQ",
    "Входы",
    "Выходы",
    "Голосовые сообщения",
};

// How the heading rows of the report's tables begin, as -layout shows them.
const char* const kHeaderStarts[] = {
    "№ Телефонный номер", "№ Код ключа",   "№ Имя пользователя",   "№ Событие",
    "Вход 1 Вход 2",      "Вход 6 Вход 7", "При переходе в режим", "Выход1 Выход2",
};

bool IsHeaderRow(const QString& line) {
    const QString simple = line.simplified();
    return std::any_of(std::begin(kHeaderStarts), std::end(kHeaderStarts),
                       [&](const char* h) { return simple.startsWith(QString::fromUtf8(h)); });
}

// Rows are never split between pages, and no page ends with a heading or a
// table's heading row. Keys and fobs with long names, in numbers that move
// the breaks of every later page, make the breaks fall on many rows.
TEST(SiteReport, PagesBreakBetweenWholeRowsAndKeepHeadingsWithTheirRows) {
    QTemporaryDir dir;
    for (const int rows : {0, 2, 4, 6, 8, 10, 13, 17}) {
        SCOPED_TRACE(rows);
        SiteReportInput in = Fixture();
        QStringList names;
        for (int k = 0; k < std::min(rows, kTouchKeyCount); ++k) {
            TouchKeySettings& key = in.settings.touchKeys[std::size_t(k)];
            key.code = QStringLiteral("01 02 03 04 05 06 07 %1").arg(k + 16, 2, 16);
            key.name =
                QStringLiteral("Начало%1 охранник дальнего склада в ночную смену Конец%1").arg(k);
            names << QString::number(k);
        }
        for (int f = 0; f < std::min(rows - kTouchKeyCount, kFobCount); ++f)
            in.settings.fobs[std::size_t(f)] = {QStringLiteral("Брелок номер %1").arg(f), true};
        const QString path = dir.filePath(QStringLiteral("rows%1.pdf").arg(rows));
        ASSERT_EQ(SaveSiteReportPdf(path, in), std::nullopt);
        const QList<QStringList> pages = PdfPages(path);
        ASSERT_GT(pages.size(), 2);
        for (int p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p + 1);
            const QString last = pages[p].last().simplified();
            for (const char* heading : kHeadings)
                EXPECT_NE(last, QString::fromUtf8(heading)) << "a heading ends the page";
            EXPECT_FALSE(IsHeaderRow(last))
                << "a heading row ends the page: " << last.toStdString();
            // A page starts with a heading, a row's first line or a table's
            // heading row again; never with the rest of a row (a caption's
            // second line, a wrapped value standing on its own).
            const QString first = pages[p].first();
            const bool indented = first.startsWith(QLatin1Char(' '));
            EXPECT_FALSE(first.trimmed().front().isLower())
                << "a row goes on from the page before: " << first.toStdString();
            EXPECT_TRUE(!indented || IsHeaderRow(first))
                << "a row goes on from the page before: " << first.toStdString();
        }
        // A long name wraps in its cell: both its ends on one page.
        for (const QString& k : names) {
            QList<int> firstOn;
            QList<int> lastOn;
            for (int p = 0; p < pages.size(); ++p) {
                const QString page = pages[p].join(QLatin1Char('\n'));
                if (page.contains(QStringLiteral("Начало") + k + QLatin1Char(' ')))
                    firstOn << p;
                if (page.contains(QStringLiteral("Конец") + k) &&
                    !page.contains(QStringLiteral("Конец") + k + QLatin1Char('0')))
                    lastOn << p;
            }
            EXPECT_EQ(firstOn.size(), 1) << k.toStdString();
            EXPECT_EQ(firstOn, lastOn) << "a row split between pages: key " << k.toStdString();
        }
    }
}

// The firmware version is never told by the controller: no line says it is
// not known. A report with a version names it.
TEST(SiteReport, AnUnknownFirmwareVersionIsLeftOut) {
    SiteReportInput in = Fixture();
    EXPECT_FALSE(DocumentText(in).contains(QStringLiteral("Версия ПО контроллера")));
    in.firmware = QStringLiteral("2.14");
    EXPECT_TRUE(DocumentText(in).contains(QStringLiteral("Версия ПО контроллера 2.14")));
}

TEST(SiteReport, EmptySecretsSayNotSetAndNothingHidden) {
    SiteReportInput in = Fixture();
    in.settings.gsm.ePIN.clear();
    in.settings.gsm.eSMSPass.clear();
    in.settings.gsm.eDTMFPass.clear();
    const QString text = DocumentText(in);
    EXPECT_TRUE(text.contains(QStringLiteral("Установка PIN кода не задан")));
    EXPECT_TRUE(text.contains(QStringLiteral("Пароль доступа для SMS управления не задан")));
    EXPECT_TRUE(text.contains(QStringLiteral("Пароль доступа для DTMF управления не задан")));
}

TEST(SiteReport, WhatIsNotKnownIsSaidSo) {
    SiteReportInput in = Fixture();
    in.serial.clear();
    in.voice.reset();
    for (TouchKeySettings& key : in.settings.touchKeys)
        key.code.clear();
    for (FobSettings& fob : in.settings.fobs)
        fob.name.clear();
    const QString text = DocumentText(in);
    EXPECT_TRUE(text.contains(QStringLiteral("Серийный номер не известен")));
    EXPECT_TRUE(text.contains(QStringLiteral("Таблица голосовых сообщений не известна")));
    EXPECT_FALSE(text.contains(QStringLiteral("PASS_ENT.WAV")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ключей нет.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Брелоков нет.")));
    EXPECT_FALSE(text.contains(QStringLiteral("Иванов")));
}

// Names are the installer's text, never markup: a name that looks like a tag
// shows as typed and does not swallow what follows it.
TEST(SiteReport, NamesAreShownAsTyped) {
    SiteReportInput in = Fixture();
    in.settings.inputs[0].eInpName = QStringLiteral("<b>Дверь");
    in.settings.fobs[0] = {QStringLiteral("A&B <i>"), true};
    const QString text = DocumentText(in);
    EXPECT_TRUE(text.contains(QStringLiteral("<b>Дверь")));
    EXPECT_TRUE(text.contains(QStringLiteral("A&B <i>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Петров")));
}

TEST(SiteReport, HiddenKeyCodeKeepsTheLastGroups) {
    const struct {
        const char* code;
        const char* shown;
    } cases[] = {
        {"7B 00 00 0E 2F 4A 3C 01", "… 4A 3C 01"},
        {"FF FF FF FF FF FF FF FF", "… FF FF FF"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HiddenKeyCode(QString::fromUtf8(c.code)), QString::fromUtf8(c.shown)) << c.code;
}

TEST(SiteReport, SaveFailureNamesTheFileAndLeavesNone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/report.pdf"));
    const auto error = SaveSiteReportPdf(path, Fixture());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(path)) << error->toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace kavel
