// The programs of the suite as data: names, .COM names, the chips each is
// made for, where it looks for its card and how far into the chip it
// reaches, each taken from its line in variants/program_list.h. Plain data,
// so that the runners can use it without linking the programs, and the
// programs' own constants can be taken from it at compile time.
#pragma once

#include <stdint.h>

#include "toolkit/image.h"
#include "toolkit/variant_config.h"

namespace variants {

inline constexpr int made_for_max = 5;

enum class ProgramKind : uint8_t {
    flash,   // programs a flash chip by its JEDEC commands
    reader,  // copies an EPROM into a file
    eprom,   // programs an EPROM
};

struct ProgramInfo {
    const char* name;          // "bootrw-page"
    const char* com_name;      // "BRWPAGE.COM"
    const char* default_chip;  // the chip kind pc98run puts in the socket by default
    bool reads_chip;           // a reader: its default chip holds a recognisable pattern, not blank
    // The chip kinds (as pc98run --chip names them) the program is made for,
    // the default first; null where there are fewer.
    const char* made_for[made_for_max];
    SearchOrder search_order;
    // The program's cycles reach chip addresses 0 to reach_bytes - 1: the
    // programmers 16 address bits (A16 is always low), the readers their
    // read size.
    uint32_t reach_bytes;
    // The most bytes of a data file the program takes; it refuses an empty
    // file and a larger one. 0: a reader, which takes no file.
    uint32_t largest_file_bytes;
    ProgramKind kind;
};

inline constexpr uint32_t sixteen_address_bits = 0x10000;

// Each program's place in program_catalog, by its id: program_index::eprog_64.
namespace program_index {
enum : int {
#define PROGRAM(id, ...) id,
#include "variants/program_list.h"
#undef PROGRAM
    count
};
}  // namespace program_index

inline constexpr int program_count = program_index::count;

#define PROGRAM_FIRST_OF(first, ...) first
#define PROGRAM(id, program_name, com_stem, program_kind, order, reach, largest_file, ...) \
    {.name = program_name,                                                                 \
     .com_name = #com_stem ".COM",                                                         \
     .default_chip = PROGRAM_FIRST_OF(__VA_ARGS__),                                        \
     .reads_chip = ProgramKind::program_kind == ProgramKind::reader,                       \
     .made_for = {__VA_ARGS__},                                                            \
     .search_order = SearchOrder::order,                                                   \
     .reach_bytes = reach,                                                                 \
     .largest_file_bytes = largest_file,                                                   \
     .kind = ProgramKind::program_kind},
inline constexpr ProgramInfo program_catalog[program_count] = {
#include "variants/program_list.h"
};
#undef PROGRAM
#undef PROGRAM_FIRST_OF

// Each program's record by its id, for its own constants:
// catalog::epdump_64.reach_bytes.
namespace catalog {
#define PROGRAM(id, ...) inline constexpr const ProgramInfo& id = program_catalog[program_index::id];
#include "variants/program_list.h"
#undef PROGRAM
}  // namespace catalog

inline constexpr bool program_reads_chip(const ProgramInfo& p) { return p.reads_chip; }

// Two names alike but for the case of their ASCII letters, as DOS's names are.
constexpr bool same_name_any_case(const char* a, const char* b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (upper(*a) != upper(*b)) return false;
    }
    return *a == *b;
}

// The program whose .COM name `file_name` is, in either case ("brwpage.com");
// null when it is none of them.
constexpr const ProgramInfo* program_by_com_name(const char* file_name) {
    for (const ProgramInfo& p : program_catalog) {
        if (same_name_any_case(file_name, p.com_name)) return &p;
    }
    return nullptr;
}

}  // namespace variants
