// What would go wrong, said before it does: when the program first waits
// for a key, before any step of it that touches the chip (or at the end,
// when the program stops before its first key). A warning is harm to the
// chip or the user's image; a note is what the program does by design, or
// what a file is.
//
// Warnings:
// - the chip is not a kind the program is made for (or the socket is empty);
// - the data file is one the program refuses (empty, or larger than it takes);
// - the data file is larger than the chip: its upper part wraps onto the
//   chip's lower addresses;
// - a PC expansion ROM image that a BIOS would not run, or that does not fit.
// Notes:
// - the chip is larger than the program reaches, as it is made to: the rest
//   is left alone (a programmer) or not copied (a reader);
// - what a PC expansion ROM image is and what it is for;
// - two host files in the drive folder that are one name on DOS.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc98run/guest_files.h"
#include "pc98run/options.h"
#include "variants/catalog.h"

namespace pc98run {

struct Said {
    bool warning;      // else a note
    std::string text;  // without "pc98run: warning: " or "note: " in front
};

// What pc98run knows of the machine around the run.
struct RunSetting {
    const RunOptions& options;
    size_t chip_bytes;                 // 0: an empty socket
    std::optional<uint32_t> card_ids;  // of the card whose socket holds the chip
    std::filesystem::path drive;       // the host folder that is drive A:
};

std::vector<Said> before_first_key(const RunSetting& setting, const GuestFiles& files);

// The IDs (vendor << 16 | device) of the card whose socket holds the chip;
// none when no card's socket does.
std::optional<uint32_t> socket_card_ids(const RunOptions& options);

// "pc98run does not know X.COM ...": said when a program pc98run does not
// know first writes to the chip, and the socket holds the fallback chip.
std::string unknown_program_warning(const RunOptions& options);

// The first bytes of the drive's file a DOS name names (as many as an
// expansion ROM's size field can cover); empty when there is none.
std::vector<uint8_t> host_file_head(const std::filesystem::path& drive, const std::string& dos_name);

// Whether `chip` (a --chip name) is one the program is made for.
bool made_for(const variants::ProgramInfo& program, const std::string& chip);

// A chip or file address as the programs print them: 4 hex digits, 5 above FFFFh.
std::string hex_address(uint64_t address);

// "0000h-FFFFh": the addresses first to last.
std::string range(uint64_t first, uint64_t last);

}  // namespace pc98run
