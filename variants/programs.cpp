#include "variants/programs.h"

#include "variants/entries.h"

namespace variants {

const ProgramEntry programs[program_count] = {
#define PROGRAM(id, ...) {&program_catalog[program_index::id], id##_main},
#include "variants/program_list.h"
#undef PROGRAM
};

}  // namespace variants
