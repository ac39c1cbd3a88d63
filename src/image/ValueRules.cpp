#include "ValueRules.h"

#include "Encoding.h"

namespace kavel {

QString FieldEditRule(const QString& text, int max, const QString& def) {
    if (text.isEmpty())
        return def;
    int value = 0;
    if (ParseInteger(text, &value) && value > max)
        return QString::number(max);
    return text;
}

void ThresholdPair(InputSettings& input, bool upperMoved) {
    if (upperMoved) {
        if (input.tbHighBorderInp < input.tbLowBorderInp)
            input.tbLowBorderInp = input.tbHighBorderInp;
    } else if (input.tbLowBorderInp > input.tbHighBorderInp) {
        input.tbHighBorderInp = input.tbLowBorderInp;
    }
}

QString ThresholdPercentText(int position) {
    return QString::number(position * 100 / 4095) + QStringLiteral(" %");
}

} // namespace kavel
