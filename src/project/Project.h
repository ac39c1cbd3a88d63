#pragma once
// Project files (*.kvd) and the default configuration, as operations the GUI
// and the CLI share. Texts shown to the user come from here.

#include "image/ConfigImage.h"
#include "files/VoiceTable.h"
#include "link/Host.h"

#include <QString>

#include <cstdint>

namespace kavel {

// The image key of project files: a setting whose default never changes, since
// files written with one key open only with the same key.
extern const std::uint8_t kDefaultImageKey;

// Default image bytes 0-1456 over the image (the rest keeps its bytes),
// then applied to the settings.
void LoadDefaultImage(ConfigImage& image);
// "Создать проект": default image and default voice table, both applied.
void NewProject(ConfigImage& image, VoiceTableBlock& voice, DeviceSettings& settings);

// BuildImage, then the file written whole through QSaveFile. On failure the
// message is shown through the host, the file on disk is left as it was, and
// false is returned.
bool SaveProject(const QString& path, std::uint8_t imageKey, const DeviceSettings& settings,
                 ConfigImage& image, Host& host);

// Opens a project file: logs "Открыт файл ..." and "Размер файла ...", checks it,
// applies the image and logs "Файл закрыт". A file that is not a valid project
// leaves image and settings unchanged and is reported through the host.
bool OpenProject(const QString& path, std::uint8_t imageKey, ConfigImage& image,
                 DeviceSettings& settings, Host& host);

}  // namespace kavel
