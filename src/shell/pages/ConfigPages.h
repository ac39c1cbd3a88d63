#pragma once
// The configuration pages of the main window (main pages 1 to 8) and what the
// rest of the window needs from them: the voice grid, the add-key dialog and
// the fob table hooks.

#include "image/DeviceSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QStackedWidget;
class QWidget;

namespace kavel {

class Host;
class SettingsBinder;
struct ShellState;
class TouchKeyDialog;
class TouchKeyPage;
class KeeloqPage;
class VoicePage;
class ClockPage;
class PowerPage;
class InputPage;

class ConfigPages : public QObject {
    Q_OBJECT
public:
    ConfigPages(ShellState& state, SettingsBinder& binder, Host& host, QObject* parent = nullptr);

    // Voice table block -> file-name column of sgVoiceConf (start-up, new project,
    // after a project read).
    void VoiceTableToGrid();
    // File-name column of sgVoiceConf -> voice table block (before a project write).
    void GridToVoiceTable();
    // The device file list was refreshed: the disk figures on the voice page
    // and the colours of the file-name cells.
    void ShowDeviceFiles();

    // The add-key dialog, created once and kept for the run.
    TouchKeyDialog* KeyDialog() const { return keyDialog_; }
    // A frame with command code 20 while the add-key dialog waits: the code
    // goes into its meKey.
    void ShowReadKeyCode(const QByteArray& payload);
    // How the add-key dialog tells the status poll that it waits for a key.
    void SetKeyWaitFn(std::function<void(bool)> fn);

    // The fob the controller learned: the reported slot gets the confirmed name.
    void StoreLearnedFob(int slot, const QString& newFobName);

    // The pages the live view shows the status poll's replies on: input n
    // (1-10), the clock and the supply.
    InputPage* Input(int n) const { return inputs_[n - 1]; }
    ClockPage* Clock() const { return clock_; }
    PowerPage* Power() const { return power_; }

    // While a device operation runs: the buttons that talk to the controller
    // (clock, fobs, the add-key dialog, the voice files) are off.
    void SetDeviceButtonsEnabled(bool enabled);
    // The fob rows on or off: a device operation that will overwrite them
    // when it ends keeps them off meanwhile.
    void SetFobsEditable(bool editable);

    TouchKeyPage* TouchKeys() const { return touchKeys_; }
    KeeloqPage* Keeloq() const { return keeloq_; }
    VoicePage* Voice() const { return voice_; }

private:
    friend ConfigPages* AddConfigPages(QStackedWidget*, ShellState&, SettingsBinder&, Host&,
                                       QWidget*);

    ShellState& state_;
    SettingsBinder& binder_;
    Host& host_;
    TouchKeyDialog* keyDialog_ = nullptr;
    TouchKeyPage* touchKeys_ = nullptr;
    KeeloqPage* keeloq_ = nullptr;
    VoicePage* voice_ = nullptr;
    ClockPage* clock_ = nullptr;
    PowerPage* power_ = nullptr;
    std::array<InputPage*, kInputCount> inputs_{};
};

// Appends main pages 1 to 8 to stack, in order: TabSheet2 (with
// pcGSMPageControl: 0 general GSM, 1-10 connections), tsClock, tsPower,
// TabSheet6 (PageControl3: 0 modes, 1 touch keys, 2 KeeLoq), TabSheet7
// (tPageControlInp: inputs 1-10), TabSheet8 (tsOutp4: outputs 1-4, relays 1-2),
// TabSheet1 (disabled) and tsVoiceMess. Every page is bound through binder and
// shown from the model; the add-key dialog is created with dialogParent as its
// parent. The returned object is owned by stack.
ConfigPages* AddConfigPages(QStackedWidget* stack, ShellState& state, SettingsBinder& binder,
                            Host& host, QWidget* dialogParent);

} // namespace kavel
