// Start-up: banner, machine check, PCI BIOS check, card search.
#include "toolkit/startup.h"

#include "tests/toolkit/toolkit_fixture.h"

namespace toolkit_tests {
namespace {

using testing_support::accton_card_at;
using testing_support::realtek_card_at;

int startup_then_report() {
    run_startup();
    eprintf("<%4.4X:%4.4X>", program_state.pci_vendor_id, program_state.pci_device_id);
    return 0;
}

struct SearchCase {
    const char* name;
    const VariantConfig* variant;
    std::vector<sim::PciFunction> cards;
    const char* found;  // "E000 10EC:8139"; null: not found
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class CardSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(CardSearch, finds_the_first_usable_card_in_search_order) {
    const SearchCase& c = GetParam();
    TestMachine machine;
    machine.cards = c.cards;
    HostRig rig(machine);
    host::HostRunResult result = run_toolkit(rig, *c.variant, startup_then_report);
    std::string head = to_cp932("Realtek/Accton 8139Cネットワークカードが");
    if (c.found != nullptr) {
        std::string io(c.found, 4), ids(c.found + 5);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_NE(rig.err().find(head + to_cp932("みつかりました.") + "  I/O base =[ " + io + "h ]\r\n<" + ids + ">"),
                  std::string::npos)
            << rig.err();
    } else {
        EXPECT_EQ(result.exit_code, 255);
        EXPECT_NE(rig.log().find(head + c.variant->not_found_text), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, CardSearch,
    ::testing::Values(
        SearchCase{"both_cards_realtek_first",
                   &english_variant,
                   {accton_card_at(0xD001), realtek_card_at(0xE001)},
                   "E000 10EC:8139"},
        SearchCase{"both_cards_accton_first",
                   &japanese_variant,
                   {realtek_card_at(0xE001), accton_card_at(0xD001)},
                   "D000 1113:1211"},
        SearchCase{"only_second_pair_realtek_first", &english_variant, {accton_card_at(0xD001)}, "D000 1113:1211"},
        SearchCase{"only_second_pair_accton_first", &japanese_variant, {realtek_card_at(0xE001)}, "E000 10EC:8139"},
        SearchCase{"memory_bar_skipped",
                   &english_variant,
                   {realtek_card_at(0xE0000000), accton_card_at(0xD001)},
                   "D000 1113:1211"},
        SearchCase{"bar_bits_4_to_7_skipped",
                   &english_variant,
                   {realtek_card_at(0xE011), accton_card_at(0xD001)},
                   "D000 1113:1211"},
        SearchCase{"bits_1_to_3_not_examined", &english_variant, {realtek_card_at(0xE00F)}, "E000 10EC:8139"},
        SearchCase{"io_base_0_is_not_found", &english_variant, {realtek_card_at(0x00000001)}, nullptr},
        SearchCase{"io_base_above_64k_cut_to_0_is_not_found", &english_variant, {realtek_card_at(0x00010001)}, nullptr},
        SearchCase{"only_index_0_of_a_pair_is_tried",
                   &english_variant,
                   {realtek_card_at(0xE0000000), realtek_card_at(0xC001)},
                   nullptr},
        SearchCase{"no_card_english", &english_variant, {}, nullptr},
        SearchCase{"no_card_japanese", &japanese_variant, {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartUp, card_not_found_messages_are_exact_in_both_sets) {
    {
        TestMachine machine;
        machine.cards = {};
        HostRig rig(machine);
        EXPECT_EQ(run_toolkit(rig, english_variant, startup_then_report).exit_code, 255);
        EXPECT_EQ(rig.err(), "TEST English\r\npurpose\r\n" +
                                 to_cp932("Realtek/Accton 8139Cネットワークカードがみつかりません. ") +
                                 "  Abnormaly terminated.\r\n");
        EXPECT_EQ(rig.out(), "");
    }
    {
        TestMachine machine;
        machine.cards = {};
        HostRig rig(machine);
        EXPECT_EQ(run_toolkit(rig, japanese_variant, startup_then_report).exit_code, 255);
        EXPECT_EQ(rig.err(), "TEST Japanese\r\npurpose\r\n" + to_cp932("Realtek/Accton 8139Cネットワークカードが"));
        EXPECT_EQ(rig.out(), to_cp932("みつかりません.(2)  \x1b[7;5m異常終了\x1b[m\r\n"));
    }
}

TEST(StartUp, no_pci_bios_aborts_on_the_message_sets_channel) {
    const std::string text = to_cp932("PCI BIOSがありません. この機種では実行できません.");
    {
        TestMachine machine;
        machine.pci_bios = false;
        HostRig rig(machine);
        EXPECT_EQ(run_toolkit(rig, english_variant, startup_then_report).exit_code, 255);
        EXPECT_EQ(rig.err(), "TEST English\r\n" + text + "  Abnormaly terminated.\r\n");
        EXPECT_EQ(rig.out(), "");
    }
    {
        TestMachine machine;
        machine.pci_bios = false;
        HostRig rig(machine);
        EXPECT_EQ(run_toolkit(rig, japanese_variant, startup_then_report).exit_code, 255);
        EXPECT_EQ(rig.err(), "TEST Japanese\r\n");
        EXPECT_EQ(rig.out(), text + to_cp932(" \x1b[7;5m異常終了\x1b[m\r\n"));
    }
}

TEST(StartUp, pc98_probe_on_an_ibm_pc_stops_before_the_pci_bios) {
    TestMachine machine;
    machine.machine = sim::MachineKind::ibm_pc;
    machine.pci_bios = false;  // a PCI BIOS call would show as its abort message
    HostRig rig(machine);
    EXPECT_EQ(run_toolkit(rig, japanese_variant, startup_then_report).exit_code, 1);
    const std::string not_pc98 = "\r\nThis machine is not PC-9800 series. \r\n";
    EXPECT_EQ(not_pc98.size(), 40u);
    EXPECT_EQ(rig.err(), "TEST Japanese\r\n" + not_pc98 + "Machine environment is incorrect.\r\n");
    EXPECT_EQ(rig.out(), "");
    EXPECT_EQ(trace_body(rig.trace()), "");
}

TEST(StartUp, banner_only_passes_on_an_ibm_pc_and_pc98_probe_passes_on_a_pc98) {
    for (const VariantConfig* v : {&english_variant, &japanese_variant}) {
        TestMachine machine;
        machine.machine = v == &english_variant ? sim::MachineKind::ibm_pc : sim::MachineKind::pc98;
        machine.cards = {realtek_card_at(0xE001), accton_card_at(0xD001)};
        HostRig rig(machine);
        EXPECT_EQ(run_toolkit(rig, *v, startup_then_report).exit_code, 0) << v->banner;
        EXPECT_EQ(rig.err().rfind(std::string(v->banner) + "\r\npurpose\r\n", 0), 0u) << rig.err();
    }
}

TEST(StartUp, nothing_touches_the_card_and_no_absolute_line_with_rom_start_0) {
    HostRig rig;
    EXPECT_EQ(run_toolkit(rig, english_variant, startup_then_report).exit_code, 0);
    EXPECT_EQ(trace_body(rig.trace()), "");
    EXPECT_EQ(rig.err().find("Absolute"), std::string::npos);
}

TEST(StartUp, a_rom_start_other_than_0_prints_the_absolute_line_before_the_search) {
    VariantConfig v = english_variant;
    v.rom_start = 0x8000;
    HostRig rig;
    EXPECT_EQ(run_toolkit(rig, v, startup_then_report).exit_code, 0);
    EXPECT_NE(rig.err().find("purpose\r\n" + to_cp932("Absolute 開始ROMアドレス 8000 版. \r\nRealtek/Accton")),
              std::string::npos);
}

}  // namespace
}  // namespace toolkit_tests
