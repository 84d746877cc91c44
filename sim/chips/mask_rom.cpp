#include "sim/chips/mask_rom.h"

namespace sim {

MaskRom::MaskRom(const ChipFaults& faults) : faults_(faults), contents_(capacity_bytes, 0xFF) {}

void MaskRom::lines_changed(const SocketLines& lines, TimeNs) { lines_ = lines; }

DataOut MaskRom::data_out(TimeNs) {
    const bool selected = !lines_.ce_n && !lines_.oe_n;
    if (!selected || faults_.dead) return DataOut{};
    const uint32_t address = lines_.address & (capacity_bytes - 1);
    // contents() is the caller's to resize; outside it the ROM reads as blank.
    uint8_t value = address < contents_.size() ? contents_[address] : 0xFF;
    if (faults_.stuck_address && (*faults_.stuck_address & (capacity_bytes - 1)) == address) {
        value = faults_.stuck_bit_value ? (value | faults_.stuck_bit_mask)
                                        : (value & ~faults_.stuck_bit_mask);
    }
    return DataOut{true, value};
}

std::unique_ptr<ChipModel> make_mask_rom(const ChipFaults& faults) { return std::make_unique<MaskRom>(faults); }

}  // namespace sim
