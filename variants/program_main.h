// Each program's file is its VariantConfig and PROGRAM_ENTRY(id, config):
// the entry point <id>_main, which starts the program with `config` and
// runs the flow of the kind that its line in program_list.h names. The
// kind's parts of the config (toolkit/variant_config.h) are checked here,
// at compile time, against that kind: what the flow calls is set, the
// other kinds' parts are empty, and what the line holds is not written
// again differently.
//
// In the DOS build the entry is also the program's main; the host build
// calls it directly.
#pragma once

#include "eprom/eprom_programmer.h"
#include "flash/jedec_programmer.h"
#include "readers/eprom_reader.h"
#include "toolkit/startup.h"
#include "toolkit/variant_config.h"
#include "variants/catalog.h"

namespace variants {

// A pointer the config sets. A build with UBSan cannot compare the address
// of another file's function or data with null at compile time, and takes
// it as set; the DOS build of the same file, which every build makes, checks.
template <typename T>
constexpr bool is_set(T* pointer) {
    return __builtin_constant_p(pointer != nullptr) ? pointer != nullptr : true;
}

constexpr bool is_empty(const ProgrammerPart& p) { return !is_set(p.read_cycle) && !is_set(p.program_loop); }
constexpr bool is_empty(const ReaderPart& p) {
    return !is_set(p.copy_loop) && p.read_size == 0 && p.progress_interval == 0 && !p.vpp_advice &&
           !is_set(p.save_routine);
}
constexpr bool is_empty(const EpromPart& p) {
    return !is_set(p.writing_caption) && !is_set(p.verify_caption) && !is_set(p.closing_line);
}

// The copy loop reads whole runs of 32 bytes (readers/eprom_reader.cpp).
constexpr bool is_progress_interval(uint16_t interval) { return interval >= 32 && (interval & (interval - 1)) == 0; }

constexpr bool config_fits(const VariantConfig& c, const ProgramInfo& info) {
    const bool common = is_set(c.banner) && is_set(c.purpose_line) && is_set(c.not_found_text) &&
                        is_set(c.message_set) && c.search_order == info.search_order && c.rom_start == 0;
    switch (info.kind) {
    case ProgramKind::flash:
        return common && is_set(c.programmer.read_cycle) && is_set(c.programmer.program_loop) && is_empty(c.reader) &&
               is_empty(c.eprom);
    case ProgramKind::reader:
        return common && is_set(c.reader.copy_loop) && is_set(c.reader.save_routine) &&
               c.reader.read_size == info.reach_bytes && is_progress_interval(c.reader.progress_interval) &&
               is_empty(c.programmer) && is_empty(c.eprom);
    case ProgramKind::eprom:
        return common && is_set(c.programmer.read_cycle) && is_set(c.programmer.program_loop) &&
               is_set(c.eprom.writing_caption) && is_empty(c.reader);
    }
    return false;
}

template <ProgramKind kind>
int run_flow() {
    if constexpr (kind == ProgramKind::flash) return jedec_programmer_main();
    if constexpr (kind == ProgramKind::reader) return eprom_reader_main();
    if constexpr (kind == ProgramKind::eprom) return eprom_programmer_main();
}

}  // namespace variants

#if defined(PC98_DOS)
#define PROGRAM_MAIN(entry) \
    int main() { return entry(); }
#else
#define PROGRAM_MAIN(entry)
#endif

#define PROGRAM_ENTRY(id, config)                                                       \
    static_assert(variants::config_fits(config, variants::catalog::id),                 \
                  #id ": its config does not fit its kind in variants/program_list.h"); \
    int id##_main() {                                                                   \
        program_begin(config);                                                          \
        return variants::run_flow<variants::catalog::id.kind>();                        \
    }                                                                                   \
    PROGRAM_MAIN(id##_main)
