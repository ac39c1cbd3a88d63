#pragma once
// The JSON Schema (draft 2020-12) of the settings' JSON form (SettingsJson.h):
// every key with its caption as the description, its type and limits, and
// the entries of each list, so an editor checks and completes a site's
// settings kept as JSON.

#include <QByteArray>

namespace kavel {

QByteArray SettingsJsonSchema();

} // namespace kavel
