// Connections 1-10, 27 bytes each from byte 45.
#include "ImageLayout.h"
#include "SectionSpans.h"

namespace kavel {

namespace {
// Offsets inside one record. +20 and +21 belong to no field; the telephone
// field's last bytes (+16 to +18) are never written.
constexpr int kEnable = 0;
// Offsets +20 and +21 are skipped between the call flag at +19 and the call input bytes at +22, so
// the record still ends at +26, its 27th byte.
constexpr int kTelNum = 1;
constexpr int kTelNumSize = 18;
constexpr int kCallEnable = 19;
constexpr int kCallInputs1to8 = 22;
constexpr int kCallOther = 23;
constexpr int kSmsEnable = 24;
constexpr int kSmsInputs1to8 = 25;
constexpr int kSmsOther = 26;

// The ten input bits of a source group: inputs 1-8 in the first byte, 9 and 10
// in bits 0 and 1 of the second.
void AddInputBits(std::vector<ImageField>& fields, bool sms, int link, int base, int low,
                  int other) {
    // Inputs 1-8 take bits 0-7 of the low byte (input 3 is bit 2). Inputs 9 and 10 take bits 0 and
    // 1 of the other byte, whose bits from 2 upward the caller fills with its own flags.
    for (int in = 1; in <= kInputCount; ++in) {
        const QString name = LinkInputKey(link, in, sms);
        if (in <= 8)
            fields.push_back(Field(name, base + low, 1, Codec::Bit, in - 1));
        else
            fields.push_back(Field(name, base + other, 1, Codec::Bit, in - 9));
    }
}
} // namespace

ImageSection ConnectionsSection() {
    // The section covers all connection records back to back, 27 bytes each, and ends where the
    // test points begin at 315.
    ImageSection s{QStringLiteral("connections"),
                   kConnectionsFirst,
                   kConnectionRecordSize * kConnectionCount,
                   {}};
    for (int n = 1; n <= kConnectionCount; ++n) {
        // Record n starts 27 bytes after record n-1. Connection 3 has base 45 + 27*2 = 99, so its
        // call input byte is 121 and its SMS other byte is 125.
        const int base = kConnectionsFirst + kConnectionRecordSize * (n - 1);
        auto& f = s.fields;
        auto name = [n](LinkField field) { return LinkKey(n, field); };
        f.push_back(Field(name(LinkField::Enable), base + kEnable, 1, Codec::Flag));
        f.push_back(
            Field(name(LinkField::TelNum), base + kTelNum, kTelNumSize, Codec::CountedText));
        f.push_back(Field(name(LinkField::CallEnable), base + kCallEnable, 1, Codec::Flag));
        AddInputBits(f, false, n, base, kCallInputs1to8, kCallOther);
        // The call other byte holds inputs 9-10 in bits 0-1, CallSecOn in bit 2 and CallPowerFail
        // in bit 3. The SMS other byte adds SmsTestMess and SmsBalansMess in bits 4 and 5, and its
        // bits 6-7 stay 0.
        f.push_back(Field(name(LinkField::CallSecOn), base + kCallOther, 1, Codec::Bit, 2));
        f.push_back(Field(name(LinkField::CallPowerFail), base + kCallOther, 1, Codec::Bit, 3));
        f.push_back(Field(name(LinkField::SmsEnable), base + kSmsEnable, 1, Codec::Flag));
        AddInputBits(f, true, n, base, kSmsInputs1to8, kSmsOther);
        f.push_back(Field(name(LinkField::SmsSecOn), base + kSmsOther, 1, Codec::Bit, 2));
        f.push_back(Field(name(LinkField::SmsPowerFail), base + kSmsOther, 1, Codec::Bit, 3));
        f.push_back(Field(name(LinkField::SmsTestMess), base + kSmsOther, 1, Codec::Bit, 4));
        f.push_back(Field(name(LinkField::SmsBalansMess), base + kSmsOther, 1, Codec::Bit, 5));
    }
    return s;
}

} // namespace kavel
