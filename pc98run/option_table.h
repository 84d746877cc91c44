// The option table inside pc98run's command line (options.cpp): one row an
// option, in groups of one file each, as --help shows them:
//   option_machine.cpp   the machine: drive, chip, cards, PCI BIOS, memory, faults, wait port
//   option_run.cpp       machine time, and the program's keyboard and streams
//   option_record.cpp    what to record, and the options that only say something and exit
// The parser, the file checks and --help (help_text.cpp) read the rows.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc98run/options.h"

namespace pc98run {

// What the options build up while they are read.
struct ParseState {
    CommandLine& line;
    bool cards_given = false;
    bool no_card = false;
    std::optional<uint64_t> chip_card_number;  // as given: 1 is the first --card
};

enum class PathUse { none, input, output, folder };

// One option. A path option names its field and what the file is for, and
// needs no code; every other option applies its value in `apply`, which
// returns what is wrong with the value ("" when nothing is).
struct OptionRow {
    const char* name;   // "--chip"
    const char* alias;  // "-h"; null: none
    const char* value;  // "MODEL" in --help; null: the option takes no value
    std::string help;   // lines of --help, '\n' between them
    std::filesystem::path RunOptions::*path = nullptr;
    PathUse use = PathUse::none;
    std::string (*apply)(ParseState& state, const std::string& value) = nullptr;
};

// The groups, each in --help's order.
const std::vector<OptionRow>& machine_options();
const std::vector<OptionRow>& time_options();
const std::vector<OptionRow>& stream_options();
const std::vector<OptionRow>& record_options();
const std::vector<OptionRow>& other_options();
// All of them, the groups in that order.
const std::vector<OptionRow>& option_table();

// A number in `base` of at most `max`, the whole of `text`; nullopt else.
std::optional<uint64_t> parse_number(std::string_view text, int base, uint64_t max);
// "bad value for --memory: '95' (wants 96 to 640)"
std::string bad_value(const char* option, const std::string& value, const std::string& wanted);
// "100", "96 to 640", "0 to 1FFFF": numbers as --help and the errors say them.
std::string hex_text(uint64_t value);
std::string decimal_range(uint64_t low, uint64_t high);
std::string hex_range(uint64_t low, uint64_t high);

}  // namespace pc98run
