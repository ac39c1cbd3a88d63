#include "IoPages.h"

#include "InputTrend.h"

#include "image/SettingsFields.h"
#include "image/ValueRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace kavel {

QString CurrentStateLabelName(int n) {
    static const int kLabels[] = {65, 114, 125, 152, 179, 206, 233, 260, 287, 314};
    return QStringLiteral("Label%1").arg(kLabels[n - 1]);
}

namespace {

// A caption and a short numeric edit on one line; the edits of a page line up
// after the longest caption. A narrow page wraps the caption rather than
// scroll sideways.
void AddNumberRow(QGridLayout* grid, int row, const QString& caption, const QString& name) {
    auto* label = MakeLabel(caption, true);
    grid->addWidget(label, row, 0);
    grid->addWidget(MakeEdit(name, NumberEditWidth()), row, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

InputPage::InputPage(int n, QWidget* parent)
    : PageBase(QStringLiteral("tsInp%1").arg(n), QStringLiteral("Вход %1").arg(n), parent) {
    Body()->addWidget(
        MakeCheck(QStringLiteral("cbEnInp%1").arg(n), QStringLiteral("Вход разрешен")));

    auto* names = MakeForm();
    names->addRow(QStringLiteral("Название входа"),
                  MakeEdit(QStringLiteral("eInp%1Name").arg(n), NameEditWidth()));
    names->addRow(QStringLiteral("Название активного состояния входа"),
                  MakeEdit(QStringLiteral("eInp%1HighStateName").arg(n), NameEditWidth()));
    names->addRow(QStringLiteral("Название неактивного состояния входа"),
                  MakeEdit(QStringLiteral("eInp%1LowStateName").arg(n), NameEditWidth()));
    auto* level = MakeCombo(QStringLiteral("cbHighLevChoiceInp%1").arg(n));
    names->addRow(QStringLiteral("Условие активного уровня входа"), level);
    Body()->addLayout(names);

    auto* levels = MakeGroup(QString());
    auto* grid = new QGridLayout(levels);
    grid->setColumnStretch(1, 1);
    const int percentWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("100 %")) + 8;
    trend_ = new InputTrend(n);
    auto addBar = [&](int row, const QString& caption, const QString& name, bool upper) {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setObjectName(name);
        // The range comes with the binding; a page step is about one per cent of it.
        slider->setPageStep(41);
        auto* percent = MakeLabel(ThresholdPercentText(0));
        percent->setObjectName(QStringLiteral("l") + name.mid(2)); // lHighBorderInp<n> ...
        percent->setMinimumWidth(percentWidth);
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Every position change shows, the one pushed by the partner bar included.
        connect(slider, &QSlider::valueChanged, percent,
                [percent](int v) { percent->setText(ThresholdPercentText(v)); });
        connect(slider, &QSlider::valueChanged, trend_,
                upper ? &InputTrend::SetHighThreshold : &InputTrend::SetLowThreshold);
        grid->addWidget(MakeLabel(caption), row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(percent, row, 2);
    };
    addBar(0, QStringLiteral("Верхняя граница"), QStringLiteral("tbHighBorderInp%1").arg(n), true);
    current_ = new QProgressBar;
    current_->setObjectName(QStringLiteral("pbCurrStateInp%1").arg(n));
    current_->setRange(0, kInputLevelMax);
    current_->setValue(0);
    current_->setTextVisible(false);
    currentPercent_ = MakeLabel(ThresholdPercentText(0));
    currentPercent_->setObjectName(CurrentStateLabelName(n));
    currentPercent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(MakeLabel(QStringLiteral("Текущее состояние")), 1, 0);
    grid->addWidget(current_, 1, 1);
    grid->addWidget(currentPercent_, 1, 2);
    addBar(2, QStringLiteral("Нижняя граница"), QStringLiteral("tbLowBorderInp%1").arg(n), false);
    // Under the gauge and its thresholds, across the same width as the bars.
    grid->addWidget(trend_, 3, 0, 1, 3);
    Body()->addWidget(levels);

    auto* timing = new QGridLayout;
    timing->setColumnStretch(2, 1);
    AddNumberRow(timing, 0,
                 QStringLiteral("Задержка выдачи сигнального сообщения при активизации входа, с"),
                 QStringLiteral("eInp%1TimeoutHighLev").arg(n));
    AddNumberRow(timing, 1,
                 QStringLiteral("Время восстановления опроса датчика после срабатывания, мин"),
                 QStringLiteral("eInp%1RecTime").arg(n));
    AddNumberRow(timing, 2,
                 QStringLiteral("Максимальное количество формируемых тревожных сообщений"),
                 QStringLiteral("eInp%1MaxAlCount").arg(n));
    Body()->addLayout(timing);

    // One above the other: side by side they would not fit a narrow page.
    auto* reactions = new QVBoxLayout;
    reactions->addWidget(MakeReactionGroup(QStringLiteral("При переходе в активное состояние"),
                                           QStringLiteral("cb%1DoWhenInp") + QString::number(n) +
                                               QStringLiteral("On")));
    reactions->addWidget(MakeReactionGroup(QStringLiteral("При переходе в неактивное состояние"),
                                           QStringLiteral("cb%1DoWhenInp") + QString::number(n) +
                                               QStringLiteral("Off")));
    Side()->addLayout(reactions);
}

OutputPage::OutputPage(int index, QWidget* parent)
    : PageBase(SwitchPageName(index), SwitchCaption(index, QStringLiteral(" ")), parent) {
    // The outputs' names spell the number two ways (cbEnOutp1 and eOutp1Name,
    // but rbOut1Impulse and eOut1ImpulseLen); the relays' are Rele1 in both.
    const QString outp = SwitchName(index);
    const QString out = SwitchShortName(index);
    // The relays' captions differ from the outputs' (relay 2 ends in a Latin o).
    const QString enabled = index < kOutputCount    ? QStringLiteral("Разрешен")
                            : index == kOutputCount ? QStringLiteral("Разрешено")
                                                    : QStringLiteral("Разрешенo");

    Body()->addWidget(MakeCheck(QStringLiteral("cbEn") + outp, enabled));
    auto* form = MakeForm();
    form->addRow(QStringLiteral("Название выхода"),
                 MakeEdit(QStringLiteral("e%1Name").arg(outp), NameEditWidth()));
    Body()->addLayout(form);
    Body()->addWidget(
        MakeCheck(QStringLiteral("cb%1Inv").arg(outp), QStringLiteral("Инверсия выхода")));

    auto* type = MakeGroup(QStringLiteral("Тип коммутации"));
    auto* grid = new QGridLayout(type);
    grid->addWidget(MakeRadio(QStringLiteral("rb%1Impulse").arg(out), QStringLiteral("Импульс")), 0,
                    0);
    grid->addWidget(MakeRadio(QStringLiteral("rb%1Level").arg(out), QStringLiteral("Уровень")), 1,
                    0);
    grid->addWidget(MakeLabel(QStringLiteral("Длительность импульса, с")), 0, 1);
    grid->addWidget(MakeEdit(QStringLiteral("e%1ImpulseLen").arg(out), NumberEditWidth()), 0, 2);
    grid->setColumnMinimumWidth(1, 0);
    grid->setHorizontalSpacing(16);
    grid->setColumnStretch(3, 1);
    Body()->addWidget(type);

    Body()->addWidget(MakeCheck(QStringLiteral("cb%1EnSMSControl").arg(outp),
                                QStringLiteral("Разрешено управлять командами через SMS")));
    Body()->addWidget(MakeCheck(QStringLiteral("cb%1EnDTMFControl").arg(outp),
                                QStringLiteral("Разрешено управлять командами через DTMF")));
}

} // namespace kavel
