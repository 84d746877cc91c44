#include "sim/chips/registry.h"

#include "sim/chips/empty_socket.h"
#include "sim/chips/eprom_27c.h"
#include "sim/chips/jedec_page_flash.h"
#include "sim/chips/mask_rom.h"
#include "sim/chips/sst39sf.h"

namespace sim {

const std::vector<ChipInfo>& chip_catalog() {
    static const std::vector<ChipInfo> catalog = {
        {"none", "empty socket: the data lines float (FFh)", make_empty_socket, make_empty_socket},
        {"rom", "64 KiB mask ROM: drives its byte while CE# and OE# are active", make_mask_rom, make_mask_rom},
        {"27c64", "8 KiB EPROM, 28-pin: reads on CE#+OE#, programs on WE# (PGM#)", make_27c64},
        {"27c128", "16 KiB EPROM, 28-pin: reads on CE#+OE#, programs on WE# (PGM#)", make_27c128},
        {"27c256", "32 KiB EPROM, 28-pin: reads on OE# alone, programs on CE#+WE#", make_27c256,
         make_27c256_seated_28_pin},
        {"27c512", "64 KiB EPROM, 28-pin: reads on CE#+OE#, read only in this socket", make_27c512, make_27c512},
        {"27c1000", "128 KiB EPROM, 32-pin: reads on CE#+OE#, programs on WE# (PGM#)", make_27c1000},
        {"at29c512", "64 KiB flash, 128-byte page write, ID 1Fh 5Dh", make_at29c512},
        {"at29c010a", "128 KiB flash, 128-byte page write, ID 1Fh D5h", make_at29c010a},
        {"sst39sf010a", "128 KiB flash, byte program, ID BFh B5h", make_sst39sf010a},
    };
    return catalog;
}

std::unique_ptr<ChipModel> make_chip(const std::string& name, const ChipFaults& faults) {
    for (const ChipInfo& info : chip_catalog()) {
        if (name == info.name) return info.make(faults);
    }
    return nullptr;
}

std::unique_ptr<ChipModel> make_chip_in_28_pin_socket(const std::string& name, const ChipFaults& faults) {
    for (const ChipInfo& info : chip_catalog()) {
        if (name == info.name) return info.make_in_28_pin_socket ? info.make_in_28_pin_socket(faults) : nullptr;
    }
    return nullptr;
}

}  // namespace sim
