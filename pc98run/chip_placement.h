// Which chip goes in the socket, and in which card's socket.
//
// By default the chip sits where the program will look for it: in the
// socket of the card its own search settles on (the first PCI function of
// each ID pair, in the program's order, taken only with a usable I/O BAR0,
// as the programs' start-up decides). Every other socket stays empty.
#pragma once

#include <stddef.h>

#include <optional>
#include <string>

#include "pc98run/options.h"
#include "sim/machine.h"
#include "sim/socket.h"
#include "variants/catalog.h"

namespace pc98run {

inline constexpr const char* fallback_chip = "rom";

// One of the nine by the .COM's file name (any directory, any case); null
// for a program the suite does not know.
const variants::ProgramInfo* known_program(const std::filesystem::path& program);

struct ChipChoice {
    // too_big_for_28_pins: the program's default does not fit the 28-pin
    // socket the chip would sit in, which stays empty.
    enum class Why { asked, program_default, fallback, too_big_for_28_pins };
    std::string name;  // as sim::make_chip takes it
    Why why;
    std::string default_chip = {};  // too_big_for_28_pins: the default that does not fit
};
ChipChoice choose_chip(const RunOptions& options);

// Whether the chip sits in a card's 28-pin socket.
bool chip_in_28_pin_socket(const RunOptions& options);

struct ChipPlacement {
    enum class Why {
        asked,           // --chip-card
        search,          // where the program's search settles
        unknown_search,  // where a Realtek-first search settles: pc98run does not know the program
        no_usable_card,  // the program's search settles on no card: the first socket
        no_socket,       // no card has a socket: the machine's spare one
    };
    std::optional<size_t> card;  // index into RunOptions::cards; unset: no card's socket
    Why why;
};
ChipPlacement place_chip(const RunOptions& options);

// The socket that holds the chip.
sim::Socket& chip_socket(sim::Machine& machine, const RunOptions& options);

// "chip 27c256 (the default for eprog-256) in the socket of card 1,
// 10EC:8139 at I/O E000h (where eprog-256's card search settles)".
std::string placement_text(const RunOptions& options);

}  // namespace pc98run
