#pragma once
// Project files (*.kvd) and the default configuration, as operations the GUI
// and the CLI share. Texts shown to the user come from here.

#include "files/VoiceTable.h"
#include "image/ConfigImage.h"
#include "link/Host.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kavel {

// The image key of project files: a setting whose default never changes, since
// files written with one key open only with the same key.
extern const std::uint8_t kDefaultImageKey;

// The default configuration image, bytes 0-1456 (the part that travels to the device).
const std::array<std::uint8_t, kImageDeviceBytes>& DefaultImage();

// Default image bytes 0-1456 over the image; the rest keeps its bytes. The
// caller applies it (NewProject does).
void LoadDefaultImage(ConfigImage& image);
// "Создать проект": default image and default voice table, both applied.
void NewProject(ConfigImage& image, VoiceTableBlock& voice, DeviceSettings& settings);

// Project file layout: header, scrambled image, file checksum.
inline constexpr int kProjectFileSize = 2096;
inline constexpr int kProjectHeaderSize = 44;
inline constexpr int kProjectMinFileSize = 48;    // shorter files are refused
inline constexpr int kProjectMaxFileSize = 25600; // longer files are refused

// Shown when an opened file is not a project file (or was damaged).
inline const QString kNotProjectFileMessage =
    QStringLiteral("Файл не является файлом проекта Kavel");

// Logged and shown as a warning when an opened file's image lacks the start
// mark; %1 is the file.
inline const QString kOtherImageKeyWarning = QStringLiteral(
    "Файл %1, возможно, записан с другим ключом образа: настройки могут быть прочитаны неверно");

// The image key as a setting or an option gives it: 0-255, decimal ("90") or
// hexadecimal with 0x ("0x5A"); a leading 0 does not make it octal.
std::optional<std::uint8_t> ParseImageKey(const QString& text);
// The "project/imageKey" setting (settings of "Kavel"/"Kavel"): the default
// key when it is not set; nullopt, with *bad set to the text, when it does
// not parse.
inline constexpr char kImageKeySetting[] = "project/imageKey";
std::optional<std::uint8_t> ConfiguredImageKey(QString* bad = nullptr);

// The 2096 bytes of a project file holding the image (no BuildImage here).
QByteArray ProjectFileBytes(const ConfigImage& image, std::uint8_t imageKey);
// The image of a project file's bytes, or nullopt when any check fails: size
// 48-25600, checksum, magic, header size 44, format word 1, image length 2048,
// image inside the file.
std::optional<ConfigImage> ParseProjectFile(const QByteArray& bytes, std::uint8_t imageKey);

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

} // namespace kavel
