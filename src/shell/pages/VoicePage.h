#pragma once
// Voice messages: the 40 events and the audio file each one plays. A file
// name shows green when the file is on the controller's disk, red otherwise.

#include <QWidget>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace kavel {

struct ShellState;

class VoicePage : public QWidget {
    Q_OBJECT
public:
    explicit VoicePage(ShellState& state, QWidget* parent = nullptr);

    QTableWidget* Grid() const { return grid_; }
    // Button13 "Изменить значение в выбранной ячейке".
    QPushButton* ChangeButton() const { return change_; }

    void VoiceTableToGrid();
    void GridToVoiceTable();
    // The file names' colours (the items' foreground) follow the device file
    // list; recolour after it changed.
    void RepaintGrid();

private:
    void ColourFileName(QTableWidgetItem* item);

    ShellState& state_;
    QTableWidget* grid_ = nullptr;
    QPushButton* change_ = nullptr;
};

} // namespace kavel
