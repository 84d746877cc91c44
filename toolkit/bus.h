// Bus cycles on the card's flash access register, and the units that time them.
//
// The chip in the boot-ROM socket is driven one register word at a time. A
// word carries the address (bits 0-15; A16, bit 16, is always 0), the
// software-access enable (bit 17), WE#, OE# and CE# (bits 18-20, active
// low) and the data byte (bits 24-31). Every step is timed by writes to the
// PC-98 wait port, nothing else.
//
// The cycles are inline: a loop that runs one a byte is [[gnu::flatten]],
// so the cycle is part of its body and the loop makes no call between the
// wait-port writes. A cycle takes the card's I/O base and uses only its page
// (bits 8-15); such a loop hands it the register's port instead, computed
// once before the loop, and the compiler keeps that in DX across the cycle
// rather than computing it again each byte. Such loops test at their end
// (do-while, with a check for none at all in front where that can be):
// optimising for size, the compiler would put the test at the top and a
// jump at the end, one instruction more a byte.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// Control bytes (bits 16-23 of the word).
constexpr uint8_t control_idle = 0x1E;     // nothing selected
constexpr uint8_t control_read = 0x06;     // CE# and OE# active
constexpr uint8_t control_read_oe = 0x16;  // OE# active, CE# inactive
constexpr uint8_t control_hold = 0x0E;     // CE# active, around a strobe
constexpr uint8_t control_strobe = 0x0A;   // CE# and WE# active

constexpr uint8_t flash_register_offset = 0xD4;
constexpr uint8_t flash_data_offset = 0xD7;

constexpr uint32_t settle_wait_writes = 22;
constexpr uint32_t long_wait_settle_runs = 100;

constexpr uint32_t bus_word(uint8_t control, uint16_t address, uint8_t data) {
    return static_cast<uint32_t>(data) << 24 | static_cast<uint32_t>(control) << 16 | address;
}

constexpr uint16_t flash_register_port(uint16_t io_base) {
    return static_cast<uint16_t>((io_base & 0xFF00) | flash_register_offset);
}

constexpr uint16_t flash_data_port(uint16_t io_base) {
    return static_cast<uint16_t>((io_base & 0xFF00) | flash_data_offset);
}

__attribute__((always_inline)) inline void settle_wait() { wait_port_writes(settle_wait_writes); }

// n runs of 100 settle_wait; one loop of n * 2200 wait-port writes.
__attribute__((always_inline)) inline void long_wait(uint16_t n) {
    wait_port_writes(static_cast<uint32_t>(n) * long_wait_settle_runs * settle_wait_writes);
}

inline void bus_idle(uint16_t io_base) {
    port_out32(flash_register_port(io_base), bus_word(control_idle, 0, 0));
    wait_port_writes(4);
}

// Leaves the chip selected with its outputs on until the next word.
inline uint8_t rom_read_byte(uint16_t io_base, uint16_t address) {
    port_out32(flash_register_port(io_base), bus_word(control_read, address, 0));
    wait_port_writes(1);
    uint8_t data = port_in8(flash_data_port(io_base));
    settle_wait();
    return data;
}

// Where a read's data byte joins the bytes read before it: below them
// (shift_in_top_byte; a single read passes 0 and has the byte in bits 0-7),
// or above them (shift_in_top_byte_above), as the copy loop gathers four in
// memory order.
enum class Gather { below, above };

// Both reads that end with the idle word: the read word `word` for
// `sample_waits` wait-port writes, the register read back (the data in bits
// 24-31), then idle, each step followed by a settle_wait. The data byte is
// gathered into `collected` before the idle word needs EAX. On the
// register's port, so that a loop computes that once.
template <Gather gather = Gather::below>
__attribute__((always_inline)) inline uint32_t read_then_idle(uint16_t port, uint32_t word, uint32_t sample_waits,
                                                              uint32_t collected) {
    port_out32(port, word);
    wait_port_writes(sample_waits);
    uint32_t read = port_in32(port);
    settle_wait();
    collected = gather == Gather::below ? shift_in_top_byte(collected, read) : shift_in_top_byte_above(collected, read);
    port_out32(port, bus_word(control_idle, 0, 0));
    settle_wait();
    return collected;
}

constexpr uint32_t read_w8_sample_waits = 8;
constexpr uint32_t read_w10_sample_waits = 10;

// Reads with CE# inactive, as the 27C256 is wired in this socket.
inline uint8_t rom_read_byte_w10(uint16_t io_base, uint16_t address) {
    return static_cast<uint8_t>(
        read_then_idle(flash_register_port(io_base), bus_word(control_read_oe, address, 0), read_w10_sample_waits, 0));
}

inline uint8_t rom_read_byte_w8(uint16_t io_base, uint16_t address) {
    return static_cast<uint8_t>(
        read_then_idle(flash_register_port(io_base), bus_word(control_read, address, 0), read_w8_sample_waits, 0));
}

// Starts with OE# active (06h), not the hold word; no wait between the hold
// word and the strobe. Ends with the chip selected and the byte on its lines.
inline void rom_write_byte(uint16_t io_base, uint16_t address, uint8_t data) {
    uint16_t port = flash_register_port(io_base);
    port_out32(port, bus_word(control_read, address, data));
    wait_port_writes(1);
    port_out32(port, bus_word(control_hold, address, data));
    port_out32(port, bus_word(control_strobe, address, data));
    wait_port_writes(1);
    port_out32(port, bus_word(control_hold, address, data));
    wait_port_writes(1);
}
