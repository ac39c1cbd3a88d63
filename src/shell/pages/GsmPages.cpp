/*
 * Builds the GSM pages: the general page with security codes and balance control, and the page for
 * connection n. Widgets are created by setting key through the page-kit helpers. ConnectionPage
 * builds its call and SMS source boxes with the local SourceGroup. The two boxes differ only in
 * the family of input keys and the extra events they list.
 */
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
    : PageBase(QStringLiteral("tsGSMCommon"), PageTitleOf(QStringLiteral("tsGSMCommon")), parent) {
    auto* security = MakeGroup(QStringLiteral("Параметры безопасности"));
    auto* form = MakeForm(security);
    // The three codes get name-width edits in one form, and AddRow captions each row.
    for (const char* name : {"ePIN", "eSMSPass", "eDTMFPass"})
        AddRow(form, MakeEdit(QString::fromLatin1(name), NameEditWidth()));
    Body()->addWidget(security);

    auto* control = MakeGroup(QString());
    auto* box = new QVBoxLayout(control);
    box->addWidget(MakeCheck(QStringLiteral("cbDTMFListOnly")));
    box->addWidget(MakeCheck(QStringLiteral("cbSMSListOnly")));
    auto* balance = new QHBoxLayout;
    // The amount completes the check box's caption, so it sits right after it.
    balance->addWidget(MakeCheck(QStringLiteral("cbGSMLowBalance")));
    balance->addWidget(MakeEdit(QStringLiteral("eGSMLowBalance"), NumberEditWidth()));
    balance->addStretch(1);
    box->addLayout(balance);
    // The balance request code gets its own form inside the box, so its caption lines up as a form
    // row under the check boxes.
    auto* code = MakeForm();
    AddRow(code, MakeEdit(QStringLiteral("eBalansCode"), NameEditWidth()));
    box->addLayout(code);
    Body()->addWidget(control);
}

namespace {

// The sources of one group ("Дозвон" or "SMS"): its switch, inputs 1-10 in
// two rows of five, then the other events.
QGroupBox* SourceGroup(int n, bool sms, LinkField enable, std::initializer_list<LinkField> others) {
    // The box takes its title from the group of the switch's key.
    const QString enableKey = LinkKey(n, enable);
    auto* group = MakeGroup(GroupOf(enableKey));
    auto* box = new QVBoxLayout(group);
    box->addWidget(MakeCheck(enableKey));
    box->addWidget(
        MakeLabel(QStringLiteral("Передавать сообщения от следующих источников:"), true));
    box->addWidget(MakeLabel(QStringLiteral("Входы:")));
    auto* inputs = new QGridLayout;
    inputs->setHorizontalSpacing(12);
    // Inputs fill two rows of five: input in goes to row (in-1)/5 and column (in-1)%5, so input 7
    // lands on row 1, column 1. Column 5 stretches to keep them on the left.
    for (int in = 1; in <= kInputCount; ++in)
        inputs->addWidget(MakeCheck(LinkInputKey(n, in, sms)), (in - 1) / 5, (in - 1) % 5);
    inputs->setColumnStretch(5, 1);
    box->addLayout(inputs);
    // The extra events follow the inputs in the order the caller gives.
    for (LinkField other : others)
        box->addWidget(MakeCheck(LinkKey(n, other)));
    box->addStretch(1);
    return group;
}

} // namespace

ConnectionPage::ConnectionPage(int n, QWidget* parent)
    : PageBase(LinkPageName(n), LinkPageTitle(n), parent) {
    Body()->addWidget(MakeCheck(LinkKey(n, LinkField::Enable)));
    auto* number = MakeForm();
    auto* tel = MakeEdit(LinkKey(n, LinkField::TelNum));
    // The number edit is fixed to the width of "+" and fifteen digits plus 16 pixels, with its
    // minimum and maximum equal.
    tel->setMinimumWidth(
        QFontMetrics(tel->font()).horizontalAdvance(QStringLiteral("+000000000000000")) + 16);
    tel->setMaximumWidth(tel->minimumWidth());
    AddRow(number, tel);
    Body()->addLayout(number);

    auto* groups = new QHBoxLayout;
    // Calls list two extra events and SMS four; the bool argument picks the SMS family of input
    // keys for the second box.
    groups->addWidget(SourceGroup(n, false, LinkField::CallEnable,
                                  {LinkField::CallSecOn, LinkField::CallPowerFail}));
    groups->addWidget(SourceGroup(n, true, LinkField::SmsEnable,
                                  {LinkField::SmsSecOn, LinkField::SmsPowerFail,
                                   LinkField::SmsTestMess, LinkField::SmsBalansMess}));
    Body()->addLayout(groups);
}

} // namespace kavel
