// Bus cycles on the card's flash access register, and the units that time them.
//
// The chip in the boot-ROM socket is driven one register word at a time. A
// word carries the address (bits 0-15; A16, bit 16, is always 0), the
// software-access enable (bit 17), WE#, OE# and CE# (bits 18-20, active
// low) and the data byte (bits 24-31). Every step is timed by writes to the
// PC-98 wait port, nothing else.
//
// A cycle takes a RegisterPort, not the card's I/O base (see below).
// The cycles are inline: a loop that runs one a byte is [[gnu::flatten]],
// so the cycle is part of its body and the loop makes no call between the
// wait-port writes; it makes the port before the loop, and the compiler
// keeps it in DX across the cycle rather than making it again each byte.
// Such loops test at their end (do-while, with a check for none at all in
// front where that can be): optimising for size, the compiler would put
// the test at the top and a jump at the end, one instruction more a byte.
#pragma once

#include <stdint.h>

#include "platform/platform.h"
#include "platform/register_port.h"

// Control bytes (bits 16-23 of the word), named by the lines they make active.
constexpr uint8_t control_idle = 0x1E;     // nothing selected
constexpr uint8_t control_ce_oe = 0x06;    // CE# and OE#: a read, and the first word of a write
constexpr uint8_t control_oe_only = 0x16;  // OE# alone, CE# inactive
constexpr uint8_t control_hold = 0x0E;     // CE# alone, around a strobe
constexpr uint8_t control_strobe = 0x0A;   // CE# and WE#

constexpr uint8_t flash_register_offset = 0xD4;
constexpr uint8_t flash_data_offset = 0xD7;

constexpr uint32_t settle_wait_writes = 22;
constexpr uint32_t long_wait_settle_runs = 100;

constexpr uint32_t bus_word(uint8_t control, uint16_t address, uint8_t data) {
    return static_cast<uint32_t>(data) << 24 | static_cast<uint32_t>(control) << 16 | address;
}

// What a cycle takes: a port of the card's register page
// (platform/register_port.h); the cycle derives the flash access register
// (D4h) and its data byte (D7h) from its page. flash_register(io_base) is
// the register's own port: a loop makes it once, before its first cycle,
// and the compiler keeps it in DX and sees that the register derived from
// it is itself. A single cycle outside a loop takes card_page(io_base), the
// I/O base as it is, and derives both ports itself.
constexpr RegisterPort flash_register(uint16_t io_base) {
    return static_cast<RegisterPort>((io_base & 0xFF00) | flash_register_offset);
}

constexpr RegisterPort card_page(uint16_t io_base) { return static_cast<RegisterPort>(io_base); }

constexpr uint16_t register_port(RegisterPort port) {
    return static_cast<uint16_t>((static_cast<uint16_t>(port) & 0xFF00) | flash_register_offset);
}

constexpr uint16_t data_byte_port(RegisterPort port) {
    return static_cast<uint16_t>((static_cast<uint16_t>(port) & 0xFF00) | flash_data_offset);
}

__attribute__((always_inline)) inline void settle_wait() { wait_port_writes(settle_wait_writes); }

// n runs of 100 settle_wait; one loop of n * 2200 wait-port writes.
__attribute__((always_inline)) inline void long_wait(uint16_t n) {
    wait_port_writes(static_cast<uint32_t>(n) * long_wait_settle_runs * settle_wait_writes);
}

inline void bus_idle(RegisterPort port) {
    port_out32(register_port(port), bus_word(control_idle, 0, 0));
    wait_port_writes(4);
}

// The read of the flash chips and the 27C1000: the data byte alone at D7h,
// one wait-port write after the word. Leaves the chip selected with its
// outputs on until the next word.
inline uint8_t rom_read_byte(RegisterPort port, uint16_t address) {
    port_out32(register_port(port), bus_word(control_ce_oe, address, 0));
    wait_port_writes(1);
    uint8_t data = port_in8(data_byte_port(port));
    settle_wait();
    return data;
}

// How a 28-pin EPROM is read in this 32-pin socket, by how its CE# is
// wired: the read word's control byte, and the wait-port writes from the
// word to the sample. Both reads then read the whole register (the data in
// bits 24-31) and end with the idle word.
struct ReadWiring {
    uint8_t control;
    uint32_t sample_waits;
};

// The 27C64, 27C128 and 27C512: the chip's CE# is the socket's, so the read
// has CE# and OE# active; sampled after 8 writes ("w8").
constexpr ReadWiring ce_wired_read = {control_ce_oe, 8};
// The 27C256: its CE# pin doubles as PGM#, and the adapter pulls it low
// while the socket's OE# is low, so the chip is selected by OE# alone. The
// read has OE# active and CE# inactive; sampled after 10 writes ("w10").
constexpr ReadWiring ce_pgm_read = {control_oe_only, 10};

// Where a read's data byte joins the bytes read before it: below them
// (shift_in_top_byte; a single read passes 0 and has the byte in bits 0-7),
// or above them (shift_in_top_byte_above), as the copy loop gathers four in
// memory order.
enum class Gather { below, above };

// The read word `word` (its control byte the wiring's) for the wiring's
// sample waits, the register read back, then idle, each step followed by a
// settle_wait. The data byte is gathered into `collected` before the idle
// word needs EAX.
template <Gather gather = Gather::below>
__attribute__((always_inline)) inline uint32_t read_then_idle(RegisterPort port, uint32_t word, ReadWiring wiring,
                                                              uint32_t collected) {
    port_out32(register_port(port), word);
    wait_port_writes(wiring.sample_waits);
    uint32_t read = port_in32(register_port(port));
    settle_wait();
    collected = gather == Gather::below ? shift_in_top_byte(collected, read) : shift_in_top_byte_above(collected, read);
    port_out32(register_port(port), bus_word(control_idle, 0, 0));
    settle_wait();
    return collected;
}

__attribute__((always_inline)) inline uint8_t read_byte_wired(RegisterPort port, ReadWiring wiring, uint16_t address) {
    return static_cast<uint8_t>(read_then_idle(port, bus_word(wiring.control, address, 0), wiring, 0));
}

// The reads of the 28-pin EPROMs, named for their sample waits: w8 on the
// CE#-wired parts, w10 on the 27C256.
inline uint8_t rom_read_byte_w8(RegisterPort port, uint16_t address) {
    return read_byte_wired(port, ce_wired_read, address);
}
inline uint8_t rom_read_byte_w10(RegisterPort port, uint16_t address) {
    return read_byte_wired(port, ce_pgm_read, address);
}

// Starts with OE# active as well as CE# (06h), not the hold word; no wait
// between the hold word and the strobe. Ends with the chip selected and the
// byte on its lines.
inline void rom_write_byte(RegisterPort port, uint16_t address, uint8_t data) {
    uint16_t flash = register_port(port);
    port_out32(flash, bus_word(control_ce_oe, address, data));
    wait_port_writes(1);
    port_out32(flash, bus_word(control_hold, address, data));
    port_out32(flash, bus_word(control_strobe, address, data));
    wait_port_writes(1);
    port_out32(flash, bus_word(control_hold, address, data));
    wait_port_writes(1);
}
