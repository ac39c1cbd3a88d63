// The journal of a firmware update in progress, as its file holds it: any
// bytes parse to nothing or to an entry whose fields agree with each other
// (the pages the size gives, verified within them, a 32-byte hash), which
// writes and parses again to itself and makes the texts the window shows.
#include "FuzzLink.h"

#include "firmware/FirmwareUpdate.h"

using namespace kavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<FirmwareJournalEntry> entry = ParseFirmwareJournal(bytes);
    if (!entry)
        return 0;
    KAVEL_FUZZ_CHECK(!entry->file.isEmpty());
    KAVEL_FUZZ_CHECK(entry->bodySha256.size() == 32);
    KAVEL_FUZZ_CHECK(entry->bodySize > kFirmwareBodyTail &&
                     entry->bodySize <= kFirmwareMaxFileSize);
    KAVEL_FUZZ_CHECK(entry->total == FirmwareBodyPages(entry->bodySize));
    KAVEL_FUZZ_CHECK(entry->verified >= 0 && entry->verified <= entry->total);
    KAVEL_FUZZ_CHECK(ParseFirmwareJournal(FirmwareJournalJson(*entry)) == entry);
    ResumeQuestion(*entry);
    ResumeSameFileQuestion(*entry);
    return 0;
}
