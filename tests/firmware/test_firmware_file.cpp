// Firmware files: what is refused and why, and the bytes the update builds
// from the image (body, pages, marker record).
#include "firmware/FirmwareFile.h"

#include "image/Checksums.h"
#include "image/Encoding.h"
#include "link/FrameCodec.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavel {
namespace {

QByteArray Pattern(int size, int seed = 0) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7 + 5) & 0xFF);
    return bytes;
}

FirmwareFile Sample(int imageSize = 1000) {
    FirmwareFile file;
    file.info1 = 0xA1;
    file.info2 = 0xB2;
    file.infoValue1 = 0x01020304;
    file.infoValue2 = 7;
    file.infoValue3 = 0xFFFFFFFF;
    file.text = ToCp1251(QStringLiteral("Версия 2.1"));
    file.image = Pattern(imageSize);
    return file;
}

std::uint32_t Word(const QByteArray& bytes, int at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

void PutWord(QByteArray& bytes, int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The file checksum over everything before the last four bytes, stored there.
void Seal(QByteArray& bytes) {
    const qsizetype summed = bytes.size() - 4;
    PutWord(bytes, static_cast<int>(summed),
            FileChecksum(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                         static_cast<std::size_t>(summed)));
}

TEST(FirmwareFile, AWellFormedFileKeepsItsFieldsTextAndImage) {
    const FirmwareFile sample = Sample();
    const FirmwareCheck check = CheckFirmwareFile(FirmwareFileBytes(sample));
    ASSERT_TRUE(check.file);
    EXPECT_EQ(check.file->info1, sample.info1);
    EXPECT_EQ(check.file->info2, sample.info2);
    EXPECT_EQ(check.file->infoValue1, sample.infoValue1);
    EXPECT_EQ(check.file->infoValue2, sample.infoValue2);
    EXPECT_EQ(check.file->infoValue3, sample.infoValue3);
    EXPECT_EQ(check.file->text, sample.text);
    EXPECT_EQ(check.file->image, sample.image);
}

// Each case changes a well-formed file (then seals it with a matching
// checksum unless it says otherwise) and names why the file must be refused.
TEST(FirmwareFile, RefusedFilesSayWhy) {
    using Edit = std::function<void(QByteArray&)>;
    struct Case {
        const char* what;
        int imageSize;
        Edit edit;
        bool seal;
        std::optional<FirmwareProblem> problem; // nullopt: accepted
    };
    auto resize = [](qsizetype size) { return [size](QByteArray& b) { b.resize(size, '\0'); }; };
    auto word = [](int at, std::uint32_t v) {
        return [at, v](QByteArray& b) { PutWord(b, at, v); };
    };
    auto magic = [](const char* m) {
        return [m](QByteArray& b) { b.replace(0, 16, QByteArray(m, 16)); };
    };
    const Case cases[] = {
        // The size comes first: a 1023-byte file is refused as short whether
        // its checksum matches or not, so the checksum is never computed.
        {"1023 bytes, sealed", 900, resize(1023), true, FirmwareProblem::TooSmall},
        {"1023 bytes, unsealed", 900, resize(1023), false, FirmwareProblem::TooSmall},
        {"1024 bytes", 900, resize(1024), true, std::nullopt},
        {"200001 bytes", 1000, resize(200001), true, std::nullopt},
        {"200002 bytes", 1000, resize(200002), true, FirmwareProblem::TooLarge},
        {"one image byte changed", 1000,
         [](QByteArray& b) { b[500] = static_cast<char>(b[500] ^ 1); }, false,
         FirmwareProblem::Checksum},
        {"checksum stored big-endian", 1000,
         [](QByteArray& b) {
             const QByteArray sum = b.right(4);
             for (int i = 0; i < 4; ++i)
                 b[b.size() - 1 - i] = sum[i];
         },
         false, FirmwareProblem::Checksum},
        // The checksum is looked at before the header.
        {"wrong magic and checksum", 1000, magic("XorixFirwareFile"), false,
         FirmwareProblem::Checksum},
        {"magic in lower case", 1000, magic("vorixfirwarefile"), true, FirmwareProblem::Magic},
        {"magic with one letter's case changed", 1000, magic("VorixFirwarefile"), true,
         FirmwareProblem::Magic},
        {"magic spelt otherwise", 1000, magic("VorixFirmwareFil"), true, FirmwareProblem::Magic},
        {"magic ended early", 1000, magic("VorixFirwareFil\0"), true, FirmwareProblem::Magic},
        {"header length 53", 1000, word(16, 53), true, FirmwareProblem::HeaderSize},
        {"header length 55", 1000, word(16, 55), true, FirmwareProblem::HeaderSize},
        {"format 0", 1000, word(20, 0), true, FirmwareProblem::Format},
        {"format 2", 1000, word(20, 2), true, FirmwareProblem::Format},
        {"text one byte past the end", 1000,
         [](QByteArray& b) {
             PutWord(b, 42, static_cast<std::uint32_t>(b.size() - Word(b, 38) + 1));
         },
         true, FirmwareProblem::TextOutside},
        {"text length near 4 GiB", 1000, word(38, 0xFFFFFFF0u), true, FirmwareProblem::TextOutside},
        {"image one byte past the end", 1000,
         [](QByteArray& b) { PutWord(b, 50, static_cast<std::uint32_t>(b.size() - 1000 + 1)); },
         true, FirmwareProblem::ImageOutside},
        {"image offset near 4 GiB", 1000, word(50, 0xFFFFFF00u), true,
         FirmwareProblem::ImageOutside},
        {"image ending at the file's end", 1000,
         [](QByteArray& b) { PutWord(b, 50, static_cast<std::uint32_t>(b.size() - 1000)); }, true,
         std::nullopt},
        {"empty image", 1000, word(46, 0), true, FirmwareProblem::EmptyImage},
        // The body (image and 512 bytes) must fit the 200001-byte buffer.
        {"image of 199489 bytes", 199489, [](QByteArray&) {}, true, std::nullopt},
        {"image of 199490 bytes", 199490, [](QByteArray&) {}, true, FirmwareProblem::ImageTooLarge},
    };
    for (const Case& c : cases) {
        QByteArray bytes = FirmwareFileBytes(Sample(c.imageSize));
        c.edit(bytes);
        if (c.seal)
            Seal(bytes);
        const FirmwareCheck check = CheckFirmwareFile(bytes);
        if (!c.problem) {
            EXPECT_TRUE(check.file) << c.what;
            continue;
        }
        EXPECT_FALSE(check.file) << c.what;
        EXPECT_EQ(check.problem, *c.problem) << c.what;
    }
}

TEST(FirmwareFile, TheRefusalNamesTheFileAndTheReason) {
    const QString message =
        FirmwareProblemMessage(QStringLiteral("/tmp/new.update"), FirmwareProblem::Checksum);
    EXPECT_TRUE(message.contains(QStringLiteral("/tmp/new.update"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("контрольная сумма"))) << message.toStdString();
}

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

QByteArray MarkerBytes(qsizetype bodyLength) {
    const auto marker = FirmwareMarker(bodyLength);
    return QByteArray(reinterpret_cast<const char*>(marker.data()), marker.size());
}

// CRC-16/MODBUS over data followed by its own CRC, low byte first, is 0: a
// check of the stored CRC that does not repeat how it was put there.
void ExpectBodyOf(const QByteArray& image, const QByteArray& body) {
    ASSERT_EQ(body.size(), image.size() + 512);
    EXPECT_EQ(body.left(image.size()), image);
    EXPECT_EQ(body.mid(image.size(), 510), QByteArray(510, '\0'));
    EXPECT_EQ(Crc16Modbus(body), 0) << "CRC-16 low byte first in the last two bytes";
    EXPECT_NE(Crc16Modbus(body.left(body.size() - 2)), 0) << "not a trivially zero CRC";
}

TEST(FirmwareBody, AThousandByteImage) {
    const QByteArray image = Pattern(1000, 3);
    const QByteArray body = FirmwareBody(image);
    ExpectBodyOf(image, body);
    EXPECT_EQ(FirmwareBodyPages(body.size()), 3); // 1512 bytes, the last page holds 488
    EXPECT_EQ(MarkerBytes(body.size()), Hex("55010500 0000e807 00000000 0200001f"));
}

TEST(FirmwareBody, AnImageOfWholePagesFillsItsPagesExactly) {
    const QByteArray image = Pattern(1024, 4);
    const QByteArray body = FirmwareBody(image);
    ExpectBodyOf(image, body);
    EXPECT_EQ(body.size(), 3 * 512);
    EXPECT_EQ(FirmwareBodyPages(body.size()), 3); // the CRC ends page 3
    const QByteArray marker = MarkerBytes(body.size());
    EXPECT_EQ(marker.left(15), Hex("55010500 00000008 00000000 030000"));
    EXPECT_EQ(static_cast<std::uint8_t>(marker[15]),
              TransferChecksum(reinterpret_cast<const std::uint8_t*>(marker.constData()), 15));
}

// 300 full pages: byte 12 keeps only the low 8 bits of 300 (44), byte 13 stays 0.
TEST(FirmwareBody, MoreThan255PagesKeepTheLowByteOfTheCount) {
    const QByteArray image = Pattern(300 * 512 - 512, 5);
    const QByteArray body = FirmwareBody(image);
    ExpectBodyOf(image, body);
    EXPECT_EQ(FirmwareBodyPages(body.size()), 300);
    const QByteArray marker = MarkerBytes(body.size());
    // L + 512 = 154112 = 0x00025A00.
    EXPECT_EQ(marker.left(15), Hex("55010500 0000005a 02000000 2c0000"));
}

TEST(FirmwareDescription, ShowsTheTextSizePagesAndTime) {
    FirmwareFile file = Sample(64 * 1024);
    file.text = ToCp1251(QStringLiteral("Прошивка 3.0 для контроллера")) + QByteArray(6, '\0');
    const QString text = DescribeFirmware(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Прошивка 3.0 для контроллера\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("65536 байт"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Страниц памяти: 129"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("мин"))) << text.toStdString();
}

// Every page: three writes of about 211 and 139 wire bytes with 8-byte
// replies, and three reads whose replies (207 and 135 bytes) outlast the
// 100 ms wait. At 1.04 ms a byte a page takes about 1.23 s.
TEST(FirmwareDescription, TheExpectedTimeGrowsByAPageTime) {
    const auto one = ExpectedUpdateTime(1 * 512);
    const auto two = ExpectedUpdateTime(2 * 512);
    const auto page = two - one;
    EXPECT_GT(page.count(), 1200);
    EXPECT_LT(page.count(), 1260);
}

} // namespace
} // namespace kavel
