#pragma once
// What the main window owns for the whole run and lends to its pages and
// operations.

#include "files/DeviceFiles.h"
#include "files/VoiceTable.h"
#include "image/ConfigImage.h"
#include "image/DeviceSettings.h"

namespace kavel {

struct ShellState {
    DeviceSettings settings;
    ConfigImage image{};
    VoiceTableBlock voice{};
    // What the last refresh read from the controller's disk: the figures on
    // the voice page, the colours of its grid and the audio list dialog.
    DeviceFileList deviceFiles;
};

} // namespace kavel
