// Named files and DOS memory. Every file failure ends the program here,
// with a message that names the file.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

constexpr uint16_t file_name_table_size = 20;

// The name each DOS handle was opened under (the caller's buffer, not a copy).
extern const char* file_names[file_name_table_size];
void file_names_reset();

uint16_t open_named(const char* name);
uint16_t create_named(const char* name);
uint16_t read_named(uint16_t handle, FarPtr buffer, uint16_t count);
uint16_t write_named(uint16_t handle, FarPtr buffer, uint16_t count);
[[noreturn]] void report_file_error(const char* name, const char* what);
// size * count bytes in whole paragraphs; null when DOS has not enough.
FarPtr dos_alloc(uint32_t size, uint16_t count);
