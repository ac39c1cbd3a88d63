#pragma once

#include <QMainWindow>

namespace kavel {

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
};

}  // namespace kavel
