// The expansion-ROM check on any bytes: it reads nothing past the bytes it
// is given, whatever the size field and the PCIR pointer say, and says each
// finding in one line. The first byte picks the file's length as the check
// is told it (the bytes given, or more: a file longer than its head).
#include <stdint.h>

#include <string>
#include <vector>

#include "pc98run/expansion_rom.h"
#include "tests/fuzz/common/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<uint8_t> head(data + 1, data + size);
    const uint64_t file_bytes = head.size() + (data[0] & 0x80 ? uint64_t{data[0]} << 8 : 0);
    const pc98run::RomSetting setting{"at29c512", data[0] & 1 ? 0x10000u : 0u,
                                      data[0] & 2 ? std::optional<uint32_t>(0x10EC8139) : std::nullopt};
    const std::vector<pc98run::RomFinding> findings =
        pc98run::check_expansion_rom("ROM.BIN", head, file_bytes, setting);
    const bool rom = head.size() >= 2 && head[0] == 0x55 && head[1] == 0xAA;
    FUZZ_CHECK(rom || findings.empty(), "a file that is no ROM got a word");
    FUZZ_CHECK(!rom || !findings.empty(), "a ROM got no word");
    for (const pc98run::RomFinding& f : findings)
        FUZZ_CHECK(!f.text.empty() && f.text.find('\n') == std::string::npos, "a finding is not one line");
    return 0;
}
