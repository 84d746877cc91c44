// The wiring tables of the guide (both languages) and of the README against
// the chip models: each chip's pins as sim/chips/socket_wiring.cpp routes
// them, and the 27C256's gate as its model answers each state of the
// socket's CE#, OE# and WE#.
#include <gtest/gtest.h>

#include <stdio.h>

#include "sim/chips/socket_wiring.h"
#include "tests/support/chip_bench.h"
#include "tests/support/cp932.h"
#include "tests/support/files.h"

#if !defined(DIST_FILES_DIR) || !defined(README_FILE)
#error "the guide's and the README's paths must be defined"
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::read_text;

std::string pin_text(const sim::ChipPin& pin) {
    char text[64];
    switch (pin.route) {
    case sim::PinRoute::socket:
        snprintf(text, sizeof text, "%2u %-8s -> %2u %s", pin.pin, pin.name, pin.socket_pin,
                 sim::socket_pin_names[pin.socket_pin]);
        break;
    case sim::PinRoute::vpp_supply: snprintf(text, sizeof text, "%2u %-8s -> Vpp supply", pin.pin, pin.name); break;
    case sim::PinRoute::gate: snprintf(text, sizeof text, "%2u %-8s -> gate", pin.pin, pin.name); break;
    case sim::PinRoute::open: snprintf(text, sizeof text, "%2u %-8s -> open", pin.pin, pin.name); break;
    }
    return text;
}

// Two columns: the chip's first half of pins, then its second.
std::string wiring_table(const sim::ChipWiring& wiring) {
    const size_t half = wiring.pins.size() / 2;
    std::string table;
    for (size_t i = 0; i < half; ++i) {
        char line[96];
        snprintf(line, sizeof line, "    %-28s  %s", pin_text(wiring.pins[i]).c_str(),
                 pin_text(wiring.pins[i + half]).c_str());
        table += std::string(line) + "\n";
    }
    return table;
}

// The 27C256 in its adapter, for each state of the socket's three control
// lines: what its pin 20 (CE#/PGM#) is, and what the chip does.
std::string gate_table() {
    constexpr uint8_t software_enable = 0x02, we_n = 0x04, oe_n = 0x08, ce_n = 0x10;
    std::string table;
    for (int ce = 1; ce >= 0; --ce) {
        for (int oe = 1; oe >= 0; --oe) {
            for (int we = 1; we >= 0; --we) {
                testing_support::ChipBench bus("27c256");
                const uint8_t control =
                    static_cast<uint8_t>(software_enable | (ce ? ce_n : 0) | (oe ? oe_n : 0) | (we ? we_n : 0));
                bus.word(0x1E, 0, 0).pass(10'000);
                bus.word(control, 0, 0x00).pass(1'000);
                const bool reads = bus.sample().driven;
                bus.pass(110'000).word(0x1E, 0, 0).pass(10'000);
                const bool programs = bus.chip().contents()[0] == 0x00;
                const char* what = reads ? "read" : programs ? "program (Vpp on)" : "-";
                char line[96];
                snprintf(line, sizeof line, "      %d    %d    %d       %d       %s", ce, oe, we,
                         reads || programs ? 0 : 1, what);
                table += std::string(line) + "\n";
            }
        }
    }
    return table;
}

std::string crlf(const std::string& lf_text) {
    std::string out;
    for (char c : lf_text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

struct Document {
    const char* name;
    std::string text;
    bool crlf;
};

std::vector<Document> documents() {
    return {{"README.ENG", read_text(fs::path(DIST_FILES_DIR) / "README.ENG"), true},
            {"README.TXT", read_text(fs::path(DIST_FILES_DIR) / "README.TXT"), true},
            {"README.md", read_text(README_FILE), false}};
}

TEST(WiringTables, every_chip_model_has_its_pins_routed_once_each) {
    for (const sim::ChipWiring& wiring : sim::chip_wirings()) {
        SCOPED_TRACE(wiring.chip);
        ASSERT_EQ(wiring.pins.size(), wiring.package_pins);
        std::vector<int> used(sim::socket_pin_count + 1, 0);
        for (size_t i = 0; i < wiring.pins.size(); ++i) {
            const sim::ChipPin& pin = wiring.pins[i];
            EXPECT_EQ(pin.pin, i + 1);
            if (pin.route != sim::PinRoute::socket) continue;
            ASSERT_GE(pin.socket_pin, 1);
            ASSERT_LE(pin.socket_pin, sim::socket_pin_count);
            EXPECT_EQ(++used[pin.socket_pin], 1) << "socket pin " << int{pin.socket_pin} << " twice";
            // A chip's line meets the socket's line of its name (OE#/Vpp: OE#;
            // PGM#: the socket's WE#).
            const std::string name = pin.name;
            const std::string socket = sim::socket_pin_names[pin.socket_pin];
            EXPECT_TRUE(name == socket || name.starts_with(socket + "/") || (name == "PGM#" && socket == "WE#"))
                << pin.pin << " " << name << " -> " << int{pin.socket_pin} << " " << socket;
        }
        // The programming voltage reaches no socket pin.
        for (const sim::ChipPin& pin : wiring.pins) {
            if (std::string(pin.name) == "Vpp") {
                EXPECT_EQ(pin.route, sim::PinRoute::vpp_supply) << pin.pin;
            }
        }
    }
}

TEST(WiringTables, the_guide_and_the_readme_show_each_chips_pins_as_the_models_route_them) {
    for (const Document& doc : documents()) {
        for (const sim::ChipWiring& wiring : sim::chip_wirings()) {
            const std::string table = wiring_table(wiring);
            EXPECT_NE(doc.text.find(doc.crlf ? crlf(table) : table), std::string::npos)
                << doc.name << " lacks the wiring table of the " << wiring.chip << ":\n"
                << table;
        }
    }
}

TEST(WiringTables, the_guide_and_the_readme_show_the_27c256_gate_as_its_model_answers) {
    const std::string table = gate_table();
    for (const Document& doc : documents()) {
        EXPECT_NE(doc.text.find(doc.crlf ? crlf(table) : table), std::string::npos)
            << doc.name << " lacks the 27C256's gate table:\n"
            << table;
    }
}

}  // namespace
