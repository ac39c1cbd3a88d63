// The map of the configuration image: every field at its place, no two fields
// sharing a byte, and the bytes that belong to no field left alone.
#include "image/ConfigImage.h"
#include "image/ImageLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kavel {
namespace {

// Checks the field tables returned by ImageSections against the byte map of the configuration
// image. The first test compares chosen fields with their expected offset, width, codec and bit.
// The second checks that sections follow the two-byte start mark in order and end before
// kImageChecksumOffset, that each field lies inside its section, and that Bit fields share a mask
// byte only through distinct bits. It also checks that exactly a known set of bytes belongs to no
// field. The third checks that names are unique and that each non-Record field links to a
// FieldInfo of the matching name and kind.
const ImageField* FindImageField(const QString& name) {
    for (const ImageSection& s : ImageSections()) {
        for (const ImageField& f : s.fields) {
            if (f.name == name)
                return &f;
        }
    }
    // Reached when no section holds the name; the ASSERT_NE at the caller then stops that case and
    // prints the name instead of dereferencing null.
    return nullptr;
}

// Records repeat at a fixed stride, so first, middle and last rows pin it: connections 45, 99 = 45
// + 2·27 and 288 = 45 + 9·27; inputs 756, 808 = 756 + 52 and 1224 = 756 + 9·52; touch keys 476 and
// 728 = 476 + 9·28; fobs 1372 and 1444 = 1372 + 6·12; template rules 351 and 471 = 351 + 24·5.
TEST(ImageLayout, FieldsSitWhereTheLayoutTablesSay) {
    struct Case {
        const char* name;
        int offset;
        int width;
        Codec codec;
        // Bit position inside a shared mask byte, and 0 for every other codec. For example, call
        // inputs 1 to 8 take bits 0 to 7 of byte 67, and byte 68 then holds inputs 9 and 10 in
        // bits 0 and 1, followed by the security and power bits 2 and 3.
        int bit;
    } cases[] = {
        // General GSM section.
        {"ePIN", 2, 10, Codec::PaddedText, 0},
        {"eSMSPass", 12, 10, Codec::PaddedText, 0},
        {"eDTMFPass", 22, 10, Codec::PaddedText, 0},
        {"cbDTMFListOnly", 32, 1, Codec::Flag, 0},
        {"cbSMSListOnly", 33, 1, Codec::Flag, 0},
        {"cbGSMLowBalance", 34, 1, Codec::Flag, 0},
        {"eGSMLowBalance", 35, 1, Codec::SmallNumber, 0},
        {"eBalansCode", 36, 9, Codec::PaddedText, 0},
        // Connections: first, third and last record.
        {"cbLink1En", 45, 1, Codec::Flag, 0},
        {"eTelNumLink1", 46, 18, Codec::CountedText, 0},
        {"cbCallEnLink1", 64, 1, Codec::Flag, 0},
        {"cbCallEnInp1Link1", 67, 1, Codec::Bit, 0},
        {"cbCallEnInp8Link1", 67, 1, Codec::Bit, 7},
        {"cbCallEnInp9Link1", 68, 1, Codec::Bit, 0},
        {"cbCallEnInp10Link1", 68, 1, Codec::Bit, 1},
        {"cbCallEnSecONLink1", 68, 1, Codec::Bit, 2},
        {"cbCallEnPowerFailLink1", 68, 1, Codec::Bit, 3},
        {"cbSMSEnLink1", 69, 1, Codec::Flag, 0},
        {"cbSMSEnInp3Link1", 70, 1, Codec::Bit, 2},
        {"cbSMSEnInp10Link1", 71, 1, Codec::Bit, 1},
        {"cbSMSEnSecONLink1", 71, 1, Codec::Bit, 2},
        {"cbSMSEnPowerFailLink1", 71, 1, Codec::Bit, 3},
        {"cbSMSEnTestMessLink1", 71, 1, Codec::Bit, 4},
        {"cbSMSEnBalansMessLink1", 71, 1, Codec::Bit, 5},
        {"cbLink3En", 99, 1, Codec::Flag, 0},
        {"cbLink10En", 288, 1, Codec::Flag, 0},
        {"cbSMSEnBalansMessLink10", 314, 1, Codec::Bit, 5},
        // Test points, power, modes.
        {"meCtrlTime1", 315, 2, Codec::TimeOfDay, 0},
        {"meCtrlTime5", 323, 2, Codec::TimeOfDay, 0},
        {"cbAlertTypePoint1", 326, 1, Codec::Choice, 0},
        {"cbAlertTypePoint5", 330, 1, Codec::Choice, 0},
        {"cbCreatePowerFailMess", 331, 1, Codec::Flag, 0},
        {"cbCreatePowerRecMess", 332, 1, Codec::Flag, 0},
        {"cbCreateBattLowMess", 334, 1, Codec::Flag, 0},
        {"cbTouch", 336, 1, Codec::Bit, 0},
        {"cbSMS", 336, 1, Codec::Bit, 1},
        {"cbDTMF", 336, 1, Codec::Bit, 2},
        {"cbKEELOQ", 336, 1, Codec::Bit, 3},
        {"cbUseSensor1ForARM", 337, 1, Codec::Flag, 0},
        {"eHighLevTimeout", 338, 1, Codec::SmallNumber, 0},
        {"cbOutp1DoWhenSecOn", 339, 1, Codec::Choice, 0},
        {"cbRele2DoWhenSecOn", 344, 1, Codec::Choice, 0},
        {"cbOutp1DoWhenSecOff", 345, 1, Codec::Choice, 0},
        {"cbRele2DoWhenSecOff", 350, 1, Codec::Choice, 0},
        // Records of their own.
        {"template1Rule1", 351, 5, Codec::Record, 0},
        {"template5Rule5", 471, 5, Codec::Record, 0},
        {"touchKey1", 476, 28, Codec::Record, 0},
        {"touchKey10", 728, 28, Codec::Record, 0},
        // Inputs: first and last record.
        {"cbEnInp1", 756, 1, Codec::Flag, 0},
        {"eInp1Name", 757, 10, Codec::PaddedText, 0},
        {"eInp1HighStateName", 767, 10, Codec::PaddedText, 0},
        {"eInp1LowStateName", 777, 10, Codec::PaddedText, 0},
        {"cbHighLevChoiceInp1", 787, 1, Codec::Choice, 0},
        {"eInp1MaxAlCount", 788, 1, Codec::SmallNumber, 0},
        {"tbHighBorderInp1", 789, 2, Codec::Word, 0},
        {"tbLowBorderInp1", 791, 2, Codec::Word, 0},
        {"eInp1TimeoutHighLev", 793, 1, Codec::SmallNumber, 0},
        {"eInp1RecTime", 794, 1, Codec::SmallNumber, 0},
        {"cbOutp1DoWhenInp1On", 796, 1, Codec::Choice, 0},
        {"cbRele2DoWhenInp1On", 801, 1, Codec::Choice, 0},
        {"cbOutp1DoWhenInp1Off", 802, 1, Codec::Choice, 0},
        {"cbEnInp2", 808, 1, Codec::Flag, 0},
        {"tbHighBorderInp2", 841, 2, Codec::Word, 0},
        {"cbEnInp10", 1224, 1, Codec::Flag, 0},
        {"cbRele2DoWhenInp10Off", 1275, 1, Codec::Choice, 0},
        // Outputs and relays.
        {"cbEnOutp1", 1276, 1, Codec::Flag, 0},
        {"eOutp1Name", 1277, 10, Codec::PaddedText, 0},
        {"cbOutp1Inv", 1287, 1, Codec::Flag, 0},
        {"rbOut1Impulse", 1288, 1, Codec::NonZeroFlag, 0},
        {"eOut1ImpulseLen", 1289, 1, Codec::SmallNumber, 0},
        {"cbOutp1EnSMSControl", 1290, 1, Codec::Flag, 0},
        {"cbOutp1EnDTMFControl", 1291, 1, Codec::Flag, 0},
        {"cbEnOutp4", 1324, 1, Codec::Flag, 0},
        {"cbEnRele1", 1340, 1, Codec::Flag, 0},
        {"eRele1Name", 1341, 10, Codec::PaddedText, 0},
        {"rbRele2Impulse", 1368, 1, Codec::NonZeroFlag, 0},
        {"cbRele2EnDTMFControl", 1371, 1, Codec::Flag, 0},
        // Fobs.
        {"keeloq1", 1372, 12, Codec::Record, 0},
        {"keeloq7", 1444, 12, Codec::Record, 0},
    };
    for (const Case& c : cases) {
        const ImageField* f = FindImageField(QString::fromLatin1(c.name));
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->offset, c.offset) << c.name;
        EXPECT_EQ(f->width, c.width) << c.name;
        EXPECT_EQ(f->codec, c.codec) << c.name;
        EXPECT_EQ(f->bit, c.bit) << c.name;
    }
}

TEST(ImageLayout, NoTwoFieldsShareABitAndEachLiesInItsSection) {
    // Bytes used by Bit fields, mapped to the bit numbers already claimed in them, so a repeated
    // bit shows up as a failed insert.
    std::map<int, std::set<int>> bitsOfByte; // mask bytes: bits taken
    std::map<int, QString> owner;            // other bytes: the field owning them
    // Keyed by first byte, so iterating the map visits sections in address order whatever order
    // ImageSections lists them in.
    std::map<int, const ImageSection*> byFirst;
    for (const ImageSection& s : ImageSections())
        byFirst[s.first] = &s;
    int previousEnd = 2; // sections follow the start mark without overlapping
    for (auto [first, s] : byFirst) {
        // Each section must start at or after the end of the one before it, with the first one
        // starting at 2 or later.
        EXPECT_GE(first, previousEnd) << s->name.toStdString();
        previousEnd = first + s->size;
        EXPECT_LE(previousEnd, kImageChecksumOffset) << s->name.toStdString();
    }
    for (const ImageSection& s : ImageSections()) {
        for (const ImageField& f : s.fields) {
            EXPECT_GE(f.offset, s.first) << f.name.toStdString();
            EXPECT_LE(f.offset + f.width, s.first + s.size) << f.name.toStdString();
            // Every byte of a field is checked, so a two-byte Word or an 18-byte number claims all
            // of its bytes.
            for (int b = f.offset; b < f.offset + f.width; ++b) {
                // A mask byte may hold several Bit fields, but none of them may reuse a bit, and
                // no whole-byte field may also own that byte.
                if (f.codec == Codec::Bit) {
                    EXPECT_FALSE(owner.count(b)) << f.name.toStdString() << " at " << b;
                    EXPECT_TRUE(bitsOfByte[b].insert(f.bit).second) << f.name.toStdString();
                } else {
                    // A whole-byte field fails if any earlier field, whether whole-byte or Bit,
                    // already touched the byte, so the check catches an overlap in either order.
                    EXPECT_FALSE(owner.count(b) || bitsOfByte.count(b))
                        << f.name.toStdString() << " overlaps " << owner[b].toStdString() << " at "
                        << b;
                    owner[b] = f.name;
                }
            }
        }
    }
    // Exactly these bytes up to the checksum place belong to no field.
    std::set<int> expectedFree{0, 1, 325, 333, 335};
    // Offsets +20 and +21 of each 27-byte connection record are gaps; for connection 1 these are
    // 65 and 66, between cbCallEnLink1 at 64 and the call mask at 67.
    for (int n = 0; n < kConnectionCount; ++n) {
        expectedFree.insert(45 + 27 * n + 20);
        expectedFree.insert(45 + 27 * n + 21);
    }
    // Offset +39 of each 52-byte input record is a gap; for input 1 that is 795, between
    // eInp1RecTime at 794 and cbOutp1DoWhenInp1On at 796.
    for (int n = 0; n < kInputCount; ++n)
        expectedFree.insert(756 + 52 * n + 39);
    std::set<int> free;
    for (int b = 0; b < kImageChecksumOffset; ++b) {
        if (!owner.count(b) && !bitsOfByte.count(b))
            free.insert(b);
    }
    // Comparing whole sets means an added field in a gap and a field dropped from the tables both
    // fail here.
    EXPECT_EQ(free, expectedFree);
}

// Record fields stand for a whole key, fob or rule row and have no single setting, so only their
// names are checked here.
TEST(ImageLayout, EveryImageFieldIsARegisteredSettingOfTheRightKind) {
    std::set<QString> seen;
    for (const ImageSection& s : ImageSections()) {
        for (const ImageField& f : s.fields) {
            EXPECT_TRUE(seen.insert(f.name).second) << f.name.toStdString();
            if (f.codec == Codec::Record)
                continue;
            // ASSERT stops the test, because the lines below dereference info.
            ASSERT_NE(f.info, nullptr);
            EXPECT_EQ(f.info->name, f.name);
            // Flag, NonZeroFlag and Bit all fall to the default case, so each of them must be
            // registered as a Flag setting.
            const FieldKind expected = [&] {
                switch (f.codec) {
                case Codec::Choice:
                    return FieldKind::Choice;
                case Codec::SmallNumber:
                    return FieldKind::Number;
                case Codec::Word:
                    return FieldKind::Word;
                case Codec::TimeOfDay:
                    return FieldKind::Time;
                case Codec::PaddedText:
                case Codec::CountedText:
                    return FieldKind::Text;
                default:
                    return FieldKind::Flag;
                }
            }();
            EXPECT_EQ(f.info->kind, expected) << f.name.toStdString();
        }
    }
}

} // namespace
} // namespace kavel
