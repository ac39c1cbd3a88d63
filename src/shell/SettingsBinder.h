#pragma once
// Binds the page controls to the settings model by objectName: every control
// whose name is a field of SettingsFields() shows that field and writes it back
// on every edit, through the field's value rules (with a guard so the echo of a
// corrected value does not loop).

#include "image/DeviceSettings.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>

#include <functional>
#include <vector>

class QUndoStack;
class QWidget;

class QLineEdit;

namespace kavel {

// A masked edit's text with every position kept and blanks as spaces
// (" 7:05" for a blank first digit); an edit without a mask gives its text.
QString MaskedText(const QLineEdit* edit);

struct FieldInfo;

class SettingsBinder : public QObject {
    Q_OBJECT
public:
    explicit SettingsBinder(DeviceSettings& settings, QObject* parent = nullptr);

    // Binds root and every descendant whose objectName names a field. A control
    // bound before is left as it is, so calling this again for a larger tree is safe.
    // Empty drop-down lists get the field's entries, edits its length limit, mask
    // and the validator of its kind, track bars the field's range.
    void BindAll(QWidget* root);
    // Shows the whole model again (after ApplyImage, a new or opened project).
    void Refresh();
    DeviceSettings& Settings() { return settings_; }

    // Sets one field through its value rules, as an edit of its control would,
    // then shows every field that changed and emits FieldEdited. Used for fields
    // without a control of their own (grid cells). False for an unknown name or a
    // value of the wrong type.
    bool Edit(const QString& name, const QVariant& value);
    // The model was changed in place by an operation: shows every changed field.
    void ShowChanged();
    // The control bound to a field, or nullptr.
    QWidget* Control(const QString& name) const;

    // Where every change of the settings goes as a step that can be undone:
    // each edit of a control (typing into one field is one step), each
    // Edit(), and each Record(). None until set.
    void SetUndoStack(QUndoStack* stack) { undo_ = stack; }
    QUndoStack* UndoStack() const { return undo_; }
    // Runs change over the settings, shows what changed, and makes it one
    // step named text (when it changed anything).
    void Record(const QString& text, const std::function<void()>& change);
    // The settings as a step left them: shown again, the grids redrawn.
    void Restore(const DeviceSettings& settings);

Q_SIGNALS:
    // A control changed a field (name of the field).
    void FieldEdited(const QString& name);
    // Refresh() ran: views that are not bound controls (grids) redraw.
    void Reloaded();

private:
    struct Binding {
        QPointer<QWidget> widget;
        const FieldInfo* field = nullptr;
        QVariant shown; // the model value the control shows
    };

    void Bind(QWidget* widget, const FieldInfo& field);
    void ControlEdited(std::size_t index, const QVariant& value);
    void Show(Binding& binding, const QVariant& value);

    // One step of a change made through a field (merged while typing into it).
    void PushStep(const QString& field, const DeviceSettings& before);

    DeviceSettings& settings_;
    QUndoStack* undo_ = nullptr;
    std::vector<Binding> bindings_;
    QSet<QWidget*> boundWidgets_;
    bool updating_ = false;
};

} // namespace kavel
