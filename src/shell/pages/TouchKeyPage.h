#pragma once
// Touch-memory keys: the key table with each row's temporary-key and template
// editors laid over their cells, the add and delete buttons, and the 25 rules
// of the five validity templates.

#include "PageKit.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kavel {

class Host;
class SettingsBinder;
struct ShellState;
class TiButton;

class TouchKeyPage : public PageBase {
    Q_OBJECT
public:
    TouchKeyPage(ShellState& state, SettingsBinder& binder, Host& host, TiButton& dialog,
                 QWidget* parent = nullptr);

    QTableWidget* Grid() const { return grid_; }

    // "Добавить запись": asks the dialog for a code and a name and stores them in
    // the lowest free row.
    void Button18Click();
    // "Удалить запись": frees the grid's current row; the other rows stay put.
    void Button3Click();
    // Code and name cells and the enabled state of every editor, from the model.
    void ShowKeys();

private:
    ShellState& state_;
    SettingsBinder& binder_;
    Host& host_;
    TiButton& dialog_;
    QTableWidget* grid_ = nullptr;
};

} // namespace kavel
