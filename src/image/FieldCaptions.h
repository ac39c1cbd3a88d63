#pragma once
// What the window calls each setting, with the page and group it sits in
// ("Вход 3: Верхняя граница"): the description of its key in the JSON
// Schema of the export, so an editor shows it beside the key.

#include <QString>

namespace kavel {

// The caption of the setting of that control name; empty for an unknown one.
QString FieldCaption(const QString& name);

} // namespace kavel
