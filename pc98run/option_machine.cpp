// The machine's options: the drive, the chip and its faults, the cards,
// the PCI BIOS, the machine kind, memory, the disk and the wait port.
#include <stdio.h>
#include <strings.h>

#include <algorithm>

#include "pc98run/chip_placement.h"
#include "pc98run/near_miss.h"
#include "pc98run/option_table.h"
#include "sim/clock.h"
#include "sim/dos.h"
#include "sim/rtl8139_card.h"

namespace pc98run {

namespace {

constexpr uint64_t disk_free_max_bytes = sim::Dos::disk_visible_max_bytes;
constexpr uint64_t erases_max = UINT16_MAX;  // ChipFaults::erases_without_effect
constexpr uint64_t stuck_address_max = sim::Rtl8139Card::address_bits;
constexpr uint64_t stuck_mask_max = 0xFF;

std::string memory_range() {
    return decimal_range(sim::MachineConfig::min_memory_kib, sim::MachineConfig::max_memory_kib);
}
std::string wait_range() { return decimal_range(sim::wait_write_min_ns, sim::wait_write_max_ns); }

// "10EC:8139@0000E001", the one card a machine has unless --card says
// otherwise.
std::string default_card_text() {
    const sim::PciFunction card = RunOptions{}.cards.at(0);
    char id[24];
    snprintf(id, sizeof id, "%04X:%04X@%08X", card.vendor_id, card.device_id, card.bar0);
    return id;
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
        auto count = parse_number(text.substr(no_effect.size()), 10, erases_max);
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
        auto address = parse_number(text.substr(0, first), 16, stuck_address_max);
        auto mask = parse_number(text.substr(first + 1, second - first - 1), 16, stuck_mask_max);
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

}  // namespace

const std::vector<OptionRow>& machine_options() {
    static const std::vector<OptionRow> rows = {
        {"--drive", nullptr, "DIR", "the guest's current drive (default: the current directory)", &RunOptions::drive,
         PathUse::folder},
        {"--chip", nullptr, "MODEL",
         std::string("the chip in the socket (see --list-chips; any case);\n"
                     "default: the program's own kind by its file name, else \"") +
             fallback_chip + "\"",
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
        {"--chip-card", nullptr, "N",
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
        {"--rom", nullptr, "FILE",
         "the chip's starting contents from offset 0; a shorter\n"
         "file leaves the rest as the model has it (FFh)",
         &RunOptions::rom_file, PathUse::input},
        {"--save-rom", nullptr, "FILE", "write the chip's contents at the end", &RunOptions::save_rom_file,
         PathUse::output},
        {"--card", nullptr, "VVVV:DDDD[@BAR0][,28-pin|,no-we]",
         "a PCI function, hexadecimal, repeatable, in PCI order\n"
         "(default one " +
             default_card_text() +
             "; without @BAR0 a card\n"
             "gets the I/O window " +
             hex_text(card_window_step) +
             "h after the one before); ,28-pin:\n"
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
        {"--no-card", nullptr, nullptr, "no PCI function at all", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.no_card = true;
             return "";
         }},
        {"--no-pci-bios", nullptr, nullptr, "INT 1Ah AH=B1h answers \"function not supported\"", nullptr, PathUse::none,
         [](ParseState& s, const std::string&) -> std::string {
             s.line.options.pci_bios = false;
             s.line.options.no_pci_bios = sim::NoPciBios::function_not_supported;
             return "";
         }},
        {"--pci-bios", nullptr, "none",
         "no PCI BIOS and no handler: INT 1Ah AH=B1h returns with\n"
         "every register and CF as they were",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             if (strcasecmp(value.c_str(), "none") != 0) return bad_value("--pci-bios", value, "wants none");
             s.line.options.pci_bios = false;
             s.line.options.no_pci_bios = sim::NoPciBios::no_handler;
             return "";
         }},
        {"--machine", nullptr, "pc98|ibm", "what the INT 1Ah AH=00h probe finds (default pc98)", nullptr, PathUse::none,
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
        {"--memory", nullptr, "KIB",
         "conventional memory, " + memory_range() + " (default " + std::to_string(default_memory_kib) + ")", nullptr,
         PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             auto n = parse_number(value, 10, sim::MachineConfig::max_memory_kib);
             if (!n || *n < sim::MachineConfig::min_memory_kib)
                 return bad_value("--memory", value, "wants " + memory_range());
             s.line.options.memory_kib = static_cast<uint32_t>(*n);
             return "";
         }},
        {"--disk-free", nullptr, "BYTES",
         "the drive takes at most this many more bytes, 0 to\n" + std::to_string(disk_free_max_bytes) +
             " (the most DOS sees of a disk)",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             auto n = parse_number(value, 10, disk_free_max_bytes);
             if (!n)
                 return bad_value("--disk-free", value, "wants " + decimal_range(0, disk_free_max_bytes) + " bytes");
             s.line.options.disk_free_bytes = *n;
             return "";
         }},
        {"--fault", nullptr, "F",
         "give the chip a fault, repeatable: dead,\n"
         "erase-never-completes, erases-without-effect:N (the\n"
         "first N chip erases do nothing, N " +
             decimal_range(0, erases_max) +
             "),\n"
             "stuck:ADDR:MASK:0or1 (hex address " +
             hex_range(0, stuck_address_max) +
             " and bit\n"
             "mask " +
             hex_range(1, stuck_mask_max) + "), wrong-id:XXXX (hex JEDEC ID)",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             if (parse_fault(value, s.line.options.faults)) return "";
             return bad_value("--fault", value,
                              "wants dead, erase-never-completes, erases-without-effect:N (" +
                                  decimal_range(0, erases_max) + "), stuck:ADDR:MASK:0or1 (" +
                                  hex_range(0, stuck_address_max) + ", " + hex_range(1, stuck_mask_max) +
                                  ") or wrong-id:XXXX (0000 to FFFF)");
         }},
        {"--wait-ns", nullptr, "N",
         "one write to the wait port 5Fh lasts N ns, " + wait_range() + "\n(default " +
             std::to_string(default_wait_ns) + ", or the --cpu profile's)",
         nullptr, PathUse::none,
         [](ParseState& s, const std::string& value) -> std::string {
             auto n = parse_number(value, 10, sim::wait_write_max_ns);
             if (!n || *n < sim::wait_write_min_ns)
                 return bad_value("--wait-ns", value, "wants " + wait_range() + " nanoseconds");
             s.line.options.wait_ns = static_cast<uint32_t>(*n);
             s.line.options.wait_ns_given = true;
             return "";
         }},
    };
    return rows;
}

}  // namespace pc98run
