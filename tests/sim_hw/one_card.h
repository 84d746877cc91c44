// The machine of most hardware tests: one Realtek card, its I/O at E000h,
// and the card's flash ports there.
#pragma once

#include <stdint.h>

#include "sim/machine.h"

namespace test {

constexpr uint16_t flash_register = 0xE0D4;
constexpr uint16_t flash_data = 0xE0D7;

inline sim::MachineConfig one_card(uint32_t bar0 = 0x0000E001) {
    sim::MachineConfig config;
    config.pci_functions = {{0x10EC, 0x8139, bar0}};
    return config;
}

}  // namespace test
