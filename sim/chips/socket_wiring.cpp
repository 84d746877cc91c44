#include "sim/chips/socket_wiring.h"

namespace sim {

namespace {

// The JEDEC 32-pin byte-wide pinout, as the socket has it.
ChipPin socket_pin(uint8_t pin) { return {pin, socket_pin_names[pin], PinRoute::socket, pin}; }

// A 32-pin part seated pin for pin; its pins without a use are open.
ChipWiring seated_32(const char* chip, std::vector<uint8_t> open_pins, uint8_t vpp_pin = 0) {
    ChipWiring wiring{chip, 32, {}};
    for (uint8_t pin = 1; pin <= socket_pin_count; ++pin) {
        bool open = false;
        for (uint8_t o : open_pins) open = open || o == pin;
        if (pin == vpp_pin)
            wiring.pins.push_back({pin, "Vpp", PinRoute::vpp_supply});
        else if (open)
            wiring.pins.push_back({pin, "NC", PinRoute::open});
        else
            wiring.pins.push_back(socket_pin(pin));
    }
    return wiring;
}

// A 28-pin part in the adapter: chip pin n at socket pin n + 2, but for the
// pins given, and Vcc (pin 28) at the socket's Vcc (pin 32).
ChipWiring adapted_28(const char* chip, std::vector<ChipPin> changed) {
    static const char* const names[29] = {nullptr, "Vpp", "A12", "A7",  "A6",  "A5", "A4",  "A3",  "A2", "A1",
                                          "A0",    "D0",  "D1",  "D2",  "GND", "D3", "D4",  "D5",  "D6", "D7",
                                          "CE#",   "A10", "OE#", "A11", "A9",  "A8", "A13", "A14", "Vcc"};
    ChipWiring wiring{chip, 28, {}};
    for (uint8_t pin = 1; pin <= 28; ++pin) {
        ChipPin p{pin, names[pin], PinRoute::socket, static_cast<uint8_t>(pin == 28 ? 32 : pin + 2)};
        for (const ChipPin& c : changed) {
            if (c.pin == pin) p = c;
        }
        wiring.pins.push_back(p);
    }
    return wiring;
}

constexpr ChipPin vpp_pin_1{1, "Vpp", PinRoute::vpp_supply};
constexpr ChipPin pgm_to_we{27, "PGM#", PinRoute::socket, 31};

}  // namespace

const char* const socket_pin_names[socket_pin_count + 1] = {
    nullptr, "NC", "A16", "A15", "A12", "A7",  "A6",  "A5",  "A4",  "A3", "A2", "A1",  "A0",  "D0", "D1",  "D2", "GND",
    "D3",    "D4", "D5",  "D6",  "D7",  "CE#", "A10", "OE#", "A11", "A9", "A8", "A13", "A14", "NC", "WE#", "Vcc"};

const std::vector<ChipWiring>& chip_wirings() {
    static const std::vector<ChipWiring> wirings = {
        adapted_28("27c64", {vpp_pin_1, {26, "NC", PinRoute::open}, pgm_to_we}),
        adapted_28("27c128", {vpp_pin_1, pgm_to_we}),
        // CE#/PGM# comes from the adapter's gate; OE# is the socket's.
        adapted_28("27c256", {vpp_pin_1, {20, "CE#/PGM#", PinRoute::gate}}),
        // A15 on pin 1 and OE#/Vpp on pin 22: read only, nothing to gate.
        adapted_28("27c512", {{1, "A15", PinRoute::socket, 3}, {22, "OE#/Vpp", PinRoute::socket, 24}}),
        []() {
            ChipWiring w = seated_32("27c1000", {30}, 1);
            w.pins[30] = {31, "PGM#", PinRoute::socket, 31};
            return w;
        }(),
        seated_32("at29c512", {1, 2, 30}),
        seated_32("at29c010a", {1, 30}),
        seated_32("sst39sf010a", {1, 30}),
    };
    return wirings;
}

const ChipWiring* chip_wiring(std::string_view chip) {
    for (const ChipWiring& wiring : chip_wirings()) {
        if (chip == wiring.chip) return &wiring;
    }
    return nullptr;
}

}  // namespace sim
