// The ROM image buffer: loading the data file, showing heads, verifying
// the chip against the image, saving the image.
#pragma once

#include <stdint.h>

constexpr uint32_t max_rom_file_size = 0x10000;
constexpr uint16_t head_bytes = 128;
constexpr uint16_t bytes_per_line = 16;
constexpr uint16_t max_read_piece = 0x8000;

void load_rom_file();
void show_file_head();
void show_rom_head();
// Shows the ROM head and lists every byte that differs from the image;
// returns how many did.
uint32_t verify_rom();
uint16_t save_rom_file();
