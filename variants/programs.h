// The host build of the nine programs: one entry point each.
#pragma once

#include "variants/catalog.h"

namespace variants {

struct ProgramEntry {
    const ProgramInfo* info;
    int (*entry)();
};

// In the order of program_catalog.
extern const ProgramEntry programs[program_count];

}  // namespace variants
