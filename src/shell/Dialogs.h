#pragma once
// The dialogs the main window creates at start and keeps for the whole run:
// the about box and the KeeLoq dialog, whose contents come with the fob
// operations. The audio list dialog has its own file.

#include <QDialog>

namespace kavel {

class TInfo : public QDialog {
    Q_OBJECT
public:
    explicit TInfo(QWidget* parent = nullptr);
};

class TKeeloq : public QDialog {
    Q_OBJECT
public:
    explicit TKeeloq(QWidget* parent = nullptr);
};

} // namespace kavel
