// The process-wide state every procedure of a program reads and sets.
#pragma once

#include <stdint.h>

#include "platform/platform.h"
#include "toolkit/variant_config.h"

constexpr uint16_t file_name_size = 256;

struct ProgramState {
    uint16_t io_base;  // the card's I/O base (BAR0, low byte clear); a cycle takes a RegisterPort made from it
    uint16_t pci_vendor_id;
    uint16_t pci_device_id;
    uint16_t rom_start;  // VariantConfig::rom_start, 0 in every program
    uint32_t rom_size;   // set with file_size, to the same value, wherever that is set
    uint32_t file_size;  // of the data file, or of the image a reader fills; at most 64 KiB
    FarPtr image;
    char file_name[file_name_size];
};

// The one state of the running program.
extern ProgramState program_state;

// The running program's constants, read through variant_config(); set
// once, by program_begin (toolkit/startup.h).
extern const VariantConfig* running_config;
const VariantConfig& variant_config();
