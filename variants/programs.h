// The nine programs of the suite, as the host build and the runners know them.
#pragma once

namespace variants {

struct ProgramEntry {
    const char* name;          // "bootrw-page"
    const char* com_name;      // "BRWPAGE.COM"
    int (*entry)();            // the program's main, host build
    const char* default_chip;  // the chip kind pc98run puts in the socket by default
};

// All nine, in the order of the suite's table.
extern const ProgramEntry programs[9];
// By name or .COM name (case-insensitive); null when unknown.
const ProgramEntry* find_program(const char* name);

}  // namespace variants
