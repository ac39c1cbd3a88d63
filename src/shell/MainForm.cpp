#include "MainForm.h"

namespace kavel {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(QStringLiteral("Kavel"));
}

}  // namespace kavel
