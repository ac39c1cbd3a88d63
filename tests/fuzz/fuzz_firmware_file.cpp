// The firmware-file reader on whole file bytes. Input: a byte whose bit 0
// asks for the file's checksum to be set right (so the header checks past it
// are reached too), then the file. A file that passes is described as the
// user sees it, its body and marker are built, and the file written again
// from what was read passes with the same contents.
#include "FuzzLink.h"

#include "firmware/FirmwareFile.h"
#include "image/Checksums.h"

using namespace kavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const bool fixChecksum = (in.Byte() & 1) != 0;
    QByteArray bytes = in.Rest();
    if (fixChecksum && bytes.size() >= 4) {
        const qsizetype body = bytes.size() - 4;
        const std::uint32_t sum = FileChecksum(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(body));
        for (int i = 0; i < 4; ++i)
            bytes[body + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
    }
    const FirmwareCheck check = CheckFirmwareFile(bytes);
    FirmwareProblemMessage(QStringLiteral("fuzz.update"), check.problem);
    if (!check.file)
        return 0;
    const FirmwareFile& file = *check.file;
    KAVEL_FUZZ_CHECK(!file.image.isEmpty() && file.image.size() <= kFirmwareMaxImage);
    DescribeFirmware(file);
    const QByteArray body = FirmwareBody(file.image);
    KAVEL_FUZZ_CHECK(body.size() == file.image.size() + kFirmwareBodyTail);
    FirmwareMarker(body.size());

    const FirmwareCheck again = CheckFirmwareFile(FirmwareFileBytes(file));
    if (file.text.size() + file.image.size() + kFirmwareHeaderSize + 4 <= kFirmwareMaxFileSize) {
        KAVEL_FUZZ_CHECK(again.file);
        KAVEL_FUZZ_CHECK(again.file->image == file.image && again.file->text == file.text);
        KAVEL_FUZZ_CHECK(again.file->infoValue3 == file.infoValue3);
    }
    return 0;
}
