// The project-file reader on whole file bytes, as opening a project reads
// them. Input: the image key, a byte whose bit 0 asks for the file's
// checksum to be set right (so the header checks past it are reached
// too), then the file. A file that opens is applied to the settings and
// built again, as opening and saving do, and saved bytes of its image open
// to the same image.
#include "FuzzLink.h"

#include "image/Checksums.h"
#include "project/Project.h"

using namespace kavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::uint8_t key = in.Byte();
    const bool fixChecksum = (in.Byte() & 1) != 0;
    QByteArray bytes = in.Rest();
    if (fixChecksum && bytes.size() >= 4) {
        const qsizetype body = bytes.size() - 4;
        const std::uint32_t sum = FileChecksum(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(body));
        for (int i = 0; i < 4; ++i)
            bytes[body + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
    }
    const std::optional<ConfigImage> image = ParseProjectFile(bytes, key);
    if (!image)
        return 0;
    KAVEL_FUZZ_CHECK(ParseProjectFile(ProjectFileBytes(*image, key), key) == image);
    DeviceSettings settings;
    ApplyImage(*image, settings);
    ConfigImage built = *image;
    BuildImage(settings, built);
    return 0;
}
