#include "pc98run/options.h"

#include <stdio.h>
#include <strings.h>

#include <algorithm>
#include <charconv>

#include "pc98run/errors.h"
#include "pc98run/near_miss.h"
#include "sim/clock.h"
#include "sim/dos.h"
#include "sim/rtl8139_card.h"
#include "variants/catalog.h"

#ifndef PC98RUN_VERSION
#error "PC98RUN_VERSION (the project's version) must be defined"
#endif

namespace pc98run {

namespace {

constexpr uint8_t escape_key = 0x1B;
constexpr size_t help_column = 25;  // where the options' descriptions start in --help
constexpr size_t help_width = 76;   // the longest line of --help's paragraphs

std::optional<uint64_t> parse_number(std::string_view text, int base, uint64_t max) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc() || stop != end || value > max) return std::nullopt;
    return value;
}

// VVVV:DDDD or VVVV:DDDD@BAR0, hexadecimal, then ,28-pin or ,no-we for a
// card that wires its socket short of the full 32 pins.
std::optional<sim::PciFunction> parse_card(std::string_view text, uint32_t default_bar0) {
    sim::SocketWiring wiring = sim::SocketWiring::full_32_pin;
    if (const size_t comma = text.find(','); comma != std::string_view::npos) {
        const std::string_view name = text.substr(comma + 1);
        if (name == "28-pin")
            wiring = sim::SocketWiring::pins_28;
        else if (name == "no-we")
            wiring = sim::SocketWiring::we_inactive;
        else
            return std::nullopt;
        text = text.substr(0, comma);
    }
    const size_t at = text.find('@');
    const std::string_view ids = text.substr(0, at);
    const size_t colon = ids.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto vendor = parse_number(ids.substr(0, colon), 16, 0xFFFF);
    auto device = parse_number(ids.substr(colon + 1), 16, 0xFFFF);
    auto bar0 = at == std::string_view::npos ? std::optional<uint64_t>(default_bar0)
                                             : parse_number(text.substr(at + 1), 16, 0xFFFFFFFF);
    if (!vendor || !device || !bar0) return std::nullopt;
    return sim::PciFunction{static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*device),
                            static_cast<uint32_t>(*bar0), wiring};
}

// dead | erase-never-completes | erases-without-effect:N | stuck:ADDR:MASK:0or1 | wrong-id:XXXX
bool parse_fault(std::string_view text, sim::ChipFaults& faults) {
    constexpr std::string_view stuck = "stuck:";
    constexpr std::string_view wrong_id = "wrong-id:";
    constexpr std::string_view no_effect = "erases-without-effect:";
    if (text == "dead") {
        faults.dead = true;
        return true;
    }
    if (text == "erase-never-completes") {
        faults.erase_never_completes = true;
        return true;
    }
    if (text.starts_with(no_effect)) {
        auto count = parse_number(text.substr(no_effect.size()), 10, 0xFFFF);
        if (!count) return false;
        faults.erases_without_effect = static_cast<uint16_t>(*count);
        return true;
    }
    if (text.starts_with(wrong_id)) {
        auto id = parse_number(text.substr(wrong_id.size()), 16, 0xFFFF);
        if (!id) return false;
        faults.wrong_id = static_cast<uint16_t>(*id);
        return true;
    }
    if (text.starts_with(stuck)) {
        text.remove_prefix(stuck.size());
        const size_t first = text.find(':');
        const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
        if (second == std::string_view::npos) return false;
        auto address = parse_number(text.substr(0, first), 16, sim::Rtl8139Card::address_bits);
        auto mask = parse_number(text.substr(first + 1, second - first - 1), 16, 0xFF);
        auto value = parse_number(text.substr(second + 1), 10, 1);
        if (!address || !mask || *mask == 0 || !value) return false;
        faults.stuck_address = static_cast<uint32_t>(*address);
        faults.stuck_bit_mask = static_cast<uint8_t>(*mask);
        faults.stuck_bit_value = *value == 1;
        return true;
    }
    return false;
}

std::vector<std::string> chip_names() {
    std::vector<std::string> names;
    for (const sim::ChipInfo& info : sim::chip_catalog()) names.emplace_back(info.name);
    return names;
}

// What the options build up while they are read.
struct ParseState {
    CommandLine& line;
    bool cards_given = false;
    bool no_card = false;
    std::optional<uint64_t> chip_card_number;  // as given: 1 is the first --card
};

enum class Group { machine, time, keyboard_and_streams, record, other };
enum class PathUse { none, input, output, folder };

// One option. A path option names its field and what the file is for, and
// needs no code; every other option applies its value in `apply`, which
// returns what is wrong with the value ("" when nothing is).
struct OptionRow {
    const char* name;   // "--chip"
    const char* alias;  // "-h"; null: none
    const char* value;  // "MODEL" in --help; null: the option takes no value
    Group group;
    const char* help;  // lines of --help, '\n' between them
    std::filesystem::path RunOptions::*path = nullptr;
    PathUse use = PathUse::none;
    std::string (*apply)(ParseState& state, const std::string& value) = nullptr;
};

std::string bad_value(const char* option, const std::string& value, const std::string& wanted) {
    return std::string("bad value for ") + option + ": '" + value + "' (" + wanted + ")";
}

// The options of machine time: their own parser says what is wrong.
std::string timing_value(const char* option, const std::string& value,
                         std::string (*take)(TimingOptions&, std::string_view), TimingOptions& timing) {
    const std::string why = take(timing, value);
    return why.empty() ? "" : bad_value(option, value, why);
}

// "BRWPAGE.COM": a program's name where keys were meant.
bool looks_like_a_program(const std::string& value) {
    constexpr std::string_view com = ".com";
    return value.size() > com.size() && strcasecmp(value.c_str() + value.size() - com.size(), com.data()) == 0;
}

// --keys and --type-ahead: C escapes decoded, the keys after any given before.
std::string add_keys(const char* option, const std::string& value, std::string& keys) {
    std::string why;
    const std::optional<std::string> decoded = decode_keys(value, &why);
    if (!decoded) return bad_value(option, value, why);
    keys += *decoded;
    return "";
}

const std::vector<OptionRow>& option_table() {
    static const std::vector<OptionRow> table = {
        // The machine.
        {"--drive", nullptr, "DIR", Group::machine, "the guest's current drive (default: the current directory)",
         &RunOptions::drive, PathUse::folder},
        {"--chip", nullptr, "MODEL", Group::machine,
         "the chip in the socket (see --list-chips; any case);\n"
         "default: the program's own kind by its file name, else \"rom\"",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             if (value.empty()) return "option --chip wants a chip model's name (see --list-chips), not an empty one";
             std::string name = value;
             std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return tolower(c); });
             const std::vector<std::string> names = chip_names();
             if (std::find(names.begin(), names.end(), name) == names.end())
                 return "no chip model named '" + value + "' (see --list-chips)" + did_you_mean(value, names);
             s.line.options.chip = name;
             return "";
         }},
        {"--chip-card", nullptr, "N", Group::machine,
         "put the chip in the socket of the Nth --card (1 is the first)\n"
         "instead of the card the program settles on",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             auto n = parse_number(value, 10, UINT32_MAX);
             if (!n || *n == 0)
                 return bad_value("--chip-card", value, "wants 1 for the first --card, 2 for the next, ...");
             s.chip_card_number = *n;
             return "";
         }},
        {"--rom", nullptr, "FILE", Group::machine,
         "the chip's starting contents from offset 0; a shorter\n"
         "file leaves the rest as the model has it (FFh)",
         &RunOptions::rom_file, PathUse::input},
        {"--save-rom", nullptr, "FILE", Group::machine, "write the chip's contents at the end",
         &RunOptions::save_rom_file, PathUse::output},
        {"--card", nullptr, "VVVV:DDDD[@BAR0][,28-pin|,no-we]", Group::machine,
         "a PCI function, hexadecimal, repeatable, in PCI order\n"
         "(default one 10EC:8139@0000E001; without @BAR0 a card\n"
         "gets the I/O window 100h after the one before); ,28-pin:\n"
         "its socket has 28 pins (a 27C256 or 27C512, no WE#, no A16);\n"
         ",no-we: its socket's WE# is tied inactive",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             std::vector<sim::PciFunction>& cards = s.line.options.cards;
             if (!s.cards_given) cards.clear();
             s.cards_given = true;
             auto card = parse_card(value, default_card_bar0 + card_window_step * static_cast<uint32_t>(cards.size()));
             if (!card)
                 return bad_value("--card", value,
                                  "wants VVVV:DDDD or VVVV:DDDD@BAR0, hexadecimal, then ,28-pin or ,no-we or nothing");
             cards.push_back(*card);
             return "";
         }},
        {"--no-card", nullptr, nullptr, Group::machine, "no PCI function at all", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.no_card = true;
             return "";
         }},
        {"--no-pci-bios", nullptr, nullptr, Group::machine, "INT 1Ah AH=B1h answers \"function not supported\"",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.options.pci_bios = false;
             s.line.options.no_pci_bios = sim::NoPciBios::function_not_supported;
             return "";
         }},
        {"--pci-bios", nullptr, "none", Group::machine,
         "no PCI BIOS and no handler: INT 1Ah AH=B1h returns with\n"
         "every register and CF as they were",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             if (strcasecmp(value.c_str(), "none") != 0) return bad_value("--pci-bios", value, "wants none");
             s.line.options.pci_bios = false;
             s.line.options.no_pci_bios = sim::NoPciBios::no_handler;
             return "";
         }},
        {"--machine", nullptr, "pc98|ibm", Group::machine, "what the INT 1Ah AH=00h probe finds (default pc98)",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             if (strcasecmp(value.c_str(), "pc98") == 0) {
                 s.line.options.machine = sim::MachineKind::pc98;
             } else if (strcasecmp(value.c_str(), "ibm") == 0) {
                 s.line.options.machine = sim::MachineKind::ibm_pc;
             } else {
                 return bad_value("--machine", value, "wants pc98 or ibm") + did_you_mean(value, {"pc98", "ibm"});
             }
             return "";
         }},
        {"--memory", nullptr, "KIB", Group::machine, "conventional memory, 96 to 640 (default 640)", nullptr,
         PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             auto n = parse_number(value, 10, sim::MachineConfig::max_memory_kib);
             if (!n || *n < sim::MachineConfig::min_memory_kib) return bad_value("--memory", value, "wants 96 to 640");
             s.line.options.memory_kib = static_cast<uint32_t>(*n);
             return "";
         }},
        {"--disk-free", nullptr, "BYTES", Group::machine,
         "the drive takes at most this many more bytes, 0 to\n"
         "2147090432 (the most DOS sees of a disk)",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             auto n = parse_number(value, 10, sim::Dos::disk_visible_max_bytes);
             if (!n) return bad_value("--disk-free", value, "wants 0 to 2147090432 bytes");
             s.line.options.disk_free_bytes = *n;
             return "";
         }},
        {"--fault", nullptr, "F", Group::machine,
         "give the chip a fault, repeatable: dead,\n"
         "erase-never-completes, erases-without-effect:N (the\n"
         "first N chip erases do nothing, N 0 to 65535),\n"
         "stuck:ADDR:MASK:0or1 (hex address 0 to 1FFFF and bit\n"
         "mask 1 to FF), wrong-id:XXXX (hex JEDEC ID)",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             if (parse_fault(value, s.line.options.faults)) return "";
             return bad_value("--fault", value,
                              "wants dead, erase-never-completes, erases-without-effect:N (0 to 65535), "
                              "stuck:ADDR:MASK:0or1 (0 to 1FFFF, 1 to FF) or wrong-id:XXXX (0000 to FFFF)");
         }},
        {"--wait-ns", nullptr, "N", Group::machine,
         "one write to the wait port 5Fh lasts N ns, 10 to 10000\n"
         "(default 600, or the --cpu profile's)",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             auto n = parse_number(value, 10, sim::wait_write_max_ns);
             if (!n || *n < sim::wait_write_min_ns) return bad_value("--wait-ns", value, "wants 10 to 10000 nanoseconds");
             s.line.options.wait_ns = static_cast<uint32_t>(*n);
             s.line.options.wait_ns_given = true;
             return "";
         }},

        // Machine time.
        {"--cpu", nullptr, "NAME", Group::time,
         "a real PC-9821's time for each instruction, card access\n"
         "and wait-port write, and its CPU's instructions (see\n"
         "--list-cpus); default \"ideal\": only wait-port writes\n"
         "take time, on a 386",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) {
             return timing_value("--cpu", value, take_cpu, s.line.options.timing);
         }},
        {"--v86", nullptr, nullptr, Group::time,
         "DOS under a memory manager (virtual-8086 mode): a slower\n"
         "wait port, slower IN and OUT",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.options.timing.v86 = true;
             return "";
         }},
        {"--irq-load", nullptr, "PERIOD:LENGTH", Group::time,
         "a resident driver's interrupt takes the CPU for LENGTH\n"
         "every PERIOD, between two instructions (10ms:200us;\n"
         "units ns, us, ms, s), repeatable; PERIOD 10us to 3600s,\n"
         "LENGTH 1us to 1s and shorter; all loads together at\n"
         "most 99% of the CPU",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) {
             return timing_value("--irq-load", value, take_irq_load, s.line.options.timing);
         }},
        {"--irq-at", nullptr, "TIME:LENGTH", Group::time,
         "one interrupt of LENGTH at TIME, repeatable; TIME 0 to\n"
         "3600s, LENGTH 1us to 1s",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) {
             return timing_value("--irq-at", value, take_irq_at, s.line.options.timing);
         }},

        // The program's keyboard and streams.
        {"--keys", nullptr, "KEYS", Group::keyboard_and_streams,
         "keys pressed one at a time, each when the program next\n"
         "waits for a key; C escapes \\r \\n \\e \\t \\\\ \\xHH. When\n"
         "they run out: the terminal if standard input is one,\n"
         "else the run breaks off. Without --keys, a standard\n"
         "input that is no terminal gives the keys, its bytes in\n"
         "order, as DOS reads a redirected handle 0",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) {
             if (looks_like_a_program(value))
                 return "the value of --keys, " + value +
                        ", looks like a program: give the keys first (--keys '\\r\\r' " + value + " ...)";
             return add_keys("--keys", value, s.line.options.keys);
         }},
        {"--type-ahead", nullptr, "KEYS", Group::keyboard_and_streams,
         "keys already in the type-ahead buffer (0Ch discards them)", nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) {
             return add_keys("--type-ahead", value, s.line.options.type_ahead);
         }},
        {"--stdout", nullptr, "FILE", Group::keyboard_and_streams, "the guest's standard output, raw bytes, into FILE",
         &RunOptions::stdout_file, PathUse::output},
        {"--stderr", nullptr, "FILE", Group::keyboard_and_streams, "the guest's standard error, raw bytes, into FILE",
         &RunOptions::stderr_file, PathUse::output},
        {"--raw", nullptr, nullptr, Group::keyboard_and_streams,
         "no Shift-JIS to UTF-8 conversion on the host's streams", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.options.raw = true;
             return "";
         }},

        // What to record.
        {"--trace", nullptr, "FILE", Group::record, "the port trace (\"# pc98run trace 1\" format)",
         &RunOptions::trace_file, PathUse::output},
        {"--vcd", nullptr, "FILE", Group::record, "the chip's socket as a waveform (Value Change Dump)",
         &RunOptions::vcd_file, PathUse::output},
        {"--stats", nullptr, "FILE", Group::record, "run statistics, lines \"name value\"", &RunOptions::stats_file,
         PathUse::output},
        {"--warnings", nullptr, "FILE", Group::record, "every chip warning, one a line (the screen has one a kind)",
         &RunOptions::warnings_file, PathUse::output},
        {"--report", nullptr, "FILE", Group::record,
         "the run as one HTML page: verdict, chip map, timing\n"
         "margins, the bus cycles drawn, the interrupts",
         &RunOptions::report_file, PathUse::output},
        {"--max-instructions", nullptr, "N", Group::record,
         "break off after N instructions, 1 to 10000000000\n"
         "(default 4000000000); DOS's work counts too: 1 a\n"
         "byte shown or moved, 10 a memory block, 1000 a folder",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             auto n = parse_number(value, 10, sim::instructions_max);
             if (!n || *n == 0) return bad_value("--max-instructions", value, "wants 1 to 10000000000");
             s.line.options.max_instructions = *n;
             return "";
         }},
        {"--max-seconds", nullptr, "N", Group::record,
         "break off after N seconds of wall time, waiting for\n"
         "keys included, 0 to 86400 (default 3600; 0: no bound)",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             auto n = parse_number(value, 10, max_seconds_limit);
             if (!n) return bad_value("--max-seconds", value, "wants 0 to 86400 seconds, 0 for no bound");
             s.line.options.max_seconds = static_cast<uint32_t>(*n);
             return "";
         }},
        {"--timing-report", nullptr, nullptr, Group::record,
         "every datasheet timing limit the run exercised, its\n"
         "tightest value and margin, as a table after the run.\n"
         "With it, or with a machine time of --cpu, --v86 or an\n"
         "interrupt, each datasheet figure the programs' cycles\n"
         "miss by design is said once, as a note with both figures",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.options.timing.report = true;
             return "";
         }},
        {"--quiet", nullptr, nullptr, Group::record, "no verdict at the end", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.options.quiet = true;
             return "";
         }},

        {"--check-rom", nullptr, "FILE", Group::other,
         "check FILE as a PC expansion ROM image against the\n"
         "chip (--chip) and the card (--card), and exit: 0 when\n"
         "it is sound, 65 when it has problems",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             if (value.empty()) return "option --check-rom wants a file name, not an empty one";
             s.line.options.check_rom_file = value;
             s.line.action = Action::check_rom;
             return "";
         }},
        {"--list-chips", nullptr, nullptr, Group::other, "the chip models, and exit", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.action = Action::list_chips;
             return "";
         }},
        {"--list-cpus", nullptr, nullptr, Group::other, "the CPU profiles, and exit", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.action = Action::list_cpus;
             return "";
         }},
        {"--version", nullptr, nullptr, Group::other, "pc98run's version, and exit", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.action = Action::version;
             return "";
         }},
        {"--help", "-h", nullptr, Group::other, "this text, and exit", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.action = Action::help;
             return "";
         }},
    };
    return table;
}

const OptionRow* find_option(std::string_view name) {
    for (const OptionRow& row : option_table()) {
        if (name == row.name || (row.alias && name == row.alias)) return &row;
    }
    return nullptr;
}

std::vector<std::string> option_names() {
    std::vector<std::string> names;
    for (const OptionRow& row : option_table()) names.emplace_back(row.name);
    return names;
}

std::string apply_option(const OptionRow& row, ParseState& state, const std::string& value) {
    if (!row.path) return row.apply(state, value);
    if (value.empty())
        return std::string("option ") + row.name + " wants a " + (row.use == PathUse::folder ? "folder" : "file") +
               " name, not an empty one";
    state.line.options.*row.path = value;
    return "";
}

// What the options say together, once all are read.
std::string check_together(ParseState& state) {
    RunOptions& o = state.line.options;
    if (std::string why = timing_options_problem(o.timing); !why.empty()) return "--irq-load, --irq-at: " + why;
    if (state.no_card && state.cards_given) return "--card and --no-card contradict each other";
    if (state.no_card) o.cards.clear();
    if (!state.chip_card_number) return "";
    const uint64_t n = *state.chip_card_number;
    if (n > o.cards.size())
        return "--chip-card " + std::to_string(n) + ": the machine has " + std::to_string(o.cards.size()) +
               (o.cards.size() == 1 ? " card" : " cards");
    const sim::PciFunction& card = o.cards[n - 1];
    if (!sim::Rtl8139Card::is_family_member(card)) {
        char id[16];
        snprintf(id, sizeof id, "%04X:%04X", card.vendor_id, card.device_id);
        return "--chip-card " + std::to_string(n) + ": card " + std::to_string(n) + " (" + id +
               ") is no RTL8139-family card and has no boot-ROM socket";
    }
    o.chip_card = n - 1;
    return "";
}

}  // namespace

std::optional<std::string> decode_keys(std::string_view escaped, std::string* error) {
    std::string keys;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            keys += escaped[i];
            continue;
        }
        if (++i == escaped.size()) {
            *error = "a lone \\ at the end of the keys";
            return std::nullopt;
        }
        switch (escaped[i]) {
        case 'r': keys += '\r'; break;
        case 'n': keys += '\n'; break;
        case 't': keys += '\t'; break;
        case 'e': keys += static_cast<char>(escape_key); break;
        case '\\': keys += '\\'; break;
        case 'x': {
            auto value = parse_number(escaped.substr(i + 1, 2), 16, 0xFF);
            if (i + 2 >= escaped.size() || !value) {
                *error = "\\x wants two hexadecimal digits";
                return std::nullopt;
            }
            keys += static_cast<char>(*value);
            i += 2;
            break;
        }
        default: *error = std::string("unknown escape \\") + escaped[i] + " in the keys"; return std::nullopt;
        }
    }
    return keys;
}

CommandLine parse_command_line(const std::vector<std::string>& words) {
    CommandLine line;
    ParseState state{line, false, false, std::nullopt};
    size_t i = 0;
    auto fail = [&](const std::string& message) {
        line.error = one_line(message);
        return line;
    };
    for (; i < words.size(); ++i) {
        std::string name = words[i];
        if (name == "--") {
            ++i;
            break;
        }
        if (name.size() < 2 || name[0] != '-') break;
        std::optional<std::string> inline_value;
        if (size_t eq = name.find('='); eq != std::string::npos && name.starts_with("--")) {
            inline_value = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionRow* row = find_option(name);
        if (!row) return fail("unknown option " + name + did_you_mean(name, option_names()) + " (see --help)");
        std::string value;
        if (!row->value) {
            if (inline_value) return fail("option " + name + " takes no value");
        } else if (inline_value) {
            value = *inline_value;
        } else if (i + 1 < words.size()) {
            value = words[++i];
        } else {
            return fail("option " + name + " wants a value");
        }
        if (std::string wrong = apply_option(*row, state, value); !wrong.empty()) return fail(wrong);
    }
    if (std::string wrong = check_together(state); !wrong.empty()) return fail(wrong);
    if (line.action != Action::run) return line;
    if (i == words.size()) return fail("no program given (see --help)");
    if (words[i].empty()) return fail("the program's name is empty");
    line.options.program = words[i];
    line.options.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    return line;
}

namespace {

std::vector<NamedPath> paths_for(const RunOptions& options, PathUse use) {
    std::vector<NamedPath> paths;
    for (const OptionRow& row : option_table()) {
        if (row.use == use && !(options.*row.path).empty()) paths.push_back({row.name, options.*row.path});
    }
    return paths;
}

}  // namespace

std::vector<NamedPath> output_paths(const RunOptions& options) { return paths_for(options, PathUse::output); }
std::vector<NamedPath> input_paths(const RunOptions& options) { return paths_for(options, PathUse::input); }

namespace {

std::string option_lines(Group group) {
    std::string text;
    for (const OptionRow& row : option_table()) {
        if (row.group != group) continue;
        std::string left = std::string("  ") + row.name;
        if (row.alias) left += std::string(", ") + row.alias;
        if (row.value) left += std::string(" ") + row.value;
        left += left.size() + 2 <= help_column ? std::string(help_column - left.size(), ' ') : std::string("  ");
        std::string_view help = row.help;
        for (bool first = true; !help.empty(); first = false) {
            const size_t end = help.find('\n');
            text += (first ? left : std::string(help_column, ' ')) + std::string(help.substr(0, end)) + "\n";
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
    }
    return text;
}

// The .COM names of the programs `pick` takes, in the catalog's order and
// joined by ", "; without their ".COM" when `stems`.
std::string com_names(bool (*pick)(const variants::ProgramInfo&), bool stems) {
    std::string names;
    for (const variants::ProgramInfo& p : variants::program_catalog) {
        if (!pick(p)) continue;
        const std::string_view name = p.com_name;
        names += names.empty() ? "" : ", ";
        names += stems ? name.substr(0, name.find('.')) : name;
    }
    return names;
}

// `words` in lines of at most help_width, broken at spaces, as a paragraph
// of --help.
std::string paragraph(std::string_view words) {
    std::string text, line;
    while (!words.empty()) {
        const size_t space = words.find(' ');
        const std::string_view word = words.substr(0, space);
        words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
        if (!line.empty() && line.size() + 1 + word.size() > help_width) {
            text += line + "\n";
            line.clear();
        }
        line += line.empty() ? "" : " ";
        line += word;
    }
    return text + line + "\n";
}

}  // namespace

std::string help_text() {
    std::string text = R"(usage: pc98run [options] PROGRAM.COM [ARGUMENT...]

Runs a DOS .COM program on a virtual PC-98 with a PCI BIOS, an RTL8139 card
and a chip in its boot-ROM socket, and ends with the program's exit code.
pc98run's own lines start with "pc98run:" on standard error.

The machine:
)";
    text += option_lines(Group::machine);
    text +=
        "\nMachine time (of the .COM's instructions as the CPU emulator counts them;\n"
        "the programs' host build counts none):\n";
    text += option_lines(Group::time);
    text += "\nThe program's keyboard and streams:\n";
    text += option_lines(Group::keyboard_and_streams);
    text += "  Line input (handle 0) reads the host's standard input.\n";
    text += "\nWhat to record:\n";
    text += option_lines(Group::record);
    text += "\n";
    text += option_lines(Group::other);
    const auto accton_first = [](const variants::ProgramInfo& p) {
        return p.search_order == SearchOrder::accton_first;
    };
    text += "\n" + paragraph(
                       "Where the chip sits: in the socket of the card the program settles on, by its own "
                       "search order (Accton 1113:1211 first for " +
                       com_names(accton_first, false) +
                       "; Realtek 10EC:8139 first for the others and for a program pc98run does not know), "
                       "taking only the first PCI function of each ID pair and only with a usable I/O BAR0; "
                       "every other socket is empty. --chip-card N puts it in the Nth --card instead. The "
                       "trace's header and the verdict say which.");
    text += "\n" + paragraph(
                       "No output may be an input: an output file that is the program, the --rom file or a file "
                       "the program's arguments name in the drive folder (by any link, in any case) is a usage "
                       "error, and so is one in the drive folder where any DOS name reaches it; a name longer "
                       "than 8.3 (run.trace) keeps a file there out of the program's reach. Nothing is written "
                       "then.");
    text += "\n" + paragraph("With no --rom, the EPROM readers (" + com_names(variants::program_reads_chip, true) +
                             ") find their chip holding a recognisable pattern instead of a blank chip: byte n = "
                             "(n*7 + (n>>8)) & FFh. Every other chip starts all FFh.");
    text += R"(
The verdict: after a run of a program pc98run knows, or of any program that
wrote to the chip, pc98run says which chip sat in which socket, whether the
chip holds the data file the program read (or the file it created holds
the chip), what the program reported where that differs (a read-back that
listed differences, a refused file, ESC at a key, an error) and what became
of the chip then, how long the run takes on a real PC-98, and the chip's
warnings, one line a kind. Before the program's first key it warns of
harm: a file the program refuses or wraps, a chip it is not made for, a PC
expansion ROM image a BIOS would not run; what a program does by design (a
chip larger than it reaches) is a note.

Exit codes: the program's own when it ends by itself; pc98run's own are
)";
    for (const ExitCodeMeaning& e : own_exit_codes) {
        char line[160];
        snprintf(line, sizeof line, "  %d  %s\n", e.code, e.meaning);
        text += line;
    }
    return text;
}

std::string version_text() { return std::string("pc98run ") + PC98RUN_VERSION + "\n"; }

std::string chip_list_text() {
    std::string text;
    for (const sim::ChipInfo& info : sim::chip_catalog()) {
        char line[160];
        snprintf(line, sizeof line, "%-12s %s\n", info.name, info.description);
        text += line;
    }
    return text;
}

}  // namespace pc98run
