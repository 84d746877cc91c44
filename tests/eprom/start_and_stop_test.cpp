// Before the first programming cycle: the machine check, the PCI BIOS, the
// card search in each programmer's order, and [ESC] at either key.
#include "sim/chips/registry.h"
#include "sim/socket.h"
#include "tests/eprom/programmer_rig.h"

namespace eprom_tests {
namespace {

class BeforeProgramming : public ::testing::TestWithParam<const Programmer*> {};

uint8_t control_of(uint32_t word) { return static_cast<uint8_t>(word >> 16); }

// Words that can change an EPROM: the strobe, and the hold word around it.
bool any_programming_word(const std::string& trace) {
    for (uint32_t word : register_words(trace)) {
        if (control_of(word) == testing_support::control_strobe || control_of(word) == testing_support::control_hold)
            return true;
    }
    return false;
}

// The wait port and the card's register; its data byte port only for the
// read cycle that takes the byte from there.
std::set<uint16_t> card_ports(const Programmer& p, uint16_t io_base) {
    std::set<uint16_t> ports = {testing_support::wait_port,
                                static_cast<uint16_t>(io_base | testing_support::flash_register_offset)};
    if (p.read == Read::plain) ports.insert(static_cast<uint16_t>(io_base | testing_support::flash_data_offset));
    return ports;
}

TEST_P(BeforeProgramming, escape_at_the_first_key_ends_with_exit_code_1_before_any_bus_cycle) {
    const Programmer& p = *GetParam();
    HostRig rig(machine_for(p));
    const std::vector<uint8_t> blank = rig.chip();
    const std::string file = data_pattern(200);
    const Outcome run = run_with(rig, p, file, "\x1b");
    EXPECT_EQ(run.result.exit_code, 1) << run.result.error;
    EXPECT_EQ(run.log,
              Dialogue(p).startup(realtek_io_base).file_loaded("ROM.BIN", 200).file_head(file).first_key().render());
    EXPECT_TRUE(register_words(run.trace).empty());
    EXPECT_EQ(rig.chip(), blank);
}

TEST_P(BeforeProgramming, escape_at_the_second_key_ends_with_exit_code_1_after_the_rom_head_only) {
    const Programmer& p = *GetParam();
    HostRig rig(machine_for(p));
    const std::vector<uint8_t> blank = rig.chip();
    const std::string file = data_pattern(200);
    const Outcome run = run_with(rig, p, file, "x\x1b");
    EXPECT_EQ(run.result.exit_code, 1) << run.result.error;
    EXPECT_EQ(run.log, Dialogue(p)
                           .startup(realtek_io_base)
                           .file_loaded("ROM.BIN", 200)
                           .file_head(file)
                           .first_key()
                           .rom_head(blank)
                           .second_key()
                           .render());
    EXPECT_FALSE(register_words(run.trace).empty());  // the head was read
    EXPECT_FALSE(any_programming_word(run.trace));
    EXPECT_EQ(rig.chip(), blank);
}

TEST_P(BeforeProgramming, ctrl_c_at_a_key_goes_on_like_any_other_key) {
    const Programmer& p = *GetParam();
    HostRig rig(machine_for(p));
    const Outcome run = run_with(rig, p, data_pattern(10), "\x03\x03");
    EXPECT_EQ(run.result.exit_code, 0) << run.result.error;
    EXPECT_EQ(pulse_words(run.trace).size(), 10u);
}

TEST_P(BeforeProgramming, on_another_machine_only_the_28_pin_programmers_stop) {
    const Programmer& p = *GetParam();
    TestMachine machine = machine_for(p);
    machine.machine = sim::MachineKind::ibm_pc;
    HostRig rig(machine);
    const std::string file = data_pattern(50);
    const Outcome run = run_with(rig, p, file);
    if (p.pc98_probe) {
        EXPECT_EQ(run.result.exit_code, 1) << run.result.error;
        EXPECT_EQ(run.log,
                  Dialogue(p)
                      .err(p.banner)
                      .err("\r\n\r\nThis machine is not PC-9800 series. \r\nMachine environment is incorrect.\r\n")
                      .render());
        EXPECT_TRUE(register_words(run.trace).empty());
    } else {
        // bootrw-1000 has no probe: the whole run goes through.
        std::vector<uint8_t> blank(p.chip_bytes, 0xFF);
        EXPECT_EQ(run.result.exit_code, 0) << run.result.error;
        EXPECT_EQ(run.log,
                  Dialogue(p).whole_run(realtek_io_base, "ROM.BIN", file, blank, programmed(blank, file)).render());
    }
}

TEST_P(BeforeProgramming, without_a_pci_bios_it_stops_with_exit_code_255) {
    const Programmer& p = *GetParam();
    TestMachine machine = machine_for(p);
    machine.pci_bios = false;
    HostRig rig(machine);
    const Outcome run = run_with(rig, p, data_pattern(50));
    EXPECT_EQ(run.result.exit_code, 255) << run.result.error;
    EXPECT_EQ(
        run.log,
        Dialogue(p).err(p.banner).err("\r\n").fatal("PCI BIOSがありません. この機種では実行できません.").render());
}

TEST_P(BeforeProgramming, without_a_card_it_stops_with_its_not_found_text) {
    const Programmer& p = *GetParam();
    TestMachine machine = machine_for(p);
    machine.cards = {};
    HostRig rig(machine);
    const Outcome run = run_with(rig, p, data_pattern(50));
    EXPECT_EQ(run.result.exit_code, 255) << run.result.error;
    EXPECT_EQ(run.log, Dialogue(p)
                           .err(p.banner)
                           .err("\r\n")
                           .err(p.purpose_line)
                           .err("Realtek/Accton 8139Cネットワークカードが")
                           .fatal(p.japanese ? "みつかりません.(2) " : "みつかりません. ")
                           .render());
}

TEST_P(BeforeProgramming, with_only_an_accton_card_it_programs_through_that_card) {
    const Programmer& p = *GetParam();
    TestMachine machine = machine_for(p);
    machine.cards = {accton_card};
    HostRig rig(machine);
    const std::vector<uint8_t> blank = rig.chip();
    const std::string file = data_pattern(300);
    const Outcome run = run_with(rig, p, file);
    EXPECT_EQ(run.result.exit_code, 0) << run.result.error;
    EXPECT_EQ(run.log, Dialogue(p).whole_run(accton_io_base, "ROM.BIN", file, blank, programmed(blank, file)).render());
    EXPECT_EQ(ports_of(run.trace), card_ports(p, accton_io_base));
    EXPECT_EQ(rig.chip(), programmed(blank, file));
}

// Both cards, each with a blank chip of the programmer's kind, the Realtek
// card first on the bus: the 28-pin programmers take the Accton card, the
// 32-pin one the Realtek card, and the other chip is never touched.
TEST_P(BeforeProgramming, with_both_cards_it_takes_the_first_of_its_search_order) {
    const Programmer& p = *GetParam();
    TestMachine machine = machine_for(p);
    machine.cards = {realtek_card, accton_card};
    HostRig rig(machine);
    rig.machine().card_socket(1).set_chip(sim::make_chip(p.chip, {}));
    const std::vector<uint8_t> blank(p.chip_bytes, 0xFF);
    const std::string file = data_pattern(300);
    const Outcome run = run_with(rig, p, file);

    const uint16_t used = p.accton_first ? accton_io_base : realtek_io_base;
    const size_t used_socket = p.accton_first ? 1 : 0;
    EXPECT_EQ(run.result.exit_code, 0) << run.result.error;
    EXPECT_EQ(run.log, Dialogue(p).whole_run(used, "ROM.BIN", file, blank, programmed(blank, file)).render());
    EXPECT_EQ(ports_of(run.trace), card_ports(p, used));
    EXPECT_EQ(rig.machine().card_socket(used_socket).chip().contents(), programmed(blank, file));
    EXPECT_EQ(rig.machine().card_socket(1 - used_socket).chip().contents(), blank);
}

INSTANTIATE_TEST_SUITE_P(Programmers, BeforeProgramming, ::testing::ValuesIn(all_programmers), programmer_name);

}  // namespace
}  // namespace eprom_tests
