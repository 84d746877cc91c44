// UV-erasable / one-time-programmable EPROMs of the 27C family in the
// boot-ROM socket: 27C64, 27C128, 27C256, 27C512 and 27C1000. One model,
// one record of facts per part; the wiring of each part in the socket and
// the model's rules are at the top of eprom_27c.cpp.
#pragma once

#include <memory>

#include "sim/chip_model.h"

namespace sim {

std::unique_ptr<ChipModel> make_27c64(const ChipFaults& faults);
std::unique_ptr<ChipModel> make_27c128(const ChipFaults& faults);
std::unique_ptr<ChipModel> make_27c256(const ChipFaults& faults);
// The 27C256 seated directly in a card's 28-pin socket, without the gate.
std::unique_ptr<ChipModel> make_27c256_seated_28_pin(const ChipFaults& faults);
std::unique_ptr<ChipModel> make_27c512(const ChipFaults& faults);
std::unique_ptr<ChipModel> make_27c1000(const ChipFaults& faults);

}  // namespace sim
