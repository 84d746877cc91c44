// A virtual PC-98 for a test, described as pc98run describes the machine it
// runs a program on (RunOptions: cards, chip, faults, memory, machine kind,
// keys ...) and built by pc98run's own code, for a run of a program's host
// build and for a run of its .COM alike.
//
//   TestMachine m;
//   m.chip = "27c256";
//   m.faults.dead = true;
//   m.rom = {0x12, 0x34};
#pragma once

#include <stdint.h>

#include <filesystem>
#include <vector>

#include "pc98run/options.h"
#include "tests/support/bus_cycles.h"
#include "toolkit/pci_ids.h"

namespace testing_support {

struct TestMachine : pc98run::RunOptions {
    // The chip's starting contents from address 0, as --rom loads them
    // from a file; empty: none.
    std::vector<uint8_t> rom;
};

// The two cards of the family, with an I/O window at `bar0`.
constexpr sim::PciFunction realtek_card_at(uint32_t bar0) { return {realtek_vendor_id, realtek_device_id, bar0}; }
constexpr sim::PciFunction accton_card_at(uint32_t bar0) { return {accton_vendor_id, accton_device_id, bar0}; }
constexpr uint16_t accton_io_base = 0xD000;
inline constexpr sim::PciFunction realtek_card = realtek_card_at(default_io_base | bar_io_space);
inline constexpr sim::PciFunction accton_card = accton_card_at(accton_io_base | bar_io_space);

// pc98run's options for the machine, with its drive folder and the file of
// its chip's contents (written here) in `folder`.
pc98run::RunOptions run_options_in(const TestMachine& machine, const std::filesystem::path& folder);

}  // namespace testing_support
