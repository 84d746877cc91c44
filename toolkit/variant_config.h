// The build-time constants that make one program of the suite.
#pragma once

#include <stdint.h>

#include "platform/register_port.h"
#include "toolkit/card_search.h"

enum class MachineCheck : uint8_t { banner_only, pc98_probe };

// The texts and output channel that differ between the two message sets.
struct MessageSet {
    bool fatal_to_stderr;       // English: DOS write on handle 2; Japanese: put_text
    const char* abnormal_end;   // closes every fatal message
    const char* file_prompt;    // prompt of load_rom_file
    const char* empty_name;     // no name typed at that prompt
    const char* name_too_long;  // typed name does not fit file_name
    const char* empty_file;     // the data file holds no byte: nothing to program
    const char* file_error_head;
    const char* file_error_tail;
    const char* open_failed;
    const char* read_short;
    const char* create_failed;
    const char* write_short;
};

using ReadCycle = uint8_t (*)(RegisterPort port, uint16_t address);

// The parts of VariantConfig that one kind of program fills and its flow
// reads; the other kinds leave them empty (variants/program_main.h checks
// both at compile time).

// Flash and EPROM programmers: how the head and the verify read the chip;
// the programming loop run after the last key, one copy of it for each
// programming cycle with the cycle inlined into it.
struct ProgrammerPart {
    ReadCycle read_cycle = nullptr;
    void (*program_loop)() = nullptr;
};

// EPROM readers: the chip into the image, one copy of the loop per read
// wiring; a progress line every progress_interval bytes (a power of two);
// the image into the file.
struct ReaderPart {
    void (*copy_loop)() = nullptr;
    uint32_t read_size = 0;
    uint16_t progress_interval = 0;
    bool vpp_advice = false;
    uint16_t (*save_routine)() = nullptr;
};

// EPROM programmers: the texts around the programming and the verify.
struct EpromPart {
    const char* writing_caption = nullptr;
    const char* verify_caption = nullptr;  // null: none
    const char* closing_line = nullptr;    // null: none
};

// The common part, then one part per kind. Every program's record holds
// all three parts, the other kinds' empty: one layout for all nine, read by
// flows compiled apart from the programs.
struct VariantConfig {
    const char* banner;
    const char* purpose_line;
    MachineCheck machine_check;
    SearchOrder search_order;
    const char* not_found_text;
    const MessageSet* message_set;
    uint16_t rom_start;  // 0 in every program: the loops start at address 0 (program_main.h)

    ProgrammerPart programmer = {};
    ReaderPart reader = {};
    EpromPart eprom = {};
};
