// The machine of most hardware tests: one Realtek card, its I/O at E000h,
// and the card's flash ports there.
#pragma once

#include <stdint.h>

#include "sim/machine.h"
#include "tests/support/test_machine.h"

namespace test {

constexpr uint16_t flash_register = testing_support::default_io_base | testing_support::flash_register_offset;
constexpr uint16_t flash_data = testing_support::default_io_base | testing_support::flash_data_offset;

inline sim::MachineConfig one_card(uint32_t bar0 = testing_support::realtek_card.bar0) {
    sim::MachineConfig config;
    config.pci_functions = {testing_support::realtek_card_at(bar0)};
    return config;
}

}  // namespace test
