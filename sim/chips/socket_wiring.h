// How each chip's pins meet the card's 32-pin boot-ROM socket: the one
// wiring the chip models assume, and the one the guide's wiring tables show
// (tests/dist compares them). A 28-pin part sits in an adapter whose pins
// 3-30 carry the chip's pins 1-28, with the changes its record lists.
#pragma once

#include <stdint.h>

#include <string_view>
#include <vector>

namespace sim {

inline constexpr uint8_t socket_pin_count = 32;

// The socket's lines by pin, as the card drives them (index 0 unused).
// Pins 1 and 30 carry no line of the flash access register.
extern const char* const socket_pin_names[socket_pin_count + 1];

enum class PinRoute : uint8_t {
    socket,      // to socket_pin
    vpp_supply,  // to the user's Vpp supply, and to no socket pin
    gate,        // to the adapter's gate (the 27C256's CE#/PGM#: see eprom_27c.cpp)
    open,        // to nothing
};

struct ChipPin {
    uint8_t pin;
    const char* name;
    PinRoute route;
    uint8_t socket_pin = 0;  // route socket only
};

struct ChipWiring {
    const char* chip;  // as pc98run --chip names it
    uint8_t package_pins;
    std::vector<ChipPin> pins;  // every pin of the chip, in pin order
};

const std::vector<ChipWiring>& chip_wirings();
// Null for a name no record has.
const ChipWiring* chip_wiring(std::string_view chip);

}  // namespace sim
