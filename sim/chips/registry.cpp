#include "sim/chips/registry.h"

#include "sim/chips/empty_socket.h"
#include "sim/chips/mask_rom.h"

namespace sim {

const std::vector<ChipInfo>& chip_catalog() {
    static const std::vector<ChipInfo> catalog = {
        {"none", "empty socket: the data lines float (FFh)", make_empty_socket},
        {"rom", "64 KiB mask ROM: drives its byte while CE# and OE# are active", make_mask_rom},
    };
    return catalog;
}

std::unique_ptr<ChipModel> make_chip(const std::string& name, const ChipFaults& faults) {
    for (const ChipInfo& info : chip_catalog()) {
        if (name == info.name) return info.make(faults);
    }
    return nullptr;
}

}  // namespace sim
