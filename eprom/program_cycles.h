// EPROM programming cycles: one byte each, with a fixed pulse train.
#pragma once

#include <stdint.h>

constexpr uint16_t program_pulse_settle_runs = 100;  // settle_wait runs of the long pulse

// Chip held selected, WE# (PGM#) pulsed: one long pulse and two short ones.
void eprom_program_byte_we(uint16_t io_base, uint16_t address, uint8_t data);
// From deselected, CE# and WE# asserted together for one long pulse.
void eprom_program_byte_cs(uint16_t io_base, uint16_t address, uint8_t data);
