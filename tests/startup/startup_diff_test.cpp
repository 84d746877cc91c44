// The start-up of all nine programs, on the host build and as .COM files
// under pc98run: the same console bytes, trace and exit code.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/support/cp932.h"
#include "variants/programs.h"

namespace {

using testing_support::TestMachine;

struct Machine {
    const char* name;
    std::function<void(TestMachine&)> differs;  // from the program's default machine; null: nothing
    int exit_code;                              // what every program ends with on it...
    int exit_code_with_probe;                   // ...and what the two with the PC-98 probe end with
    const char* says = nullptr;                 // a text the console shows (UTF-8); null: none asked
};

constexpr const char* no_pci_bios_text = "PCI BIOSがありません. この機種では実行できません.";

const Machine machines[] = {
    {"default_then_escape", nullptr, 1, 1},
    {"no_card", [](TestMachine& m) { m.cards.clear(); }, 255, 255},
    {"no_pci_bios", [](TestMachine& m) { m.pci_bios = false; }, 255, 255, no_pci_bios_text},
    // No handler at all: INT 1Ah AH=B1h leaves every register and CF as they were.
    {"no_pci_bios_handler",
     [](TestMachine& m) {
         m.pci_bios = false;
         m.no_pci_bios = sim::NoPciBios::no_handler;
     },
     255, 255, no_pci_bios_text},
    {"ibm_pc_without_pci_bios",
     [](TestMachine& m) {
         m.machine = sim::MachineKind::ibm_pc;
         m.pci_bios = false;
     },
     255, 1},
    {"accton_card_only", [](TestMachine& m) { m.cards = {testing_support::accton_card}; }, 1, 1},
};

class StartUp : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(StartUp, is_the_same_on_the_host_build_and_the_com) {
    const variants::ProgramEntry& program = variants::programs[std::get<0>(GetParam())];
    const Machine& machine = machines[std::get<1>(GetParam())];
    harness::Scenario s;
    s.program = program.info->com_name;
    s.host_entry = program.entry;
    if (machine.differs) machine.differs(s);
    s.keys = std::string(1, '\x1b');
    if (variants::program_reads_chip(*program.info)) {
        s.args = {"OUT.BIN"};
    } else {
        s.args = {"ROM.BIN"};
        s.files["ROM.BIN"] = std::string(256, '\x5A');
    }
    harness::RunOutcome host = harness::run_on_host(s);
    harness::RunOutcome com = harness::run_on_pc98run(s);
    harness::expect_same(host, com);
    const bool probes = program.info->name == std::string("eprog-64") || program.info->name == std::string("eprog-256");
    EXPECT_EQ(com.exit_code, probes ? machine.exit_code_with_probe : machine.exit_code) << com.error;
    EXPECT_EQ(com.files.count("OUT.BIN"), 0u) << "a reader stopped before its read leaves no file";
    if (machine.says) {
        const std::string console = com.out + com.err;
        EXPECT_NE(console.find(testing_support::to_cp932(machine.says)), std::string::npos)
            << testing_support::to_utf8(console);
    }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, StartUp,
                         ::testing::Combine(::testing::Range(0, variants::program_count),
                                            ::testing::Range(0, static_cast<int>(std::size(machines)))),
                         [](const auto& info) {
                             std::string name = variants::programs[std::get<0>(info.param)].info->com_name;
                             name = name.substr(0, name.find('.'));
                             return name + "_" + machines[std::get<1>(info.param)].name;
                         });

}  // namespace
