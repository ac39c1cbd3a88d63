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
    : PageBase(QStringLiteral("tsClock"), QStringLiteral("Часы и тестовые сообщения"), parent) {
    auto* group = MakeGroup(QStringLiteral("Контрольные точки выдачи тестовых SMS"));
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(12);
    const int timeWidth =
        QFontMetrics(QLineEdit().font()).horizontalAdvance(QStringLiteral("00:00")) + 20;
    for (int k = 1; k <= 5; ++k) {
        grid->addWidget(MakeLabel(QStringLiteral("Точка%1").arg(k)), k - 1, 0);
        grid->addWidget(MakeEdit(QStringLiteral("meCtrlTime%1").arg(k), timeWidth), k - 1, 1);
        grid->addWidget(MakeCombo(QStringLiteral("cbAlertTypePoint%1").arg(k)), k - 1, 2);
    }
    grid->setColumnStretch(3, 1);

    // The controller's clock above the points it runs them by.
    auto* clock = MakeGroup(QStringLiteral("Часы"));
    auto* form = new QGridLayout(clock);
    form->setHorizontalSpacing(12);
    const int clockWidth =
        QFontMetrics(QLineEdit().font()).horizontalAdvance(QStringLiteral("00:00:00")) + 20;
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
    mePCTime = typed("mePCTime", "09:99;_", "00:00");
    mePCDate = typed("mePCDate", "99.99.99;_", "12.01.10");
    bSetDevTime = new QPushButton(QStringLiteral("Установить"));
    bSetDevTime->setObjectName(QStringLiteral("bSetDevTime"));
    bSetDevDate = new QPushButton(QStringLiteral("Установить"));
    bSetDevDate->setObjectName(QStringLiteral("bSetDevDate"));
    bSyncTime = new QPushButton(QStringLiteral("Синхронизировать с часами компьютера"));
    bSyncTime->setObjectName(QStringLiteral("bSyncTime"));
    form->addWidget(MakeLabel(QStringLiteral("Часы контроллера")), 0, 0);
    form->addWidget(meDevTime, 0, 1);
    form->addWidget(mePCTime, 0, 2);
    form->addWidget(bSetDevTime, 0, 3);
    form->addWidget(MakeLabel(QStringLiteral("Дата контроллера")), 1, 0);
    form->addWidget(meDevDate, 1, 1);
    form->addWidget(mePCDate, 1, 2);
    form->addWidget(bSetDevDate, 1, 3);
    form->addWidget(bSyncTime, 2, 1, 1, 3, Qt::AlignLeft);
    form->setColumnStretch(4, 1);
    Body()->addWidget(clock);
    Side()->addWidget(group);
}

void ClockPage::ShowDeviceClock(const QString& time, const QString& date) {
    meDevTime->setText(time);
    meDevDate->setText(date);
}

PowerPage::PowerPage(QWidget* parent)
    : PageBase(QStringLiteral("tsPower"), QStringLiteral("Питание, индикация"), parent) {
    auto* external = MakeGroup(QStringLiteral("Внешнее питание"));
    auto* ext = new QVBoxLayout(external);
    ext->addWidget(MakeCheck(QStringLiteral("cbCreatePowerFailMess"),
                             QStringLiteral("Формировать сообщение при падении питания")));
    ext->addWidget(MakeCheck(QStringLiteral("cbCreatePowerRecMess"),
                             QStringLiteral("Формировать сообщение при восстановлении")));
    Body()->addWidget(external);

    auto* battery = MakeGroup(QStringLiteral("Аккумулятор"));
    auto* bat = new QVBoxLayout(battery);
    bat->addWidget(MakeCheck(QStringLiteral("cbCreateBattLowMess"),
                             QStringLiteral("Формировать сообщение при разряде")));
    Body()->addWidget(battery);

    // What the status poll reports, empty until the first reply.
    auto* live = MakeGroup(QStringLiteral("Текущее состояние"));
    auto* grid = new QGridLayout(live);
    grid->setHorizontalSpacing(12);
    auto named = [](const char* name) {
        QLabel* l = MakeLabel(QString());
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lBattery = named("Label10");
    lMains = named("Label70");
    lSignalPercent = named("Label14");
    LCurrState = named("LCurrState");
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

void PowerPage::ClearSupplyAndGsm() {
    for (QLabel* l : {lBattery, lMains, lSignalPercent, LCurrState})
        l->clear();
    pbCurrSignal->setValue(pbCurrSignal->minimum());
}

void PowerPage::ShowSupplyAndGsm(const StatusRecord& status) {
    lBattery->setText(status.battery);
    lMains->setText(status.mains);
    pbCurrSignal->setValue(status.signalGauge);
    lSignalPercent->setText(status.signalPercent);
    LCurrState->setText(status.stateText);
}

ModesPage::ModesPage(QWidget* parent)
    : PageBase(QStringLiteral("tsModes"), QStringLiteral("Режимы работы"), parent) {
    auto* sources = MakeGroup(QString());
    auto* src = new QVBoxLayout(sources);
    src->addWidget(
        MakeLabel(QStringLiteral("Разрешить следующие источники управления устройством:")));
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    row->addWidget(MakeCheck(QStringLiteral("cbTouch"), QStringLiteral("iButton")));
    row->addWidget(MakeCheck(QStringLiteral("cbSMS"), QStringLiteral("SMS")));
    row->addWidget(MakeCheck(QStringLiteral("cbDTMF"), QStringLiteral("DTMF")));
    row->addWidget(MakeCheck(QStringLiteral("cbKEELOQ"), QStringLiteral("KEELOQ")));
    row->addStretch(1);
    src->addLayout(row);
    Body()->addWidget(sources);

    auto* arming = MakeGroup(QString());
    auto* arm = new QVBoxLayout(arming);
    auto* use = MakeCheck(
        QStringLiteral("cbUseSensor1ForARM"),
        QStringLiteral("Анализировать состояние 1-го датчика при переходе в режим ОХРАНА"));
    arm->addWidget(use);
    auto* delay = new QHBoxLayout;
    delay->addWidget(
        MakeLabel(QStringLiteral("Задержка взвода после поступления активного уровня, с")));
    delay->addWidget(MakeEdit(QStringLiteral("eHighLevTimeout"), NumberEditWidth()));
    delay->addStretch(1);
    arm->addLayout(delay);
    Body()->addWidget(arming);

    auto* reactions = new QHBoxLayout;
    reactions->addWidget(MakeReactionGroup(QStringLiteral("При переходе в режим ОХРАНА"),
                                           QStringLiteral("cb%1DoWhenSecOn")));
    reactions->addWidget(MakeReactionGroup(QStringLiteral("При переходе в режим НАБЛЮДЕНИЕ"),
                                           QStringLiteral("cb%1DoWhenSecOff")));
    Side()->addLayout(reactions);
}

} // namespace kavel
