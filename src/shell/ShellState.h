#pragma once
// What the main window owns for the whole run and lends to its pages and
// operations.

#include "files/VoiceTable.h"
#include "image/ConfigImage.h"
#include "image/DeviceSettings.h"

#include <QStringList>

namespace kavel {

struct ShellState {
    DeviceSettings settings;
    ConfigImage image{};
    VoiceTableBlock voice{};
    QStringList deviceFileList;
    bool statusPollingEnabled = true;
    bool keyWait = false;
    int fobLearnCountdown = 0;
};

} // namespace kavel
