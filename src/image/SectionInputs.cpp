// Alarm inputs 1-10, 52 bytes each from byte 756. Byte +39 belongs to no field.
#include "ImageLayout.h"
#include "SectionSpans.h"

namespace kavel {

namespace {
constexpr int kEnable = 0;
constexpr int kName = 1;
constexpr int kHighStateName = 11;
constexpr int kLowStateName = 21;
constexpr int kHighLevChoice = 31;
constexpr int kMaxAlCount = 32;
constexpr int kHighBorder = 33; // words at odd offsets, unaligned, low byte first
constexpr int kLowBorder = 35;
constexpr int kTimeoutHighLev = 37;
constexpr int kRecTime = 38;
constexpr int kOnFirst = 40; // output 1-4, relay 1-2
constexpr int kOffFirst = 46;
} // namespace

ImageSection InputsSection() {
    ImageSection s{QStringLiteral("inputs"), kInputsFirst, kInputRecordSize * kInputCount, {}};
    for (int n = 1; n <= kInputCount; ++n) {
        const int base = kInputsFirst + kInputRecordSize * (n - 1);
        auto name = [n](const char* pattern) { return QString::fromLatin1(pattern).arg(n); };
        auto& f = s.fields;
        f.push_back(Field(name("cbEnInp%1"), base + kEnable, 1, Codec::Flag));
        f.push_back(Field(name("eInp%1Name"), base + kName, kNameFieldBytes, Codec::PaddedText));
        f.push_back(Field(name("eInp%1HighStateName"), base + kHighStateName, kNameFieldBytes,
                          Codec::PaddedText));
        f.push_back(Field(name("eInp%1LowStateName"), base + kLowStateName, kNameFieldBytes,
                          Codec::PaddedText));
        f.push_back(Field(name("cbHighLevChoiceInp%1"), base + kHighLevChoice, 1, Codec::Choice));
        // Upper before lower: the decode order the threshold rule depends on.
        f.push_back(Field(name("tbHighBorderInp%1"), base + kHighBorder, 2, Codec::Word));
        f.push_back(Field(name("tbLowBorderInp%1"), base + kLowBorder, 2, Codec::Word));
        f.push_back(
            Field(name("eInp%1TimeoutHighLev"), base + kTimeoutHighLev, 1, Codec::SmallNumber));
        f.push_back(Field(name("eInp%1MaxAlCount"), base + kMaxAlCount, 1, Codec::SmallNumber));
        f.push_back(Field(name("eInp%1RecTime"), base + kRecTime, 1, Codec::SmallNumber));
        AddReactionFields(f, name("DoWhenInp%1On"), base + kOnFirst);
        AddReactionFields(f, name("DoWhenInp%1Off"), base + kOffFirst);
    }
    return s;
}

} // namespace kavel
