// The RTL8139 card: register words into socket lines, the data lines read
// back, the I/O windows, and accesses the card does not decode.
#include <gtest/gtest.h>

#include <sstream>

#include "sim/chips/mask_rom.h"
#include "sim/machine.h"
#include "sim/rtl8139_card.h"
#include "sim/socket.h"
#include "sim/trace.h"
#include "tests/sim_hw/one_card.h"
#include "tests/sim_hw/recording_chip.h"
#include "tests/support/test_machine.h"

namespace {

using sim::Machine;
using sim::MachineConfig;
using sim::Rtl8139Card;
using sim::SocketLines;
using test::flash_data;
using test::flash_register;
using test::one_card;
using test::RecordingChip;
using testing_support::accton_card_at;
using testing_support::realtek_card_at;
using testing_support::wait_port;

RecordingChip* insert_recorder(sim::Socket& socket) {
    auto chip = std::make_unique<RecordingChip>();
    RecordingChip* raw = chip.get();
    socket.set_chip(std::move(chip));
    return raw;
}

std::string describe(const SocketLines& l) {
    std::ostringstream s;
    s << std::hex << "A=" << l.address << " D=" << int(l.data) << " CE#=" << l.ce_n << " OE#=" << l.oe_n
      << " WE#=" << l.we_n;
    return s.str();
}

TEST(CardWord, decodes_into_socket_lines) {
    struct Case {
        uint32_t word;
        SocketLines lines;  // address, data, CE#, OE#, WE#
    };
    const Case cases[] = {
        {0x001E0000, {0x00000, 0x00, true, true, true}},    // idle
        {0xA5061234, {0x01234, 0xA5, false, false, true}},  // read
        {0x00160000, {0x00000, 0x00, true, false, true}},   // OE# only
        {0xFF0E5555, {0x05555, 0xFF, false, true, true}},   // hold
        {0x550AAAAA, {0x0AAAA, 0x55, false, true, false}},  // write strobe
        {0x0007FFFF, {0x1FFFF, 0x00, false, false, true}},  // A16 in bit 16
        {0x00E61234, {0x01234, 0x00, false, false, true}},  // reserved bits 21-23 ignored
        // Software access off: the controls stay inactive whatever bits 18-20 say.
        {0xA5001234, {0x01234, 0xA5, true, true, true}},
        {0x00040000, {0x00000, 0x00, true, true, true}},
        {0x001D0000, {0x10000, 0x00, true, true, true}},
    };
    for (const Case& c : cases) {
        const SocketLines got = Rtl8139Card::lines_for(c.word);
        EXPECT_EQ(got, c.lines) << std::hex << c.word << ": " << describe(got);
    }
}

// A card that wires its socket short: the lines it leaves out stay inactive
// (WE#) or low (A16), whatever the word says.
TEST(CardWord, a_short_wired_socket_never_sees_the_lines_it_lacks) {
    struct Case {
        sim::SocketWiring wiring;
        uint32_t word;
        SocketLines lines;
    };
    const Case cases[] = {
        {sim::SocketWiring::we_inactive, 0x550AAAAA, {0x0AAAA, 0x55, false, true, true}},
        {sim::SocketWiring::we_inactive, 0x0007FFFF, {0x1FFFF, 0x00, false, false, true}},
        {sim::SocketWiring::pins_28, 0x550AAAAA, {0x0AAAA, 0x55, false, true, true}},
        {sim::SocketWiring::pins_28, 0x0007FFFF, {0x0FFFF, 0x00, false, false, true}},
        {sim::SocketWiring::full_32_pin, 0x550BAAAA, {0x1AAAA, 0x55, false, true, false}},
    };
    for (const Case& c : cases) {
        const Rtl8139Card card(sim::PciFunction{0x10EC, 0x8139, 0xE001, c.wiring});
        const SocketLines got = card.socket_lines_for(c.word);
        EXPECT_EQ(got, c.lines) << std::hex << c.word << ": " << describe(got);
    }
}

TEST(CardWord, socket_hears_only_changes_with_their_time) {
    MachineConfig config = one_card();
    config.wait_write_ns = 600;
    Machine machine(config);
    RecordingChip* chip = insert_recorder(machine.socket());

    machine.port_out(flash_register, 4, 0x00061234);
    machine.port_out(flash_register, 4, 0x00061234);  // no change: no event
    for (int i = 0; i < 3; ++i) machine.port_out(wait_port, 1, 0);
    machine.port_out(flash_register, 4, 0x000E1234);
    machine.port_out(flash_register, 4, 0x00001234);  // software access off
    machine.port_out(flash_register, 4, 0x00101234);  // still off, other bits: the lines are the same
    machine.port_out(flash_register, 4, 0x00001235);

    ASSERT_EQ(chip->events.size(), 4u);
    EXPECT_EQ(chip->events[0].lines, (SocketLines{0x1234, 0, false, false, true}));
    EXPECT_EQ(chip->events[0].at, 0u);
    EXPECT_EQ(chip->events[1].lines, (SocketLines{0x1234, 0, false, true, true}));
    EXPECT_EQ(chip->events[1].at, 1800u);
    EXPECT_EQ(chip->events[2].lines, (SocketLines{0x1234, 0, true, true, true}));
    EXPECT_EQ(chip->events[3].lines, (SocketLines{0x1235, 0, true, true, true}));
}

TEST(CardRead, data_lines_at_d7h_and_in_the_top_byte_at_d4h) {
    struct Case {
        const char* chip;
        uint32_t word;
        uint8_t data;  // what D7h and bits 24-31 of D4h read
    };
    const Case cases[] = {
        {"rom", 0x00061234, 0x5A},  {"rom", 0x77061234, 0x5A},  // the chip drives, not the word's data byte
        {"rom", 0x00071234, 0x5A},                              // A16 is not connected to a 64 KiB ROM
        {"rom", 0x0006FFFF, 0x01},  {"rom", 0x00161234, 0xFF},  // CE# inactive
        {"rom", 0x000E1234, 0xFF},                              // OE# inactive
        {"rom", 0x00041234, 0xFF},                              // CE# and OE# bits active, software access off
        {"rom", 0x001E0000, 0xFF},  {"none", 0x00061234, 0xFF},
        {"none", 0x00000000, 0xFF}, {"dead rom", 0x00061234, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chip << " " << std::hex << c.word);
        Machine machine(one_card());
        if (std::string(c.chip) != "none") {
            sim::ChipFaults faults;
            faults.dead = std::string(c.chip) == "dead rom";
            auto rom = sim::make_mask_rom(faults);
            rom->contents()[0x1234] = 0x5A;
            rom->contents()[0xFFFF] = 0x01;
            machine.socket().set_chip(std::move(rom));
        }
        machine.port_out(flash_register, 4, c.word);
        EXPECT_EQ(machine.port_in(flash_data, 1), c.data);
        EXPECT_EQ(machine.port_in(flash_register, 4), (c.word & 0x00FFFFFF) | uint32_t(c.data) << 24);
    }
}

TEST(CardRead, register_reads_zero_word_after_reset) {
    Machine machine(one_card());
    EXPECT_EQ(machine.port_in(flash_register, 4), 0xFF000000u);
}

TEST(CardPorts, other_accesses_are_traced_and_harmless) {
    Machine machine(one_card());
    std::ostringstream trace;
    machine.trace().set_sink(&trace);
    RecordingChip* chip = insert_recorder(machine.socket());
    chip->drive = {true, 0x5A};
    machine.port_out(flash_register, 4, 0x00061234);
    chip->events.clear();

    machine.port_out(0xE0D4, 1, 0x00);
    machine.port_out(0xE0D4, 2, 0x0000);
    machine.port_out(0xE0D7, 1, 0x1E);
    machine.port_out(0xE0D0, 4, 0x001E0000);
    machine.port_out(0xE0D5, 4, 0x001E0000);
    machine.port_out(0x1234, 4, 0x001E0000);  // nobody's port
    machine.port_out(wait_port, 2, 0x0000);   // a 16-bit write is no wait-port write
    struct Read {
        uint16_t port;
        int size;
        uint32_t value;
    };
    const Read reads[] = {
        {0xE0D4, 1, 0xFF},       {0xE0D4, 2, 0xFFFF},     {0xE0D6, 2, 0xFFFF}, {0xE0D7, 2, 0xFFFF},
        {0xE0D7, 4, 0xFFFFFFFF}, {0xE0D0, 4, 0xFFFFFFFF}, {0xE0D6, 1, 0xFF},   {0x1234, 1, 0xFF},
        {0xE1D4, 4, 0xFFFFFFFF}, {wait_port, 1, 0xFF},
    };
    for (const Read& r : reads) EXPECT_EQ(machine.port_in(r.port, r.size), r.value) << std::hex << r.port;

    EXPECT_TRUE(chip->events.empty());
    EXPECT_EQ(machine.port_in(flash_register, 4), 0x5A061234u);  // the word is still there
    EXPECT_EQ(machine.stats().wait_writes, 0u);
    machine.trace().finish();
    const std::string text = trace.str();
    EXPECT_NE(text.find("out8  E0D4 00\nout16 E0D4 0000\nout8  E0D7 1E\nout32 E0D0 001E0000\n"
                        "out32 E0D5 001E0000\nout32 1234 001E0000\nout16 005F 0000\n"
                        "in8   E0D4 FF\nin16  E0D4 FFFF\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("in8   005F FF\nin32  E0D4 5A061234\n"), std::string::npos) << text;
}

TEST(CardPorts, each_card_decodes_its_own_window) {
    MachineConfig config;
    config.pci_functions = {
        {0x8086, 0x7000, 0x0000E001},                               // not a card of the family: decodes nothing
        realtek_card_at(0xFEBF0000),                                // memory BAR: no I/O window
        realtek_card_at(0x0000E0F1),                                // bits 4-7 set: window E000h all the same
        accton_card_at(0x0000D001),   realtek_card_at(0x0000D001),  // same window as the Accton: the Accton decodes
        realtek_card_at(0x0001C001),                                // beyond the 16-bit port space
    };
    Machine machine(config);
    ASSERT_EQ(machine.card_count(), 5u);
    EXPECT_EQ(&machine.socket(), &machine.card_socket(0));
    std::vector<RecordingChip*> chips;
    for (size_t i = 0; i < machine.card_count(); ++i) chips.push_back(insert_recorder(machine.card_socket(i)));

    machine.port_out(0xE0D4, 4, 0x00060001);
    machine.port_out(0xD0D4, 4, 0x00060002);
    machine.port_out(0xC0D4, 4, 0x00060003);
    machine.port_out(0x00D4, 4, 0x00060004);

    const size_t expected_events[] = {0, 1, 1, 0, 0};
    for (size_t i = 0; i < chips.size(); ++i) EXPECT_EQ(chips[i]->events.size(), expected_events[i]) << i;
    EXPECT_EQ(chips[1]->events.at(0).lines.address, 1u);
    EXPECT_EQ(chips[2]->events.at(0).lines.address, 2u);
}

TEST(CardPorts, without_cards_the_machine_has_a_spare_socket) {
    Machine machine(MachineConfig{});
    EXPECT_EQ(machine.card_count(), 0u);
    RecordingChip* chip = insert_recorder(machine.socket());
    machine.port_out(flash_register, 4, 0x00061234);
    EXPECT_TRUE(chip->events.empty());
    EXPECT_EQ(machine.port_in(flash_data, 1), 0xFFu);
}

TEST(Socket, a_chip_put_in_sees_the_lines_as_they_are) {
    Machine machine(one_card());
    machine.port_out(wait_port, 1, 0);
    machine.port_out(flash_register, 4, 0x00065678);
    machine.port_out(wait_port, 1, 0);
    RecordingChip* chip = insert_recorder(machine.socket());
    ASSERT_EQ(chip->events.size(), 1u);
    EXPECT_EQ(chip->events[0].lines, (SocketLines{0x5678, 0, false, false, true}));
    EXPECT_EQ(chip->events[0].at, 600u);
    machine.socket().set_chip(nullptr);
    EXPECT_EQ(machine.socket().chip().name(), "none");
}

}  // namespace
