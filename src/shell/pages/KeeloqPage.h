#pragma once
// KeeLoq fobs: the seven slots with their allow box and state, and the two
// device operations (learn a fob, erase all fobs).

#include "PageKit.h"
#include "image/DeviceSettings.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kavel {

class SettingsBinder;

class KeeloqPage : public PageBase {
    Q_OBJECT
public:
    explicit KeeloqPage(SettingsBinder& binder, QWidget* parent = nullptr);

    QTableWidget* Grid() const { return grid_; }

    // Names and the enabling of each row's allow box and state field, from the model.
    void ShowFobs();

private:
    SettingsBinder& binder_;
    QTableWidget* grid_ = nullptr;
    struct RowEditors {
        QCheckBox* allow = nullptr;
        QLineEdit* state = nullptr;
    };
    std::array<RowEditors, kFobCount> rows_{};
};

} // namespace kavel
