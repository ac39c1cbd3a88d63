#include "GsmPages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kavel {

GsmGeneralPage::GsmGeneralPage(QWidget* parent)
    : PageBase(QStringLiteral("tsGSMCommon"), QStringLiteral("Параметры GSM соединения"), parent) {
    auto* security = MakeGroup(QStringLiteral("Параметры безопасности"));
    auto* form = MakeForm(security);
    form->addRow(QStringLiteral("Установка PIN кода"),
                 MakeEdit(QStringLiteral("ePIN"), NameEditWidth()));
    form->addRow(QStringLiteral("Пароль доступа для SMS управления"),
                 MakeEdit(QStringLiteral("eSMSPass"), NameEditWidth()));
    form->addRow(QStringLiteral("Пароль доступа для DTMF управления"),
                 MakeEdit(QStringLiteral("eDTMFPass"), NameEditWidth()));
    Body()->addWidget(security);

    auto* control = MakeGroup(QString());
    auto* box = new QVBoxLayout(control);
    box->addWidget(MakeCheck(QStringLiteral("cbDTMFListOnly"),
                             QStringLiteral("DTMF умравление только с телефонов из списка")));
    box->addWidget(MakeCheck(QStringLiteral("cbSMSListOnly"),
                             QStringLiteral("SMS умравление только с телефонов из списка")));
    auto* balance = new QHBoxLayout;
    // The amount completes the check box's caption, so it sits right after it.
    balance->addWidget(
        MakeCheck(QStringLiteral("cbGSMLowBalance"),
                  QStringLiteral("Формировать сообщение, если на счету меньше чем ")));
    balance->addWidget(MakeEdit(QStringLiteral("eGSMLowBalance"), NumberEditWidth()));
    balance->addStretch(1);
    box->addLayout(balance);
    auto* code = MakeForm();
    code->addRow(QStringLiteral("Код проверки баланса"),
                 MakeEdit(QStringLiteral("eBalansCode"), NameEditWidth()));
    box->addLayout(code);
    Body()->addWidget(control);
}

namespace {

// The sources of one group: inputs 1-10 in two rows of five, then the other events.
QGroupBox* SourceGroup(const QString& title, const QString& kind, int n, const QStringList& others,
                       const QStringList& otherCaptions) {
    auto* group = MakeGroup(title);
    auto* box = new QVBoxLayout(group);
    box->addWidget(
        MakeCheck(QStringLiteral("cb%1EnLink%2").arg(kind).arg(n), QStringLiteral("Разрешено")));
    box->addWidget(
        MakeLabel(QStringLiteral("Передавать сообщения от следующих источников:"), true));
    box->addWidget(MakeLabel(QStringLiteral("Входы:")));
    auto* inputs = new QGridLayout;
    inputs->setHorizontalSpacing(12);
    for (int in = 1; in <= 10; ++in) {
        inputs->addWidget(MakeCheck(QStringLiteral("cb%1EnInp%2Link%3").arg(kind).arg(in).arg(n),
                                    QString::number(in)),
                          (in - 1) / 5, (in - 1) % 5);
    }
    inputs->setColumnStretch(5, 1);
    box->addLayout(inputs);
    for (int i = 0; i < others.size(); ++i) {
        box->addWidget(MakeCheck(QStringLiteral("cb%1En%2Link%3").arg(kind, others[i]).arg(n),
                                 otherCaptions[i]));
    }
    box->addStretch(1);
    return group;
}

} // namespace

ConnectionPage::ConnectionPage(int n, QWidget* parent)
    : PageBase(QStringLiteral("tsLink%1").arg(n), QStringLiteral("Соединение %1").arg(n), parent) {
    Body()->addWidget(MakeCheck(QStringLiteral("cbLink%1En").arg(n), QStringLiteral("Разрешено")));
    auto* number = MakeForm();
    auto* tel = MakeEdit(QStringLiteral("eTelNumLink%1").arg(n));
    tel->setMinimumWidth(
        QFontMetrics(tel->font()).horizontalAdvance(QStringLiteral("+000000000000000")) + 16);
    tel->setMaximumWidth(tel->minimumWidth());
    number->addRow(QStringLiteral("Телефонный номер"), tel);
    Body()->addLayout(number);

    auto* groups = new QHBoxLayout;
    groups->addWidget(SourceGroup(QStringLiteral("Дозвон"), QStringLiteral("Call"), n,
                                  {QStringLiteral("SecON"), QStringLiteral("PowerFail")},
                                  {QStringLiteral("Охрана"), QStringLiteral("Сбой питания")}));
    groups->addWidget(
        SourceGroup(QStringLiteral("SMS"), QStringLiteral("SMS"), n,
                    {QStringLiteral("SecON"), QStringLiteral("PowerFail"),
                     QStringLiteral("TestMess"), QStringLiteral("BalansMess")},
                    {QStringLiteral("Охрана"), QStringLiteral("Сбой питания"),
                     QStringLiteral("Тестовое сообщение"), QStringLiteral("Баланс")}));
    Body()->addLayout(groups);
}

} // namespace kavel
