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
// The two words together fill +33 to +36, and each stores a value v as v & 0xFF, then v >> 8.
constexpr int kLowBorder = 35;
constexpr int kTimeoutHighLev = 37;
constexpr int kRecTime = 38;
// The on-reactions fill +40 to +45 and the off-reactions fill +46 to +51, the record's last byte,
// so the two lists of six meet without a gap.
constexpr int kOnFirst = 40; // output 1-4, relay 1-2
constexpr int kOffFirst = 46;
} // namespace

ImageSection InputsSection() {
    ImageSection s{QStringLiteral("inputs"), kInputsFirst, kInputRecordSize * kInputCount, {}};
    for (int n = 1; n <= kInputCount; ++n) {
        // Input n starts 52 bytes after input n-1: input 2 at 808, input 10 at 756 + 52*9 = 1224.
        // Input 10's record ends at 1275, just before the outputs.
        const int base = kInputsFirst + kInputRecordSize * (n - 1);
        auto name = [n](InputField field) { return InputKey(n, field); };
        auto& f = s.fields;
        f.push_back(Field(name(InputField::Enable), base + kEnable, 1, Codec::Flag));
        f.push_back(
            Field(name(InputField::Name), base + kName, kNameFieldBytes, Codec::PaddedText));
        f.push_back(Field(name(InputField::HighStateName), base + kHighStateName, kNameFieldBytes,
                          Codec::PaddedText));
        f.push_back(Field(name(InputField::LowStateName), base + kLowStateName, kNameFieldBytes,
                          Codec::PaddedText));
        f.push_back(
            Field(name(InputField::HighLevChoice), base + kHighLevChoice, 1, Codec::Choice));
        // Upper before lower: the decode order the threshold rule depends on.
        f.push_back(Field(name(InputField::HighBorder), base + kHighBorder, 2, Codec::Word));
        f.push_back(Field(name(InputField::LowBorder), base + kLowBorder, 2, Codec::Word));
        // Fields are pushed in table order, not offset order: MaxAlCount at +32 comes after +37.
        // The walk follows the table, so only the position of the border pair is held to a rule.
        f.push_back(
            Field(name(InputField::TimeoutHighLev), base + kTimeoutHighLev, 1, Codec::SmallNumber));
        f.push_back(Field(name(InputField::MaxAlCount), base + kMaxAlCount, 1, Codec::SmallNumber));
        f.push_back(Field(name(InputField::RecTime), base + kRecTime, 1, Codec::SmallNumber));
        // The flag passed to InputReactionKey picks the on list (true) or the off list (false) of
        // input n for reaction line m.
        AddReactionFields(
            f, [n](int m) { return InputReactionKey(n, m, true); }, base + kOnFirst);
        AddReactionFields(
            f, [n](int m) { return InputReactionKey(n, m, false); }, base + kOffFirst);
    }
    return s;
}

} // namespace kavel
