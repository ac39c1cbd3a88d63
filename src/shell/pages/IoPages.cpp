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

// A setting's caption and its short numeric edit on one line; the edits of a
// page line up after the longest caption. A narrow page wraps the caption
// rather than scroll sideways.
void AddNumberRow(QGridLayout* grid, int row, const QString& name) {
    QLineEdit* edit = MakeEdit(name, NumberEditWidth());
    grid->addWidget(MakeCaption(edit, true), row, 0);
    grid->addWidget(edit, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

InputPage::InputPage(int n, QWidget* parent)
    : PageBase(InputPageName(n), InputPageTitle(n), parent) {
    Body()->addWidget(MakeCheck(InputKey(n, InputField::Enable)));

    auto* names = MakeForm();
    for (InputField name : {InputField::Name, InputField::HighStateName, InputField::LowStateName})
        AddRow(names, MakeEdit(InputKey(n, name), NameEditWidth()));
    AddRow(names, MakeCombo(InputKey(n, InputField::HighLevChoice)));
    Body()->addLayout(names);

    auto* levels = MakeGroup(QString());
    auto* grid = new QGridLayout(levels);
    grid->setColumnStretch(1, 1);
    const int percentWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("100 %")) + 8;
    trend_ = new InputTrend(n);
    auto addBar = [&](int row, const QString& name, bool upper) {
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
        grid->addWidget(MakeCaption(slider), row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(percent, row, 2);
    };
    addBar(0, InputKey(n, InputField::HighBorder), true);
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
    addBar(2, InputKey(n, InputField::LowBorder), false);
    // Under the gauge and its thresholds, across the same width as the bars.
    grid->addWidget(trend_, 3, 0, 1, 3);
    Body()->addWidget(levels);

    auto* timing = new QGridLayout;
    timing->setColumnStretch(2, 1);
    int row = 0;
    for (InputField name :
         {InputField::TimeoutHighLev, InputField::RecTime, InputField::MaxAlCount})
        AddNumberRow(timing, row++, InputKey(n, name));
    Body()->addLayout(timing);

    // One above the other: side by side they would not fit a narrow page.
    auto* reactions = new QVBoxLayout;
    for (bool active : {true, false})
        reactions->addWidget(
            MakeReactionGroup([n, active](int m) { return InputReactionKey(n, m, active); }));
    Side()->addLayout(reactions);
}

OutputPage::OutputPage(int index, QWidget* parent)
    : PageBase(SwitchPageName(index), SwitchCaption(index, QStringLiteral(" ")), parent) {
    // The outputs' names spell the number two ways (cbEnOutp1 and eOutp1Name,
    // but rbOut1Impulse and eOut1ImpulseLen); SwitchKey knows which.
    auto key = [index](SwitchField field) { return SwitchKey(index, field); };
    Body()->addWidget(MakeCheck(key(SwitchField::Enable)));
    auto* form = MakeForm();
    AddRow(form, MakeEdit(key(SwitchField::Name), NameEditWidth()));
    Body()->addLayout(form);
    Body()->addWidget(MakeCheck(key(SwitchField::Invert)));

    auto* type = MakeGroup(GroupOf(key(SwitchField::Impulse)));
    auto* grid = new QGridLayout(type);
    grid->addWidget(MakeRadio(key(SwitchField::Impulse)), 0, 0);
    grid->addWidget(MakeRadio(key(SwitchField::Level)), 1, 0);
    QLineEdit* length = MakeEdit(key(SwitchField::ImpulseLen), NumberEditWidth());
    grid->addWidget(MakeCaption(length), 0, 1);
    grid->addWidget(length, 0, 2);
    grid->setColumnMinimumWidth(1, 0);
    grid->setHorizontalSpacing(16);
    grid->setColumnStretch(3, 1);
    Body()->addWidget(type);

    Body()->addWidget(MakeCheck(key(SwitchField::SmsControl)));
    Body()->addWidget(MakeCheck(key(SwitchField::DtmfControl)));
}

} // namespace kavel
