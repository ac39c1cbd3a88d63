#pragma once
// Touch-memory keys: the key table with each row's temporary-key and template
// editors laid over their cells, the add and delete buttons, and the 25 rules
// of the five validity templates.

#include "PageKit.h"
#include "image/DeviceSettings.h"

#include <array>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kavel {

class Host;
class SettingsBinder;
class TouchKeyDialog;

class TouchKeyPage : public PageBase {
    Q_OBJECT
public:
    TouchKeyPage(SettingsBinder& binder, Host& host, TouchKeyDialog& dialog,
                 QWidget* parent = nullptr);

    QTableWidget* Grid() const { return grid_; }
    // "Добавить запись" (Button18): it listens to the controller's reader, so
    // it is off while a device operation runs.
    QPushButton* AddButton() const { return add_; }

    // "Добавить запись": opens the dialog for a code and a name, listening to
    // the reader meanwhile; what it is given goes into the lowest free row.
    void AddKeyClick();
    // "Удалить запись": frees the grid's current row; the other rows stay put.
    void DeleteKeyClick();
    // Code and name cells and the enabled state of every editor, from the model.
    void ShowKeys();

    // Tells the status poll, whose state the session keeps, that a key held
    // to the reader is wanted (while the dialog is open) or no longer is.
    void SetKeyWaitFn(std::function<void(bool)> fn) { keyWait_ = std::move(fn); }
    // A key held to the controller's reader: into the dialog while it waits
    // for one, else dropped.
    void ShowReadKeyCode(const QByteArray& payload);

protected:
    // Working in a row's editors makes that row the current one, as a click on
    // its text cells does, so "Удалить запись" acts on the row in hand.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WaitForKey(bool on);
    // The dialog's code and name, stored (or refused, said why).
    void StoreNamedKey();
    SettingsBinder& binder_;
    Host& host_;
    TouchKeyDialog& dialog_;
    std::function<void(bool)> keyWait_;
    bool waitingForKey_ = false;
    QTableWidget* grid_ = nullptr;
    QPushButton* add_ = nullptr;
    // The editors of each key row, and the rule edits by template and rule.
    struct RowEditors {
        QCheckBox* temp = nullptr;
        QLineEdit* moment = nullptr;
        QCheckBox* useTemplate = nullptr;
        QLineEdit* number = nullptr;
    };
    std::array<RowEditors, kTouchKeyCount> rows_{};
    std::array<std::array<QLineEdit*, kRuleCount>, kTemplateCount> rules_{};
};

} // namespace kavel
