#include "pc98run/options.h"

#include <stdio.h>

#include <charconv>

namespace pc98run {

namespace {

constexpr uint32_t min_memory_kib = 96;  // the machine's DOS below 8000h and one 64 KiB program
constexpr uint32_t max_memory_kib = 640;
constexpr uint8_t escape_key = 0x1B;

std::optional<uint64_t> parse_number(std::string_view text, int base, uint64_t max) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc() || stop != end || value > max) return std::nullopt;
    return value;
}

// VVVV:DDDD or VVVV:DDDD@BAR0, hexadecimal.
std::optional<sim::PciFunction> parse_card(std::string_view text, uint32_t default_bar0) {
    const size_t colon = text.find(':');
    const size_t at = text.find('@');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view ids_end = text.substr(0, at);
    auto vendor = parse_number(ids_end.substr(0, colon), 16, 0xFFFF);
    auto device = parse_number(ids_end.substr(colon + 1), 16, 0xFFFF);
    auto bar0 = at == std::string_view::npos ? std::optional<uint64_t>(default_bar0)
                                             : parse_number(text.substr(at + 1), 16, 0xFFFFFFFF);
    if (!vendor || !device || !bar0) return std::nullopt;
    return sim::PciFunction{static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*device), static_cast<uint32_t>(*bar0)};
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
        auto address = parse_number(text.substr(0, first), 16, 0x1FFFF);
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

bool takes_value(const std::string& name) {
    static const char* const names[] = {
        "--drive", "--chip",  "--rom",    "--save-rom", "--card",      "--machine",   "--keys",
        "--type-ahead", "--trace", "--stdout", "--stderr", "--stats", "--max-instructions",
        "--disk-free",  "--memory", "--fault",  "--wait-ns",
    };
    for (const char* n : names) {
        if (name == n) return true;
    }
    return false;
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
        default:
            *error = std::string("unknown escape \\") + escaped[i] + " in the keys";
            return std::nullopt;
        }
    }
    return keys;
}

CommandLine parse_command_line(const std::vector<std::string>& words) {
    CommandLine line;
    RunOptions& o = line.options;
    bool cards_given = false;
    bool no_card = false;
    size_t i = 0;
    auto fail = [&](const std::string& message) {
        line.error = message;
        return line;
    };
    for (; i < words.size(); ++i) {
        std::string name = words[i];
        if (name == "--") {
            ++i;
            break;
        }
        if (!name.starts_with("--")) break;
        std::optional<std::string> inline_value;
        if (size_t eq = name.find('='); eq != std::string::npos) {
            inline_value = name.substr(eq + 1);
            name.resize(eq);
        }
        // Options that take no value.
        if (name == "--help" || name == "--list-chips" || name == "--no-card" || name == "--no-pci-bios" ||
            name == "--raw") {
            if (inline_value) return fail("option " + name + " takes no value");
            if (name == "--help") line.action = Action::help;
            if (name == "--list-chips") line.action = Action::list_chips;
            if (name == "--no-card") no_card = true;
            if (name == "--no-pci-bios") o.pci_bios = false;
            if (name == "--raw") o.raw = true;
            continue;
        }
        if (!takes_value(name)) return fail("unknown option " + name + " (see --help)");
        std::string value;
        if (inline_value) {
            value = *inline_value;
        } else if (i + 1 < words.size()) {
            value = words[++i];
        } else {
            return fail("option " + name + " wants a value");
        }
        const std::string bad_value = "bad value for " + name + ": " + value;
        if (name == "--drive") {
            o.drive = value;
        } else if (name == "--chip") {
            o.chip = value;
        } else if (name == "--rom") {
            o.rom_file = value;
        } else if (name == "--save-rom") {
            o.save_rom_file = value;
        } else if (name == "--card") {
            if (!cards_given) o.cards.clear();
            cards_given = true;
            auto card = parse_card(value, default_card_bar0 + card_window_step * static_cast<uint32_t>(o.cards.size()));
            if (!card) return fail(bad_value + " (wants VVVV:DDDD or VVVV:DDDD@BAR0, hexadecimal)");
            o.cards.push_back(*card);
        } else if (name == "--machine") {
            if (value == "pc98") {
                o.machine = sim::MachineKind::pc98;
            } else if (value == "ibm") {
                o.machine = sim::MachineKind::ibm_pc;
            } else {
                return fail(bad_value + " (wants pc98 or ibm)");
            }
        } else if (name == "--keys" || name == "--type-ahead") {
            std::string why;
            auto keys = decode_keys(value, &why);
            if (!keys) return fail(bad_value + " (" + why + ")");
            (name == "--keys" ? o.keys : o.type_ahead) += *keys;
        } else if (name == "--trace") {
            o.trace_file = value;
        } else if (name == "--stdout") {
            o.stdout_file = value;
        } else if (name == "--stderr") {
            o.stderr_file = value;
        } else if (name == "--stats") {
            o.stats_file = value;
        } else if (name == "--max-instructions") {
            auto n = parse_number(value, 10, UINT64_MAX);
            if (!n || *n == 0) return fail(bad_value);
            o.max_instructions = *n;
        } else if (name == "--disk-free") {
            auto n = parse_number(value, 10, UINT64_MAX);
            if (!n) return fail(bad_value);
            o.disk_free_bytes = *n;
        } else if (name == "--memory") {
            auto n = parse_number(value, 10, max_memory_kib);
            if (!n || *n < min_memory_kib) return fail(bad_value + " (wants 96 to 640)");
            o.memory_kib = static_cast<uint32_t>(*n);
        } else if (name == "--fault") {
            if (!parse_fault(value, o.faults))
                return fail(bad_value + " (wants dead, erase-never-completes, erases-without-effect:N, stuck:ADDR:MASK:0or1 or wrong-id:XXXX)");
        } else if (name == "--wait-ns") {
            auto n = parse_number(value, 10, UINT32_MAX);
            if (!n || *n == 0) return fail(bad_value);
            o.wait_ns = static_cast<uint32_t>(*n);
        }
    }
    if (no_card && cards_given) return fail("--card and --no-card contradict each other");
    if (no_card) o.cards.clear();
    if (line.action != Action::run) return line;
    if (i == words.size()) return fail("no program given (see --help)");
    o.program = words[i];
    o.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    return line;
}

std::string help_text() {
    return R"(usage: pc98run [options] PROGRAM.COM [ARGUMENT...]

Runs a DOS .COM program on a virtual PC-98 with a PCI BIOS, an RTL8139 card
and a chip in its boot-ROM socket, and ends with the program's exit code.
pc98run's own complaints start with "pc98run:"; when the run breaks off (a
fault, HLT, an interrupt or DOS function nobody serves, no key left, the
instruction limit) it says why on one line and ends with exit code 70.

The machine:
  --drive DIR            the guest's current drive (default: the current directory)
  --chip MODEL           the chip in the socket (see --list-chips); default: the
                         program's own kind by its file name, else "rom"
  --rom FILE             the chip's starting contents from offset 0; a shorter
                         file leaves the rest as the model has it (FFh)
  --save-rom FILE        write the chip's contents at the end
  --card VVVV:DDDD[@BAR0]  a PCI function, hexadecimal, repeatable, in PCI order
                         (default one 10EC:8139@0000E001; without @BAR0 a card
                         gets the I/O window 100h after the one before)
  --no-card              no PCI function at all
  --no-pci-bios          INT 1Ah AH=B1h answers "function not supported"
  --machine pc98|ibm     what the INT 1Ah AH=00h probe finds (default pc98)
  --memory KIB           conventional memory, 96 to 640 (default 640)
  --disk-free BYTES      the drive takes at most this many more bytes
  --fault F              give the chip a fault, repeatable: dead,
                         erase-never-completes, erases-without-effect:N (the
                         first N chip erases do nothing), stuck:ADDR:MASK:0or1
                         (hex address and bit mask), wrong-id:XXXX (hex JEDEC ID)
  --wait-ns N            one write to the wait port 5Fh lasts N ns (default 600)

The program's keyboard and streams:
  --keys KEYS            keys pressed one at a time, each when the program next
                         waits for a key; C escapes \r \n \e \t \\ \xHH. When
                         they run out: the terminal if standard input is one,
                         else the run breaks off
  --type-ahead KEYS      keys already in the type-ahead buffer (0Ch discards them)
  --stdout FILE          the guest's standard output, raw bytes, into FILE
  --stderr FILE          the guest's standard error, raw bytes, into FILE
  --raw                  no Shift-JIS to UTF-8 conversion on the host's streams
  Line input (handle 0) reads the host's standard input.

What to record:
  --trace FILE           the port trace ("# pc98run trace 1" format)
  --stats FILE           run statistics, lines "name value"
  --max-instructions N   break off after N instructions (default 4000000000)

  --list-chips           the chip models and exit
  --help                 this text and exit

With no --rom, the four EPROM readers (EPDUMP64, EPDMP128, EPDMP256,
EPDMP512) find their chip holding a recognisable pattern instead of a blank
chip: byte n = (n*7 + (n>>8)) & FFh. Every other chip starts all FFh.
)";
}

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
