/*
 * Keeps the page controls and the device settings model in step, in both directions. BindAll finds
 * controls by objectName, and Bind connects each control's change signal to ControlEdited through
 * the binding's index. Show writes model values into controls under the updating_ guard, so the
 * signals those writes raise are ignored. Every change path (a control edit, Edit, Record) copies
 * the settings first, applies the change, pushes a SettingsStep when anything differs, and calls
 * ShowChanged. ShowChanged rewrites only the controls whose shown value no longer matches the
 * model. Undo and redo come back through Restore.
 */
#include "SettingsBinder.h"

#include "Cp1251Validator.h"
#include "image/FieldCaptions.h"
#include "image/SettingsFields.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

namespace kavel {

namespace {

// The character a masked edit shows in a position not yet typed.
QChar MaskBlank(const QString& mask) {
    // A mask may end with ";c" naming its blank character. For "99:99;_" the ';' is at index 5 and
    // the size is 7, so 5 + 2 == 7 and '_' is returned. Without that suffix the blank is a space.
    const qsizetype semi = mask.lastIndexOf(QLatin1Char(';'));
    if (semi >= 0 && semi + 2 == mask.size())
        return mask.back();
    return QLatin1Char(' ');
}

// Gives the value in the type the field getters use: bool for buttons, index for drop-downs, int
// for sliders, text for edits. QAbstractButton covers both radio and check boxes. Any other widget
// gives an invalid QVariant.
QVariant ControlValue(const QWidget* w, const FieldInfo& f) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->isChecked();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentIndex();
    if (auto* s = qobject_cast<const QSlider*>(w))
        return s->value();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return f.kind == FieldKind::Time ? MaskedText(e) : e->text();
    return {};
}

// A change of the settings: undo puts back what was before, redo what came
// after. Steps of the same typed field merge, so a word typed is one step.
class SettingsStep final : public QUndoCommand {
public:
    // Every mergeable step shares this id. QUndoStack only asks steps with the same non-negative
    // id to merge, so mergeWith always receives a SettingsStep.
    static constexpr int kTypingId = 1;

    SettingsStep(SettingsBinder& binder, const QString& text, const QString& field,
                 const DeviceSettings& before, const DeviceSettings& after)
        : QUndoCommand(text), binder_(binder), field_(field), before_(before), after_(after) {}

    // -1 is an id that QUndoStack never merges.
    int id() const override { return field_.isEmpty() ? -1 : kTypingId; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const SettingsStep*>(other);
        if (next->field_ != field_)
            return false;
        // The merged step keeps its own before_ and takes the later after_. If typing ends back at
        // the starting settings, the step becomes obsolete and the stack drops it.
        after_ = next->after_;
        setObsolete(after_ == before_);
        return true;
    }
    void undo() override { binder_.Restore(before_); }
    // QUndoStack::push calls redo at once. The first call only sets done_; later calls, after an
    // undo, restore after_.
    void redo() override {
        // Pushing the step: the change is made already.
        if (done_)
            binder_.Restore(after_);
        done_ = true;
    }

private:
    SettingsBinder& binder_;
    QString field_; // a typed field's name, empty for steps that never merge
    DeviceSettings before_;
    DeviceSettings after_;
    bool done_ = false;
};

// These kinds change a character at a time, so their steps carry the field name and merge.
bool IsTyped(const FieldInfo& f) {
    return f.kind == FieldKind::Text || f.kind == FieldKind::Number || f.kind == FieldKind::Time;
}

// "Вход 3 / Название входа"
QString StepText(const FieldInfo& f) {
    // With no caption for the field, the raw field name is the step's text.
    const FieldPlace place = PlaceOfField(f.name);
    return place.caption.isEmpty() ? f.name
                                   : QStringLiteral("%1 / %2").arg(place.pageTitle, place.caption);
}

} // namespace

QString MaskedText(const QLineEdit* edit) {
    // By position, so that the model sees "HH:MM" even with a blank digit.
    if (edit->inputMask().isEmpty())
        return edit->text();
    // displayText keeps the mask's blank in untyped positions, where text() would drop them.
    // Turning that blank into a space keeps every position.
    QString shown = edit->displayText();
    const QChar blank = MaskBlank(edit->inputMask());
    // When the blank is already a space, there is nothing to replace.
    if (blank != QLatin1Char(' '))
        shown.replace(blank, QLatin1Char(' '));
    return shown;
}

SettingsBinder::SettingsBinder(DeviceSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {}

void SettingsBinder::BindAll(QWidget* root) {
    if (root == nullptr)
        return;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // Root is added to the list so that a named root is bound too.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const QString name = w->objectName();
        if (name.isEmpty())
            continue;
        const FieldInfo* field = FindField(name);
        if (field == nullptr)
            continue;
        // Binding a widget twice would connect its signals twice and report every edit twice.
        if (!boundWidgets_.contains(w))
            Bind(w, *field);
    }
}

void SettingsBinder::Bind(QWidget* w, const FieldInfo& f) {
    // The lambdas capture the binding's future position rather than a pointer. bindings_ is only
    // appended to here, so the index stays right even when the vector reallocates.
    const std::size_t index = bindings_.size();
    auto edited = [this, index](const QVariant& v) { ControlEdited(index, v); };

    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        // Only the button that became checked reports; its partner's unchecking
        // is the same choice seen from the other side.
        connect(radio, &QRadioButton::toggled, this, [edited](bool on) {
            if (on)
                edited(true);
        });
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        connect(check, &QCheckBox::toggled, this, [edited](bool on) { edited(on); });
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // A drop-down already filled by its page keeps its own entries.
        if (combo->count() == 0)
            combo->addItems(f.items);
        connect(combo, &QComboBox::currentIndexChanged, this, [edited](int i) { edited(i); });
    } else if (auto* slider = qobject_cast<QSlider*>(w)) {
        // The slider runs from 0 to the field's max.
        slider->setRange(0, f.max);
        connect(slider, &QSlider::valueChanged, this, [edited](int v) { edited(v); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (f.maxLength > 0)
            edit->setMaxLength(f.maxLength);
        switch (f.kind) {
        case FieldKind::Number:
            // Digits only. An empty text also passes.
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]*")), edit));
            break;
        case FieldKind::Time:
            // A time field gets a mask only when the field defines one. It gets no validator
            // either way.
            if (!f.inputMask.isEmpty())
                edit->setInputMask(f.inputMask);
            break;
        default:
            // Every other kind of edit takes text through Cp1251Validator.
            edit->setValidator(new Cp1251Validator(edit));
            break;
        }
        connect(edit, &QLineEdit::textChanged, this,
                [edit, edited, kind = f.kind](const QString& text) {
                    // A time edit reports its masked text, not the signal's text, so a blank digit
                    // keeps its position.
                    edited(kind == FieldKind::Time ? MaskedText(edit) : text);
                });
    } else {
        // No binding is added, so the index computed above stays unused.
        return; // a name that matches but a kind of control that shows no field
    }
    bindings_.push_back(Binding{w, &f, {}});
    boundWidgets_.insert(w);
    // A later widget may be born at a freed address: it must not pass for bound.
    connect(w, &QObject::destroyed, this, [this, w] { boundWidgets_.remove(w); });
    // Shows the model at once and records it as shown.
    Show(bindings_.back(), f.get(settings_));
}

void SettingsBinder::Show(Binding& b, const QVariant& value) {
    b.shown = value;
    QWidget* w = b.widget;
    if (w == nullptr)
        return;
    // The old flag is put back afterwards, so a nested Show never lifts an outer guard.
    const bool was = updating_;
    updating_ = true;
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        // An auto-exclusive button cannot be unchecked directly: checking its
        // partner does it.
        if (value.toBool())
            radio->setChecked(true);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setChecked(value.toBool());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const int i = value.toInt();
        // An index out of range clears the selection (-1).
        combo->setCurrentIndex(i >= 0 && i < combo->count() ? i : -1);
    } else if (auto* slider = qobject_cast<QSlider*>(w)) {
        slider->setValue(value.toInt());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        const QString text = value.toString();
        // The limit holds for typing only: a longer text from an image is
        // shown whole, as it is stored back.
        if (b.field->maxLength > 0 && edit->inputMask().isEmpty())
            edit->setMaxLength(std::max(b.field->maxLength, int(text.size())));
        // The text is only set when it differs, so an edit already showing the value is not
        // rewritten under the user's typing.
        if (ControlValue(edit, *b.field).toString() != text)
            edit->setText(text);
    }
    updating_ = was;
}

void SettingsBinder::ControlEdited(std::size_t index, const QVariant& value) {
    // These are the echoes of Show's own writes.
    if (updating_)
        return;
    Binding& b = bindings_[index];
    const QString name = b.field->name;
    b.shown = value;
    auto* edit = qobject_cast<QLineEdit*>(b.widget.data());
    // Once the typed text fits the limit again, the limit widened by Show shrinks back. A
    // 20-character text cut down to 16 brings maxLength back to 16.
    if (edit != nullptr && b.field->maxLength > 0 && edit->inputMask().isEmpty() &&
        value.toString().size() <= b.field->maxLength)
        edit->setMaxLength(b.field->maxLength);
    // The copy taken before the change is the undo step's before state.
    const DeviceSettings before = settings_;
    if (!SetField(settings_, *b.field, value))
        b.shown = QVariant(); // refused: the control shows the model again
    PushStep(name, before);
    ShowChanged();
    Q_EMIT FieldEdited(name);
}

bool SettingsBinder::Edit(const QString& name, const QVariant& value) {
    const DeviceSettings before = settings_;
    // A refused value pushes no step and emits nothing.
    if (!SetField(settings_, name, value))
        return false;
    PushStep(name, before);
    ShowChanged();
    Q_EMIT FieldEdited(name);
    return true;
}

void SettingsBinder::PushStep(const QString& name, const DeviceSettings& before) {
    // Without an undo stack, or with no change, there is no step.
    if (!undo_ || before == settings_)
        return;
    const FieldInfo* f = FindField(name);
    if (!f)
        return;
    undo_->push(
        new SettingsStep(*this, StepText(*f), IsTyped(*f) ? name : QString(), before, settings_));
}

void SettingsBinder::Record(const QString& text, const std::function<void()>& change) {
    const DeviceSettings before = settings_;
    // The change works on settings_ directly. The step is named by the caller and never merges.
    change();
    ShowChanged();
    // Controls are updated even when there is no undo stack.
    if (undo_ && !(before == settings_))
        undo_->push(new SettingsStep(*this, text, QString(), before, settings_));
}

void SettingsBinder::Restore(const DeviceSettings& settings) {
    settings_ = settings;
    ShowChanged();
    // Reloaded lets views that are not bound controls redraw.
    Q_EMIT Reloaded();
}

void SettingsBinder::ShowChanged() {
    for (Binding& b : bindings_) {
        const QVariant value = b.field->get(settings_);
        // Compared with the value last shown, so untouched controls are not written again.
        if (value != b.shown)
            Show(b, value);
    }
}

void SettingsBinder::Refresh() {
    // Writes every control whatever it showed before.
    for (Binding& b : bindings_)
        Show(b, b.field->get(settings_));
    Q_EMIT Reloaded();
}

QWidget* SettingsBinder::Control(const QString& name) const {
    for (const Binding& b : bindings_)
        if (b.widget != nullptr && b.field->name == name)
            return b.widget;
    return nullptr;
}

} // namespace kavel
