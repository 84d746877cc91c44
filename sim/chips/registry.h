// The chip models pc98run and the tests can put in the socket, by name.
// The registry knows every model; no model knows the registry.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/chip_faults.h"
#include "sim/chip_model.h"

namespace sim {

using ChipFactory = std::unique_ptr<ChipModel> (*)(const ChipFaults& faults);

struct ChipInfo {
    const char* name;         // as --chip takes it
    const char* description;  // one line for --list-chips
    ChipFactory make;
    // The chip seated in a card's 28-pin socket (wired for a 27C256 or a
    // 27C512); null: it does not fit there.
    ChipFactory make_in_28_pin_socket = nullptr;
};

const std::vector<ChipInfo>& chip_catalog();
// Null when no model has that name.
std::unique_ptr<ChipModel> make_chip(const std::string& name, const ChipFaults& faults);
// The same in a 28-pin socket; null also when that chip does not fit there.
std::unique_ptr<ChipModel> make_chip_in_28_pin_socket(const std::string& name, const ChipFaults& faults);

}  // namespace sim
