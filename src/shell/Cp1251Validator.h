#pragma once
// Refuses characters that code page 1251 has no byte for, so that what the
// installer types is what reaches the device. Shared by the bound text edits
// and the add-key dialog's name.

#include "image/Encoding.h"

#include <QValidator>

namespace kavel {

class Cp1251Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return IsCp1251Text(input) ? Acceptable : Invalid;
    }
};

} // namespace kavel
