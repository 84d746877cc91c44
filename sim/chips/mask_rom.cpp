#include "sim/chips/mask_rom.h"

namespace sim {

MaskRom::MaskRom(const ChipFaults& faults) : ChipModel(capacity_bytes, faults) {}

void MaskRom::on_lines_changed(const SocketLines& lines, TimeNs) { lines_ = lines; }

DataOut MaskRom::on_data_out(TimeNs) {
    const bool selected = !lines_.ce_n && !lines_.oe_n;
    if (!selected) return DataOut{};
    return DataOut{true, read_cell(lines_.address)};
}

std::unique_ptr<ChipModel> make_mask_rom(const ChipFaults& faults) { return std::make_unique<MaskRom>(faults); }

}  // namespace sim
