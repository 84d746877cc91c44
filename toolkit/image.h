// The ROM image buffer: loading the data file, showing heads, verifying
// the chip against the image, saving the image.
#pragma once

#include <stdint.h>

#include "toolkit/program_state.h"

constexpr uint32_t max_rom_file_size = 0x10000;
constexpr uint16_t head_bytes = 128;
constexpr uint16_t bytes_per_line = 16;
constexpr uint16_t max_read_piece = 0x8000;

// The image's size, for a loop over it. It is never more than 64 KiB
// (load_rom_file refuses a larger file); saying so lets the compiler use
// the loop's counter as the 16-bit address as it is, not widened each byte.
inline uint32_t image_size() {
    return program_state.file_size < max_rom_file_size ? program_state.file_size : max_rom_file_size;
}

// The image as a loop indexes it by the chip's address: its offset set back
// by the first address, so that one counter is both.
inline FarPtr chip_indexed(FarPtr image, uint16_t first_address) {
    return far_make(image.segment, static_cast<uint16_t>(image.offset - first_address));
}

void load_rom_file();
void show_file_head();
void show_rom_head();
// Shows the ROM head and lists every byte that differs from the image;
// returns how many did.
uint32_t verify_rom();
uint16_t save_rom_file();
