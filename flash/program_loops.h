// The two programming loops of the JEDEC programmers.
#pragma once

#include <stdint.h>

constexpr uint16_t flash_page_size = 128;
constexpr uint16_t page_program_wait = 15;  // long_wait units after each page

void page_write(uint16_t page_size);
void page_write_128();
void byte_write();
