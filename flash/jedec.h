// JEDEC software command sequences, written as bus cycles to the socket.
#pragma once

#include <stdint.h>

#include "toolkit/bus.h"

constexpr uint16_t jedec_address_1 = 0x5555;
constexpr uint16_t jedec_address_2 = 0x2AAA;
constexpr uint8_t jedec_unlock_1 = 0xAA;
constexpr uint8_t jedec_unlock_2 = 0x55;
constexpr uint8_t jedec_command_reset = 0xF0;
constexpr uint8_t jedec_command_id = 0x90;
constexpr uint8_t jedec_command_erase_setup = 0x80;
constexpr uint8_t jedec_command_chip_erase = 0x10;
constexpr uint8_t jedec_command_program = 0xA0;
constexpr uint8_t jedec_erased_byte = 0xFF;

constexpr uint16_t jedec_reset_wait = 55;    // long_wait units
constexpr uint16_t jedec_erase_wait = 2000;  // long_wait units
constexpr uint16_t jedec_erase_attempts = 25;

// Unlock, then `command` at 5555h. Inline: the byte-programming loop
// issues it once a byte.
inline void jedec_command(RegisterPort port, uint8_t command) {
    rom_write_byte(port, jedec_address_1, jedec_unlock_1);
    rom_write_byte(port, jedec_address_2, jedec_unlock_2);
    rom_write_byte(port, jedec_address_1, command);
}

void jedec_reset();
uint16_t jedec_read_id();
// 0 when the first file_size bytes read back erased; 1 after the attempt limit.
uint16_t jedec_chip_erase();
