#pragma once
// Two configurations side by side: a project against the controller, two
// project files, or what was written against what reads back. Each
// difference names where the installer finds it (page, caption, control)
// and shows both values as the page shows them. The key, template and fob
// tables and the voice table differ by row; bytes of the image that belong
// to no field are compared too, since a controller that altered them did
// not keep what it was sent.

#include "files/VoiceTable.h"
#include "image/ConfigImage.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace kavel {

struct Difference {
    QString page;      // the page's objectName; empty for bytes of no field
    QString pageTitle; // its node in the page tree
    QString caption;   // the control's caption, or the row's ("Ключ 3")
    QString control;   // the objectName of the (first differing) control
    int row = 0;       // a table's row (key, template, fob, voice entry), from 1; 0 for the rest
    QString left;      // the value on the first side, as its page shows it
    QString right;     // on the second
    // A value typed by a person (a name, a number, a time, a file name): the
    // typed texts themselves, so that an empty one, which the page shows as
    // "(пусто)", and one that reads "(пусто)" stay apart in a line and in JSON.
    bool typed = false;
    QString leftTyped{};
    QString rightTyped{};
};

// The configurations of two images (bytes 0-1455, those that travel to the
// controller), in the order of the pages; with both voice tables, their
// entries too. None for equal images.
std::vector<Difference> CompareImages(const ConfigImage& left, const ConfigImage& right,
                                      const VoiceTableBlock* leftVoice = nullptr,
                                      const VoiceTableBlock* rightVoice = nullptr);

// One difference as one line: "Вход 3 / Название входа (eInp3Name): "Склад" -> "Гараж"";
// a typed value quoted, an empty one (пусто) without quotes, control
// characters escaped.
QString DifferenceLine(const Difference& d);
// Every difference as a JSON array of objects (page, pageTitle, caption,
// control, row, left, right), indented; a typed value as typed ("" when
// empty).
QByteArray DifferencesJson(const std::vector<Difference>& differences);

} // namespace kavel
