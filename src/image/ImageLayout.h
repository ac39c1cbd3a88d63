#pragma once
// Where each setting lives in the configuration image. Every section is one
// table of fields with absolute offsets; BuildImage and ApplyImage walk the
// tables in section order, so a field is described in one place for both
// directions, and a test can prove that no two fields share a byte.

#include "ConfigImage.h"
#include "SettingsFields.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kavel {

enum class Codec {
    Flag,        // 1 when ticked; reads ticked only for 1
    NonZeroFlag, // as Flag, but reads every value other than 0 as set (switching type)
    Bit,         // one bit of a mask byte; the byte is built whole, other bits 0
    Choice,      // entry index, -1 stored as 255; reads no selection beyond the list
    SmallNumber, // decimal text, low 8 bits
    Word,        // 0 to kInputLevelMax, two bytes, low byte first
    TimeOfDay,   // "HH:MM": hour byte, then minute byte
    PaddedText,  // up to kNameChars characters, 0 after a shorter text, 0 in the last byte
    CountedText, // up to kPhoneChars characters and one 0; read up to 16
    Record,      // a whole record written by its section's own step
};

struct ImageField {
    QString name;   // control name; for a Record, the record ("touchKey3", "template2Rule5")
    int offset = 0; // absolute offset in the image
    int width = 0;  // bytes the field owns
    Codec codec = Codec::Flag;
    int bit = 0;                     // Bit: which bit of the byte
    const FieldInfo* info = nullptr; // the setting; none for a Record
};

using SectionEncoder = std::optional<BuildError> (*)(const DeviceSettings&, ConfigImage&);
using SectionDecoder = void (*)(const ConfigImage&, DeviceSettings&);

struct ImageSection {
    QString name;
    int first = 0; // first byte of the section
    int size = 0;
    std::vector<ImageField> fields;
    // Sections whose records depend on a "used" state (keys, templates, fobs)
    // bring their own steps; the others are driven by their field table.
    SectionEncoder encode = nullptr;
    SectionDecoder decode = nullptr;
};

// The sections in the order BuildImage writes and ApplyImage reads them.
const std::vector<ImageSection>& ImageSections();

// Table-driven steps, for the sections without steps of their own.
std::optional<BuildError> EncodeFields(const std::vector<ImageField>& fields,
                                       const DeviceSettings& s, ConfigImage& image);
void DecodeFields(const std::vector<ImageField>& fields, const ConfigImage& image,
                  DeviceSettings& s);

// Builders the section units use for their tables.
ImageField Field(const QString& name, int offset, int width, Codec codec, int bit = 0);
ImageField RecordSpan(const QString& name, int offset, int width);
// The six reaction lists of one event, output 1-4 then relay 1-2, at
// consecutive bytes; key names the list of line m (ArmReactionKey, InputReactionKey).
void AddReactionFields(std::vector<ImageField>& fields, const std::function<QString(int m)>& key,
                       int firstOffset);

// Shared pieces of the encodings.
QString TwoDigits(int value); // leading "0" below 10, plain decimal above
QString ReadText(const ConfigImage& image, int offset, int maxCount);
// Text of at most maxCount characters and one 0 byte; bytes after it keep theirs.
void WriteText(ConfigImage& image, int offset, const QString& text, int maxCount);
// The error for a text with a character that code page 1251 cannot hold:
// such a text is refused rather than written with a stand-in character.
std::optional<BuildError> CheckCp1251(const QString& text, const QString& field);

// The sections, one unit each.
ImageSection GsmSection();
ImageSection ConnectionsSection();
ImageSection TestPointsSection();
ImageSection PowerSection();
ImageSection ModesSection();
ImageSection TouchKeysSection();
ImageSection TemplatesSection();
ImageSection FobsSection();
ImageSection InputsSection();
ImageSection OutputsSection();

} // namespace kavel
