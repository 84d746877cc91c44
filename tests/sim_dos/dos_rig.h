// The DOS parts of the virtual PC-98 on their own, over a fresh drive folder
// that sits next to an "outside" folder a hostile name might try to reach.
#pragma once

#include <filesystem>
#include <string>

#include "sim/console.h"
#include "sim/dos.h"
#include "sim/dos_codes.h"
#include "sim/keyboard.h"
#include "sim/machine.h"
#include "sim/memory.h"
#include "tests/support/files.h"

namespace sim_dos_test {

namespace fs = std::filesystem;

// The access modes of "open", as the tests spell them.
constexpr uint8_t open_read = sim::dos_access_read_only;
constexpr uint8_t open_write = sim::dos_access_write_only;
constexpr uint8_t open_read_write = sim::dos_access_read_write;

struct DosRig {
    testing_support::TempFolder folder;
    fs::path top = folder.path();
    fs::path drive = top / "drive";
    fs::path outside = top / "outside";
    sim::MachineConfig config;
    sim::Memory memory;
    sim::Arena arena{memory};
    sim::Console console;
    sim::Keyboard keyboard;
    std::unique_ptr<sim::Dos> dos;

    explicit DosRig(std::optional<uint64_t> disk_free_bytes = std::nullopt) {
        fs::create_directory(drive);
        fs::create_directory(outside);
        config.drive = drive;
        config.disk_free_bytes = disk_free_bytes;
        dos = std::make_unique<sim::Dos>(memory, arena, console, keyboard, config);
    }

    // Puts an ASCIIZ string into guest memory at 1000h:offset.
    void put_guest(uint16_t offset, const std::string& bytes, bool nul = true) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            memory.write8(sim::Memory::linear(guest_segment, static_cast<uint16_t>(offset + i)),
                          static_cast<uint8_t>(bytes[i]));
        }
        if (nul) memory.write8(sim::Memory::linear(guest_segment, static_cast<uint16_t>(offset + bytes.size())), 0);
    }
    static constexpr uint16_t guest_segment = 0x1000;
};

}  // namespace sim_dos_test
