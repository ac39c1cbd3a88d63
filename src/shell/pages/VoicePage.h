#pragma once
// Voice messages: the 40 events and the audio file each one plays, and the
// controller's disk they are kept on. A file name shows green when the file
// is on the controller's disk, red otherwise.

#include <QWidget>

class QBoxLayout;
class QLineEdit;
class QProgressBar;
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
    // Button11 "Добавить/удалить аудиозапись".
    QPushButton* FilesButton() const { return files_; }

    void VoiceTableToGrid();
    void GridToVoiceTable();
    // The grid's current row, 1-40, or 0 when no event row is current.
    int CurrentEntry() const;
    // A file name chosen for event row 1-40.
    void SetFileName(int row, const QString& name);

    // After a refresh of the device file list: the disk figures and gauge,
    // and the file names' colours.
    void ShowDeviceFiles();
    // The file names' colours (the items' foreground) follow the device file
    // list; recolour after it changed.
    void RepaintGrid();
    // Off while a device operation runs.
    void SetDeviceButtonsEnabled(bool enabled);

    // Whether entry's name shows as a file the controller holds (its tick
    // and tip, not only its colour).
    bool ShownOnDevice(int entry) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* columns_ = nullptr;
    // The grid with every event text whole.
    int gridWidth_ = 0;
    // ... and with its event column at its narrowest.
    int gridLeast_ = 0;
    void ColourFileName(QTableWidgetItem* item);

    ShellState& state_;
    QTableWidget* grid_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* files_ = nullptr;
    QPushButton* format_ = nullptr;
    QProgressBar* memory_ = nullptr;
    QLineEdit* fill_ = nullptr;
    QLineEdit* free_ = nullptr;
};

} // namespace kavel
