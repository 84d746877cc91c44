// pc98run's command line: what to run and on which virtual PC-98.
//
//   pc98run [options] PROGRAM.COM [ARGUMENT...]
//
// The option names are an interface: scripts and tools outside the project
// call pc98run with them. One table (option_table.h, a file a group)
// holds every option: the parser and --help both come from it, and so do
// the checks of the files the options name.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc98run/timing_options.h"
#include "sim/chips/registry.h"
#include "sim/machine.h"
#include "toolkit/pci_ids.h"

namespace pc98run {

// No run of the nine programs comes near it: the longest (65,536 EPROM
// programming cycles of ~2,211 wait writes at ~2 instructions each) is
// about 3e8 instructions.
inline constexpr uint64_t default_max_instructions = 4'000'000'000;
// Wall time, waiting for keys included: an hour is more than any session
// of the nine programs, and ends any guest that is merely slow (a guest
// rewriting its own code runs about 1.7 us an instruction).
inline constexpr uint32_t default_max_seconds = 3'600;
inline constexpr uint32_t max_seconds_limit = 86'400;  // a day
inline constexpr uint32_t default_memory_kib = sim::MachineConfig::max_memory_kib;
inline constexpr uint32_t default_wait_ns = sim::MachineConfig::real_mode_wait_write_ns;
inline constexpr uint32_t default_card_bar0 = 0x0000E001;  // I/O BAR at E000h
// A --card without @BAR0 gets the window after the previous card's.
inline constexpr uint32_t card_window_step = 0x100;

struct RunOptions {
    std::filesystem::path program;  // the .COM file
    std::vector<std::string> args;  // its command line, one word each

    std::filesystem::path drive;          // empty: the current directory
    std::string chip;                     // a name of sim::chip_catalog(); empty: the program's own kind
    std::filesystem::path rom_file;       // starting contents; empty: none
    std::filesystem::path save_rom_file;  // contents at the end; empty: none
    std::vector<sim::PciFunction> cards{{realtek_vendor_id, realtek_device_id, default_card_bar0}};
    std::optional<size_t> chip_card;  // index into cards; unset: where the program looks
    bool pci_bios = true;
    sim::NoPciBios no_pci_bios = sim::NoPciBios::function_not_supported;  // with pci_bios false
    sim::MachineKind machine = sim::MachineKind::pc98;
    std::optional<uint64_t> disk_free_bytes;
    uint32_t memory_kib = default_memory_kib;
    uint32_t wait_ns = default_wait_ns;
    bool wait_ns_given = false;  // --wait-ns wins over the --cpu profile's
    TimingOptions timing;        // --cpu, --v86, --irq-load, --irq-at, --timing-report
    sim::ChipFaults faults;

    std::string keys;        // decoded: pressed one at a time, as the program waits
    std::string type_ahead;  // decoded: already in the BIOS buffer
    // Keys from the host when --keys run out: the terminal, or without --keys
    // a standard input that is no terminal, read as DOS reads a redirected
    // handle 0. False: none.
    bool host_keys = true;

    std::filesystem::path trace_file;
    std::filesystem::path stdout_file;  // the guest's raw standard output
    std::filesystem::path stderr_file;  // the guest's raw standard error
    std::filesystem::path stats_file;
    std::filesystem::path warnings_file;   // every chip warning, one a line
    std::filesystem::path check_rom_file;  // --check-rom: the image to check
    std::filesystem::path vcd_file;        // the chip's socket as a waveform
    std::filesystem::path report_file;     // the run as one HTML page
    bool raw = false;                      // no Shift-JIS to UTF-8 conversion on the host's streams
    bool quiet = false;                    // no verdict at the end

    uint64_t max_instructions = default_max_instructions;
    uint32_t max_seconds = default_max_seconds;  // 0: no bound
};

enum class Action { run, help, version, list_chips, list_cpus, check_rom };

struct CommandLine {
    Action action = Action::run;
    RunOptions options;
    std::string error;  // empty when the command line is good
};

// `words` is argv without argv[0]. Options end at the first word that is not
// one (the program) or at "--"; the words after the program are its own.
// Never throws for any words: a bad command line is an error in the result.
CommandLine parse_command_line(const std::vector<std::string>& words);

// C escapes \r \n \e \t \\ \xHH into bytes; nullopt (and *error) on a bad one.
std::optional<std::string> decode_keys(std::string_view escaped, std::string* error);

// A file an option names, and the option.
struct NamedPath {
    const char* option;
    std::filesystem::path path;
};
// The files the run will write (--trace, --stats, --save-rom, ...), each
// option that is given, in the order of the option table.
std::vector<NamedPath> output_paths(const RunOptions& options);
// The files options name for the run to read (--rom, ...), likewise.
std::vector<NamedPath> input_paths(const RunOptions& options);

std::string help_text();
std::string version_text();
std::string chip_list_text();

}  // namespace pc98run
