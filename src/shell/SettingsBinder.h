#pragma once
// Binds the page controls to the settings model by objectName: every control
// whose name is a field of SettingsFields() shows that field and writes it back
// on every edit, through the field's value rules (with a guard so the echo of a
// corrected value does not loop).

#include "image/DeviceSettings.h"

#include <QObject>

class QWidget;

namespace kavel {

class SettingsBinder : public QObject {
    Q_OBJECT
public:
    explicit SettingsBinder(DeviceSettings& settings, QObject* parent = nullptr);

    // Binds root and every descendant whose objectName names a field.
    void BindAll(QWidget* root);
    // Shows the whole model again (after ApplyImage, a new or opened project).
    void Refresh();
    DeviceSettings& Settings() { return settings_; }

Q_SIGNALS:
    // A control changed a field (name of the field).
    void FieldEdited(const QString& name);
    // Refresh() ran: views that are not bound controls (grids) redraw.
    void Reloaded();

private:
    DeviceSettings& settings_;
};

}  // namespace kavel
