// A 64 KiB mask ROM, the simplest chip that answers a read.
//
// Wiring: a 28-pin part with the 27C512 pinout, seated at the bottom of the
// 32-pin socket; A0-A15 reach the chip, A16 is not connected (addresses wrap
// at 64 KiB). It has no write strobe: WE# and the data the card drives are
// ignored.
//
// Behaviour: drives contents[address] on D0-D7 while CE# and OE# are both
// active; floats otherwise. No access time is modelled: the byte is there as
// soon as the lines are. Contents start as FFh (what --rom replaces).
//
// Faults: `dead` never drives; `stuck_address` reads with the stuck bits.
#pragma once

#include <memory>

#include "sim/chip_model.h"

namespace sim {

class MaskRom : public ChipModel {
public:
    static constexpr uint32_t capacity_bytes = 0x10000;

    explicit MaskRom(const ChipFaults& faults);

    std::string name() const override { return "rom"; }

private:
    void on_lines_changed(const SocketLines& lines, TimeNs now) override;
    DataOut on_data_out(TimeNs now) override;
    SocketLines lines_;
};

std::unique_ptr<ChipModel> make_mask_rom(const ChipFaults& faults);

}  // namespace sim
