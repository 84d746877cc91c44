#include "pc98run/chip_placement.h"

#include <stdio.h>

#include "sim/chips/registry.h"
#include "sim/rtl8139_card.h"
#include "toolkit/card_search.h"

namespace pc98run {

namespace {

// The start-up's test of BAR0 (toolkit/card_search.h).
bool usable_bar0(uint32_t bar0) { return kept_io_base(bar0) != 0; }

// The first function with these IDs, as PCI BIOS B102h with index 0 finds it.
std::optional<size_t> first_with(const std::vector<sim::PciFunction>& cards, uint16_t vendor, uint16_t device) {
    for (size_t i = 0; i < cards.size(); ++i) {
        if (cards[i].vendor_id == vendor && cards[i].device_id == device) return i;
    }
    return std::nullopt;
}

std::optional<size_t> settled_card(const std::vector<sim::PciFunction>& cards, SearchOrder order) {
    const CardIds* search = card_search(order);
    for (int i = 0; i < cards_searched; ++i) {
        const std::optional<size_t> card = first_with(cards, search[i].vendor_id, search[i].device_id);
        if (card && usable_bar0(cards[*card].bar0)) return card;
    }
    return std::nullopt;
}

std::optional<size_t> first_socket(const std::vector<sim::PciFunction>& cards) {
    for (size_t i = 0; i < cards.size(); ++i) {
        if (sim::Rtl8139Card::is_family_member(cards[i])) return i;
    }
    return std::nullopt;
}

std::string program_name(const RunOptions& options) {
    const variants::ProgramInfo* program = known_program(options.program);
    return program ? program->name : options.program.filename().string();
}

}  // namespace

const variants::ProgramInfo* known_program(const std::filesystem::path& program) {
    return variants::program_by_com_name(program.filename().string().c_str());
}

ChipChoice choose_chip(const RunOptions& options) {
    if (!options.chip.empty()) return {options.chip, ChipChoice::Why::asked};
    const variants::ProgramInfo* program = known_program(options.program);
    const char* chip = program ? program->default_chip : fallback_chip;
    if (chip_in_28_pin_socket(options) && !sim::make_chip_in_28_pin_socket(chip, {}))
        return {"none", ChipChoice::Why::too_big_for_28_pins, chip};
    if (program) return {chip, ChipChoice::Why::program_default};
    return {chip, ChipChoice::Why::fallback};
}

bool chip_in_28_pin_socket(const RunOptions& options) {
    const ChipPlacement placement = place_chip(options);
    return placement.card && options.cards[*placement.card].socket_wiring == sim::SocketWiring::pins_28;
}

ChipPlacement place_chip(const RunOptions& options) {
    if (options.chip_card) return {options.chip_card, ChipPlacement::Why::asked};
    const variants::ProgramInfo* program = known_program(options.program);
    const SearchOrder order = program ? program->search_order : SearchOrder::realtek_first;
    if (std::optional<size_t> card = settled_card(options.cards, order))
        return {card, program ? ChipPlacement::Why::search : ChipPlacement::Why::unknown_search};
    if (std::optional<size_t> card = first_socket(options.cards)) return {card, ChipPlacement::Why::no_usable_card};
    return {std::nullopt, ChipPlacement::Why::no_socket};
}

sim::Socket& chip_socket(sim::Machine& machine, const RunOptions& options) {
    const ChipPlacement placement = place_chip(options);
    if (!placement.card) return machine.socket();
    // The machine numbers the sockets of RTL8139-family cards only.
    size_t socket_index = 0;
    for (size_t i = 0; i < *placement.card; ++i) {
        if (sim::Rtl8139Card::is_family_member(options.cards[i])) ++socket_index;
    }
    return machine.card_socket(socket_index);
}

std::string placement_text(const RunOptions& options) {
    const ChipChoice chip = choose_chip(options);
    const ChipPlacement placement = place_chip(options);
    const std::string program = program_name(options);
    std::string text = "chip " + chip.name;
    switch (chip.why) {
    case ChipChoice::Why::asked: text += " (--chip)"; break;
    case ChipChoice::Why::program_default: text += " (the default for " + program + ")"; break;
    case ChipChoice::Why::fallback: text += " (pc98run's fallback: it does not know " + program + ")"; break;
    case ChipChoice::Why::too_big_for_28_pins:
        text += " (" + program + "'s " + chip.default_chip + " does not fit a 28-pin socket)";
        break;
    }
    if (!placement.card) return text + " in a socket of no card: the machine has no RTL8139-family card";
    const sim::PciFunction& card = options.cards[*placement.card];
    char where[96];
    const char* socket = card.socket_wiring == sim::SocketWiring::pins_28 ? "28-pin socket" : "socket";
    const int length = snprintf(where, sizeof where, " in the %s of card %zu, %04X:%04X ", socket, *placement.card + 1,
                                card.vendor_id, card.device_id);
    if (usable_bar0(card.bar0)) {
        snprintf(where + length, sizeof where - length, "at I/O %04Xh", kept_io_base(card.bar0));
    } else {
        snprintf(where + length, sizeof where - length, "with BAR0 %08X, no usable I/O base", card.bar0);
    }
    text += where;
    switch (placement.why) {
    case ChipPlacement::Why::asked: text += " (--chip-card)"; break;
    case ChipPlacement::Why::search: text += " (where " + program + "'s card search settles)"; break;
    case ChipPlacement::Why::unknown_search: text += " (where a Realtek-first card search settles)"; break;
    case ChipPlacement::Why::no_usable_card: text += " (the program's card search finds no card it can use)"; break;
    case ChipPlacement::Why::no_socket: break;
    }
    if (card.socket_wiring == sim::SocketWiring::pins_28) text += "; the 28-pin socket has no WE# and no A16";
    if (card.socket_wiring == sim::SocketWiring::we_inactive) text += "; the socket's WE# is tied inactive";
    return text;
}

}  // namespace pc98run
