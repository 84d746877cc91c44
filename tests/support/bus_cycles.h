// The programs' bus cycles on the card's flash access register, as the tests
// know them, written once for every bus a test plays them on: a ChipBench
// drives a chip model with them, an ExpectedTrace writes them down as the
// port trace a run should leave. A bus has word(control, address, data),
// one register word, and wait(writes), that many wait-port writes.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

namespace testing_support {

// Control bytes of the register word (its bits 16-23); 0 bits are active.
constexpr uint8_t control_idle = 0x1E;     // nothing selected
constexpr uint8_t control_read = 0x06;     // CE# and OE#
constexpr uint8_t control_read_oe = 0x16;  // OE# alone
constexpr uint8_t control_hold = 0x0E;     // CE#, around a strobe
constexpr uint8_t control_strobe = 0x0A;   // CE# and WE#

// The two reads that sample the whole register and end with the idle word,
// by the read word's control byte and the wait-port writes before the
// sample: rom_read_byte_w8 (CE# and OE#, 8) for the 28-pin EPROMs whose CE#
// is the socket's, rom_read_byte_w10 (OE# alone, 10) for the 27C256.
struct ReadAndIdle {
    uint8_t control;
    uint32_t writes_before_sample;
};
constexpr ReadAndIdle read_w8 = {control_read, 8};
constexpr ReadAndIdle read_w10 = {control_read_oe, 10};

constexpr uint32_t settle_wait_writes = 22;
constexpr uint32_t long_wait_writes = 100 * settle_wait_writes;  // one unit of long_wait

// The PC-98's wait port: each write to it takes the same time.
constexpr uint16_t wait_port = 0x5F;

// The card a test machine has unless it says otherwise: BAR0 0000E001h.
constexpr uint16_t default_io_base = 0xE000;
constexpr uint8_t flash_register_offset = 0xD4;
constexpr uint8_t flash_data_offset = 0xD7;

// The register word of a control byte, an address (A0-A16) and a data byte.
constexpr uint32_t register_word(uint8_t control, uint32_t address, uint8_t data) {
    return static_cast<uint32_t>(data) << 24 | static_cast<uint32_t>(control) << 16 | (address & 0x1FFFF);
}

// Write cycles as ROM address and data, in order.
using Cycles = std::vector<std::pair<uint16_t, uint8_t>>;

// The cycles that only write, for a bus deriving from WriteCycles<Bus>.
template <typename Bus>
class WriteCycles {
public:
    Bus& settle_wait() { return bus().wait(settle_wait_writes); }
    Bus& long_wait(uint64_t units) { return bus().wait(units * long_wait_writes); }
    Bus& bus_idle() { return bus().word(control_idle, 0, 0).wait(4); }

    Bus& rom_write_byte(uint32_t address, uint8_t data) {
        bus().word(control_read, address, data).wait(1);
        bus().word(control_hold, address, data).word(control_strobe, address, data).wait(1);
        return bus().word(control_hold, address, data).wait(1);
    }
    Bus& cycles(const Cycles& writes) {
        for (const auto& [address, data] : writes) rom_write_byte(address, data);
        return bus();
    }

    // eprom_program_byte_we: the long pulse, then three short ones.
    Bus& program_we(uint32_t address, uint8_t data, uint64_t long_pulse_writes = long_wait_writes) {
        bus().wait(1).word(control_read, address, data).wait(1);
        bus().word(control_hold, address, data).wait(1);
        bus().word(control_strobe, address, data).wait(long_pulse_writes);
        bus().word(control_hold, address, data).wait(2);
        for (int pulse = 0; pulse < 2; ++pulse) {
            bus().word(control_strobe, address, data).wait(1);
            bus().word(control_hold, address, data).wait(2);
        }
        return bus();
    }
    // eprom_program_byte_cs: one pulse of CE# and WE# from idle.
    Bus& program_cs(uint32_t address, uint8_t data, uint64_t long_pulse_writes = long_wait_writes) {
        bus().wait(1).word(control_idle, address, data).wait(4);
        bus().word(control_strobe, address, data).wait(long_pulse_writes);
        return bus().word(control_idle, address, data).wait(4);
    }

private:
    Bus& bus() { return static_cast<Bus&>(*this); }
};

}  // namespace testing_support
