// The EPROM programmer flow (28-pin and 32-pin) and its programming loops.
#pragma once

// The programming loop (eprom_write) of each cycle, for
// VariantConfig::programmer.program_loop, named for where the chip's PGM#
// is wired: on the socket's WE# (the 27C64, 27C128 and 27C1000), which
// eprom_program_byte_we pulses with CE# held; or on its CE# (the 27C256's
// CE#/PGM# pin), which eprom_program_byte_cs pulses together with WE#.
void eprom_write_pgm_on_we();
void eprom_write_pgm_on_ce();
int eprom_programmer_main();
