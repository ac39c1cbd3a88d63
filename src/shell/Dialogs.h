#pragma once
// The dialogs the main window creates at start and keeps for the whole run:
// the about box, and the audio list and KeeLoq dialogs, whose contents come
// with the audio and fob operations.

#include <QDialog>

namespace kavel {

class TInfo : public QDialog {
    Q_OBJECT
public:
    explicit TInfo(QWidget* parent = nullptr);
};

class TAudiolist : public QDialog {
    Q_OBJECT
public:
    explicit TAudiolist(QWidget* parent = nullptr);
};

class TKeeloq : public QDialog {
    Q_OBJECT
public:
    explicit TKeeloq(QWidget* parent = nullptr);
};

} // namespace kavel
