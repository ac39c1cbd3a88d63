/*
 * Builds three settings pages on the PageBase frame: the clock page with its test-message points,
 * the power page with a live status panel, and the modes page. Each constructor creates its
 * widgets through the page-kit helpers under setting names and lays them out in the Body and Side
 * columns. The clock page keeps its four clock edits as public members, and the power page keeps
 * its live labels and signal gauge as private members. ShowDeviceClock, ShowSupplyAndGsm and
 * ClearSupplyAndGsm write only those members. The buttons here get object names but no
 * connections.
 */
#include "GeneralPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavel {

ClockPage::ClockPage(QWidget* parent)
    : PageBase(QStringLiteral("tsClock"), PageTitleOf(QStringLiteral("tsClock")), parent) {
    auto* group = MakeGroup(QStringLiteral("Контрольные точки выдачи тестовых SMS"));
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(12);
    // Wide enough for "00:00" plus 20 pixels of frame and padding, measured with a default line
    // edit's font so it matches the edits' own font.
    const int timeWidth =
        QFontMetrics(QLineEdit().font()).horizontalAdvance(QStringLiteral("00:00")) + 20;
    // Point k takes grid row k-1, with its caption in column 0, the time in column 1 and the alert
    // combo in column 2; e.g. point 3 sits on row 2.
    for (int k = 1; k <= kTestPointCount; ++k) {
        // The point's row is named by the group its two settings share ("Точка1").
        grid->addWidget(MakeLabel(GroupOf(PointTimeKey(k))), k - 1, 0);
        grid->addWidget(MakeEdit(PointTimeKey(k), timeWidth), k - 1, 1);
        grid->addWidget(MakeCombo(PointAlertKey(k)), k - 1, 2);
    }
    // The empty column 3 takes the spare width, so the three used columns keep their natural sizes
    // on the left.
    grid->setColumnStretch(3, 1);

    // The controller's clock above the points it runs them by.
    auto* clock = MakeGroup(QStringLiteral("Часы"));
    auto* form = new QGridLayout(clock);
    form->setHorizontalSpacing(12);
    const int clockWidth =
        QFontMetrics(QLineEdit().font()).horizontalAdvance(QStringLiteral("00:00:00")) + 20;
    // Both helpers capture clockWidth by reference, so they are only used inside this constructor.
    // readOnly makes a display field; typed makes an editable one with an input mask.
    auto readOnly = [&](const char* name, const char* text) {
        QLineEdit* e = MakeEdit(QString::fromLatin1(name), clockWidth);
        e->setReadOnly(true);
        e->setText(QString::fromLatin1(text));
        return e;
    };
    auto typed = [&](const char* name, const char* mask, const char* text) {
        QLineEdit* e = MakeEdit(QString::fromLatin1(name), clockWidth);
        e->setInputMask(QString::fromLatin1(mask));
        e->setText(QString::fromLatin1(text));
        return e;
    };
    meDevTime = readOnly("meDevTime", "00:00:00");
    meDevDate = readOnly("meDevDate", "00.00.00");
    // In a Qt mask, 0 is a required digit and 9 an optional one, and ";_" shows unfilled places as
    // underscores; "09:99" thus needs at least the first hour digit.
    mePCTime = typed("mePCTime", "09:99;_", "00:00");
    mePCDate = typed("mePCDate", "99.99.99;_", "12.01.10");
    // The clock's buttons start the window's device operations, by their names.
    auto* bSetDevTime = new QPushButton(QStringLiteral("Установить"));
    bSetDevTime->setObjectName(QStringLiteral("bSetDevTime"));
    auto* bSetDevDate = new QPushButton(QStringLiteral("Установить"));
    bSetDevDate->setObjectName(QStringLiteral("bSetDevDate"));
    auto* bSyncTime = new QPushButton(QStringLiteral("Синхронизировать с часами компьютера"));
    bSyncTime->setObjectName(QStringLiteral("bSyncTime"));
    // Reads the controller's clock now, when the status poll is not showing it.
    auto* readClock = new QPushButton(QStringLiteral("Обновить"));
    readClock->setObjectName(QStringLiteral("bReadClock"));
    form->addWidget(MakeLabel(QStringLiteral("Часы контроллера")), 0, 0);
    form->addWidget(meDevTime, 0, 1);
    form->addWidget(mePCTime, 0, 2);
    form->addWidget(bSetDevTime, 0, 3);
    form->addWidget(MakeLabel(QStringLiteral("Дата контроллера")), 1, 0);
    form->addWidget(meDevDate, 1, 1);
    form->addWidget(mePCDate, 1, 2);
    form->addWidget(bSetDevDate, 1, 3);
    form->addWidget(readClock, 2, 1);
    // The sync button spans columns 2 and 3 beside the refresh button, left-aligned so it does not
    // stretch over the set-button column.
    form->addWidget(bSyncTime, 2, 2, 1, 2, Qt::AlignLeft);
    form->setColumnStretch(4, 1);
    // The clock group goes to the main column and the test points to the side column.
    Body()->addWidget(clock);
    Side()->addWidget(group);
}

// Writes the strings as received, without parsing or checking them, so the reply's own format
// appears in the read-only fields.
void ClockPage::ShowDeviceClock(const QString& time, const QString& date) {
    meDevTime->setText(time);
    meDevDate->setText(date);
}

PowerPage::PowerPage(QWidget* parent)
    : PageBase(QStringLiteral("tsPower"), PageTitleOf(QStringLiteral("tsPower")), parent) {
    // Each group box holds the check boxes of one group of the catalogue.
    for (const QStringList& names : {QStringList{QStringLiteral("cbCreatePowerFailMess"),
                                                 QStringLiteral("cbCreatePowerRecMess")},
                                     QStringList{QStringLiteral("cbCreateBattLowMess")}}) {
        // The box is titled after the group of its first name, so every name in one list is
        // expected to share that group. The first box gets two check boxes, the second one.
        auto* group = MakeGroup(GroupOf(names.first()));
        auto* box = new QVBoxLayout(group);
        for (const QString& name : names)
            box->addWidget(MakeCheck(name));
        Body()->addWidget(group);
    }

    // What the status poll reports, empty until the first reply.
    auto* live = MakeGroup(QStringLiteral("Текущее состояние"));
    auto* grid = new QGridLayout(live);
    grid->setHorizontalSpacing(12);
    // The live labels start with empty text and carry the object names given below.
    auto named = [](const char* name) {
        QLabel* l = MakeLabel(QString());
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lBattery = named("Label10");
    lMains = named("Label70");
    lSignalPercent = named("Label14");
    LCurrState = named("LCurrState");
    // The gauge draws no text of its own; lSignalPercent beside it shows the figure.
    pbCurrSignal = new QProgressBar;
    pbCurrSignal->setObjectName(QStringLiteral("pbCurrSignal"));
    pbCurrSignal->setRange(0, kSignalGaugeMax);
    pbCurrSignal->setValue(0);
    pbCurrSignal->setTextVisible(false);
    grid->addWidget(MakeLabel(QStringLiteral("Напряжение аккумулятора")), 0, 0);
    grid->addWidget(lBattery, 0, 1);
    grid->addWidget(MakeLabel(QStringLiteral("Напряжение внешнего питания")), 1, 0);
    grid->addWidget(lMains, 1, 1);
    grid->addWidget(MakeLabel(QStringLiteral("Уровень сигнала GSM")), 2, 0);
    grid->addWidget(pbCurrSignal, 2, 1);
    grid->addWidget(lSignalPercent, 2, 2);
    grid->addWidget(MakeLabel(QStringLiteral("Состояние GSM")), 3, 0);
    grid->addWidget(LCurrState, 3, 1);
    grid->setColumnStretch(3, 1);
    Side()->addWidget(live);
}

// Returns the panel to its look before any reply: empty labels and the gauge at its minimum, which
// is 0 as set in the constructor.
void PowerPage::ClearSupplyAndGsm() {
    for (QLabel* l : {lBattery, lMains, lSignalPercent, LCurrState})
        l->clear();
    pbCurrSignal->setValue(pbCurrSignal->minimum());
}

// Copies the record's fields straight into the panel. QProgressBar ignores a value outside 0 to
// kSignalGaugeMax, so an out-of-range signalGauge leaves the bar at its previous value.
void PowerPage::ShowSupplyAndGsm(const StatusRecord& status) {
    lBattery->setText(status.battery);
    lMains->setText(status.mains);
    pbCurrSignal->setValue(status.signalGauge);
    lSignalPercent->setText(status.signalPercent);
    LCurrState->setText(status.stateText);
}

ModesPage::ModesPage(QWidget* parent)
    : PageBase(QStringLiteral("tsModes"), PageTitleOf(QStringLiteral("tsModes")), parent) {
    // An untitled box whose label heads the source check boxes. The check boxes share one row, 24
    // pixels apart, and the stretch pushes them left.
    auto* sources = MakeGroup(QString());
    auto* src = new QVBoxLayout(sources);
    src->addWidget(
        MakeLabel(QStringLiteral("Разрешить следующие источники управления устройством:")));
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    for (const char* name : {"cbTouch", "cbSMS", "cbDTMF", "cbKEELOQ"})
        row->addWidget(MakeCheck(QString::fromLatin1(name)));
    row->addStretch(1);
    src->addLayout(row);
    Body()->addWidget(sources);

    auto* arming = MakeGroup(QString());
    auto* arm = new QVBoxLayout(arming);
    arm->addWidget(MakeCheck(QStringLiteral("cbUseSensor1ForARM")));
    auto* delay = new QHBoxLayout;
    // The delay edit sits on one row beside the caption MakeCaption gives it, and both are pushed
    // left.
    QLineEdit* timeout = MakeEdit(QStringLiteral("eHighLevTimeout"), NumberEditWidth());
    delay->addWidget(MakeCaption(timeout));
    delay->addWidget(timeout);
    delay->addStretch(1);
    arm->addLayout(delay);
    Body()->addWidget(arming);

    auto* reactions = new QHBoxLayout;
    // Two reaction groups side by side, the armed one first. armed is captured by value, so each
    // group's key function keeps its own flag.
    for (bool armed : {true, false})
        reactions->addWidget(
            MakeReactionGroup([armed](int m) { return ArmReactionKey(m, armed); }));
    Side()->addLayout(reactions);
}

} // namespace kavel
