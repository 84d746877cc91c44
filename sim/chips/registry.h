// The chip models pc98run and the tests can put in the socket, by name.
#pragma once

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/chip_model.h"

namespace sim {

// Faults a test or a dry run can give a chip. A model ignores the ones that
// make no sense for it.
struct ChipFaults {
    bool dead = false;                     // never drives the data lines
    bool erase_never_completes = false;    // JEDEC chips: the array stays as it was
    uint16_t erases_without_effect = 0;    // JEDEC chips: the first this many chip erases do nothing
    std::optional<uint32_t> stuck_address; // this byte has a stuck bit...
    uint8_t stuck_bit_mask = 0x01;         // ...this one...
    bool stuck_bit_value = false;          // ...reading as this
    std::optional<uint16_t> wrong_id;      // JEDEC ID (device << 8 | vendor) to answer instead
};

using ChipFactory = std::unique_ptr<ChipModel> (*)(const ChipFaults& faults);

struct ChipInfo {
    const char* name;         // as --chip takes it
    const char* description;  // one line for --list-chips
    ChipFactory make;
};

const std::vector<ChipInfo>& chip_catalog();
// Null when no model has that name.
std::unique_ptr<ChipModel> make_chip(const std::string& name, const ChipFaults& faults);

}  // namespace sim
