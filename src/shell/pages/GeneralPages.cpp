#include "GeneralPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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
    Body()->addWidget(group);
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
    Body()->addLayout(reactions);
}

} // namespace kavel
