// A chip model in the socket of the card model, driven as the programs' bus
// cycles drive it: each register word goes through sim::Rtl8139Card, which
// sets the socket's lines, and the socket passes a change on to the chip.
// Time moves by wait-port writes, or by hand for the edges of an access.
#pragma once

#include <stdint.h>

#include <string>

#include "sim/chips/registry.h"
#include "sim/rtl8139_card.h"
#include "tests/support/bus_cycles.h"

namespace testing_support {

class ChipBench : public WriteCycles<ChipBench> {
public:
    static constexpr sim::TimeNs wait_write_ns = 600;

    // The model of that name with `faults`; throws when there is none.
    explicit ChipBench(const std::string& chip_name, const sim::ChipFaults& faults = {});

    sim::ChipModel& chip() { return card_.socket().chip(); }
    sim::TimeNs now() const { return now_; }

    ChipBench& word(uint8_t control, uint32_t address, uint8_t data);
    ChipBench& wait(uint64_t writes);
    ChipBench& pass(sim::TimeNs ns);

    // What the chip drives on D0-D7 now.
    sim::DataOut sample() { return card_.socket().data_out(now_); }

    // The read cycles; a byte nobody drives reads as the floating bus, FFh.
    uint8_t rom_read_byte(uint32_t address);
    uint8_t rom_read_byte_w8(uint32_t address);
    uint8_t rom_read_byte_w10(uint32_t address);
    // A rom_read_byte that samples `waits` wait-port writes after the last
    // WE# rising edge; throws when that moment has passed.
    uint8_t rom_read_byte_at(uint32_t address, uint64_t waits);

private:
    uint8_t read_and_idle(ReadAndIdle read, uint32_t address);

    sim::Rtl8139Card card_;
    sim::TimeNs now_ = 0;
    sim::TimeNs last_we_rise_ = 0;
};

// A count the chip reports for --stats; throws when it reports none of that name.
uint64_t stat(const sim::ChipModel& chip, const std::string& name);

}  // namespace testing_support
