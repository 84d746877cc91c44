// EPROM programming cycles: one byte each, with a fixed pulse train.
// Inline, so that the programming loop has its cycle in its body.
#pragma once

#include <stdint.h>

#include "platform/platform.h"
#include "toolkit/bus.h"

// The long programming pulse: one long_wait unit.
constexpr uint16_t program_pulse_units = 1;

// The chip held selected (CE# active throughout), WE# (the chip's PGM#)
// pulsed: one long pulse and two short ones.
inline void eprom_program_byte_we(RegisterPort port, uint16_t address, uint8_t data) {
    wait_port_writes(1);
    port_out32(register_port(port), bus_word(control_ce_oe, address, data));
    wait_port_writes(1);
    port_out32(register_port(port), bus_word(control_hold, address, data));
    wait_port_writes(1);
    port_out32(register_port(port), bus_word(control_strobe, address, data));
    long_wait(program_pulse_units);
    port_out32(register_port(port), bus_word(control_hold, address, data));
    wait_port_writes(2);
    port_out32(register_port(port), bus_word(control_strobe, address, data));
    wait_port_writes(1);
    port_out32(register_port(port), bus_word(control_hold, address, data));
    wait_port_writes(2);
    port_out32(register_port(port), bus_word(control_strobe, address, data));
    wait_port_writes(1);
    port_out32(register_port(port), bus_word(control_hold, address, data));
    wait_port_writes(2);
}

// From idle, CE# pulsed together with WE# for one long pulse, then idle
// again: the strobe that the 27C256's CE#/PGM# pin takes.
inline void eprom_program_byte_cs(RegisterPort port, uint16_t address, uint8_t data) {
    wait_port_writes(1);
    port_out32(register_port(port), bus_word(control_idle, address, data));
    wait_port_writes(4);
    port_out32(register_port(port), bus_word(control_strobe, address, data));
    long_wait(program_pulse_units);
    port_out32(register_port(port), bus_word(control_idle, address, data));
    wait_port_writes(4);
}
