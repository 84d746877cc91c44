#include "variants/programs.h"

#include <strings.h>

#include "variants/entries.h"

namespace variants {

const ProgramEntry programs[program_count] = {
    {&program_catalog[0], bootrw_page_main}, {&program_catalog[1], bootrw_byte_main},
    {&program_catalog[2], epdump_64_main},   {&program_catalog[3], epdump_128_main},
    {&program_catalog[4], epdump_256_main},  {&program_catalog[5], epdump_512_main},
    {&program_catalog[6], eprog_64_main},    {&program_catalog[7], eprog_256_main},
    {&program_catalog[8], bootrw_1000_main},
};

const ProgramEntry* find_program(const char* name) {
    for (const ProgramEntry& p : programs) {
        if (strcasecmp(name, p.info->name) == 0 || strcasecmp(name, p.info->com_name) == 0) return &p;
    }
    return nullptr;
}

}  // namespace variants
