// The EPROM reader flow: copies the chip into a new file.
#pragma once

#include <stdint.h>

int eprom_reader_main();
// Saves a 64 KiB image in two writes of 32 KiB.
uint16_t save_rom_file_halves();
