// A data file read as a PC expansion ROM, the image a PC's BIOS runs from a
// card's boot-ROM socket (a network-boot ROM, for one):
//
//   00h  55h AAh           the signature
//   02h  size              in blocks of 512 bytes; the BIOS maps this much
//   18h  PCIR pointer      16-bit offset of the PCI data structure, 0: none
//   all bytes of the size  add up to 00h (an 8-bit checksum)
//
// The PCI data structure: "PCIR", vendor ID, device ID (each 16-bit), then
// at 0Ah its length, at 0Dh the class code (programming interface,
// subclass, base class), at 10h the image length in blocks, at 14h the code
// type (00h x86 BIOS, 01h Open Firmware, 03h EFI). A PCI BIOS runs the ROM
// only on a card whose IDs these are.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc98run {

// What the image is checked against: the chip it goes into and the card in
// whose socket that chip sits, each where known.
struct RomSetting {
    std::string chip_name;             // "at29c010a"; empty: no chip
    uint64_t chip_bytes = 0;           // 0: no chip to check against
    std::optional<uint32_t> card_ids;  // vendor << 16 | device
};

struct RomFinding {
    bool warning;      // harm: a BIOS would not run it, or it does not fit
    std::string text;  // one line
};

// The bytes that matter of a file: every size the header can give.
inline constexpr size_t expansion_rom_max_bytes = 255 * 512;

// Nothing for a file that does not start with 55h AAh. `head` is the
// file's first bytes (at least the first expansion_rom_max_bytes where the
// file has them), `file_bytes` its length.
std::vector<RomFinding> check_expansion_rom(std::string_view name, const std::vector<uint8_t>& head,
                                            uint64_t file_bytes, const RomSetting& setting);

}  // namespace pc98run
