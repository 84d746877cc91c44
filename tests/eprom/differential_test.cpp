// The shipped .COM files under pc98run against the host build: the same
// console bytes, port trace, exit code, files and chip, for a whole run and
// for the ways a run ends early.
#include <algorithm>
#include <functional>

#include "tests/eprom/programmer_rig.h"
#include "tests/harness/harness.h"

namespace eprom_tests {
namespace {

struct DifferentialCase {
    const char* name;
    const Programmer* programmer;
    std::function<void(TestMachine&)> machine;  // what differs from a blank chip of its kind; null: nothing
    std::vector<uint8_t> rom;
    std::vector<std::string> args;
    std::string keys;
    int exit_code;
    std::string file = data_pattern(200);  // ROM.BIN
};

void PrintTo(const DifferentialCase& c, std::ostream* os) { *os << c.programmer->name << " " << c.name; }

const std::string file_of_200 = data_pattern(200);

// A chip with bytes in the way of the file: 0005h all 0, 00C7h one bit short.
std::vector<uint8_t> not_blank(const Programmer& p) {
    std::vector<uint8_t> rom(p.chip_bytes, 0xFF);
    rom[5] = 0x00;
    rom[199] = 0xFE;
    return rom;
}

class Differential : public ::testing::TestWithParam<DifferentialCase> {};

TEST_P(Differential, the_com_file_and_the_host_build_come_out_the_same) {
    const DifferentialCase& c = GetParam();
    const Programmer& p = *c.programmer;
    harness::Scenario s;
    s.program = p.com;
    s.host_entry = p.entry;
    s.args = c.args;
    s.keys = c.keys;
    s.files = {{"ROM.BIN", c.file}};
    s.chip = p.chip;
    s.rom = c.rom;
    if (c.machine) c.machine(s);

    const harness::RunOutcome host = harness::run_on_host(s);
    const harness::RunOutcome com = harness::run_on_pc98run(s);
    harness::expect_same(host, com);
    EXPECT_EQ(com.exit_code, c.exit_code);
    EXPECT_EQ(com.error, "");
    EXPECT_NE(com.instructions, 0u);
}

class DifferentialWholeRun : public ::testing::TestWithParam<const Programmer*> {};

// Sameness, and what the run must be: the exact dialogue, the chip equal to
// the file, one programming cycle per byte, exit code 0.
TEST_P(DifferentialWholeRun, the_com_file_programs_a_blank_chip_as_the_host_build_does) {
    const Programmer& p = *GetParam();
    harness::Scenario s;
    s.program = p.com;
    s.host_entry = p.entry;
    s.args = {"ROM.BIN"};
    s.keys = "\r\r";
    s.files = {{"ROM.BIN", file_of_200}};
    // No machine options: pc98run gives each programmer a blank chip of its kind.
    const harness::RunOutcome host = harness::run_on_host(s);
    const harness::RunOutcome com = harness::run_on_pc98run(s);
    harness::expect_same(host, com);
    EXPECT_EQ(com.chip.size(), p.chip_bytes);

    const std::vector<uint8_t> blank(p.chip_bytes, 0xFF);
    const std::vector<uint8_t> after = programmed(blank, file_of_200);
    EXPECT_EQ(com.exit_code, 0) << com.error;
    EXPECT_EQ(render(com.log), Dialogue(p).whole_run(realtek_io_base, "ROM.BIN", file_of_200, blank, after).render());
    EXPECT_EQ(bytes_difference(com.chip, after), "");
    expect_one_pulse_per_byte(com.trace, file_of_200);
    EXPECT_EQ(com.files.at("ROM.BIN"), file_of_200);
}

INSTANTIATE_TEST_SUITE_P(Programmers, DifferentialWholeRun, ::testing::ValuesIn(all_programmers), programmer_name);

// The largest file on the 32-pin programmer, as the shipped binary runs it:
// two reads of 32 KiB, 65,536 cycles, the chip's upper half left as it was.
TEST(DifferentialFullImage, bootrw_1000_programs_0000_to_ffff_and_leaves_the_upper_half_alone) {
    const std::string file = data_pattern(0x10000);
    std::vector<uint8_t> rom(bootrw_1000.chip_bytes, 0xFF);
    for (size_t i = 0x10000; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i >> 3);
    harness::Scenario s;
    s.program = bootrw_1000.com;
    s.host_entry = bootrw_1000.entry;
    s.args = {"ROM.BIN"};
    s.keys = "\r\r";
    s.files = {{"ROM.BIN", file}};
    s.rom = rom;
    const harness::RunOutcome host = harness::run_on_host(s);
    const harness::RunOutcome com = harness::run_on_pc98run(s);
    harness::expect_same(host, com);

    EXPECT_EQ(com.exit_code, 0) << com.error;
    std::vector<uint8_t> want = rom;
    std::copy(file.begin(), file.end(), want.begin());
    EXPECT_EQ(bytes_difference(com.chip, want), "");
    EXPECT_NE(com.err.find("Program address=[FFC0] \rProgram address=[FFFF] \r"), std::string::npos);
    expect_one_pulse_per_byte(com.trace, file);
}

std::vector<DifferentialCase> cases() {
    std::vector<DifferentialCase> all;
    for (const Programmer* p : all_programmers) {
        all.push_back({"empty_file", p, nullptr, {}, {"ROM.BIN"}, "\r\r", 255, ""});
        all.push_back({"file_of_100_bytes", p, nullptr, {}, {"ROM.BIN"}, "\r\r", 0, data_pattern(100)});
        all.push_back({"chip_not_blank", p, nullptr, not_blank(*p), {"ROM.BIN"}, "\r\r", 2});
        // 2,200 writes of 40 ns make a pulse of 88 us, too short to program.
        all.push_back({"pulses_too_short",
                       p,
                       [](TestMachine& m) {
                           m.wait_ns = 40;
                           m.wait_ns_given = true;
                       },
                       {},
                       {"ROM.BIN"},
                       "\r\r",
                       2});
        all.push_back({"escape_at_the_second_key", p, nullptr, {}, {"ROM.BIN"}, "\r\x1b", 1});
        all.push_back({"file_cannot_be_opened", p, nullptr, {}, {"NO", "SUCH.BIN"}, "", 255});
        all.push_back({"prompt_at_end_of_input", p, nullptr, {}, {}, "", 255});
        all.push_back(
            {"accton_card_only", p, [](TestMachine& m) { m.cards = {accton_card}; }, {}, {"ROM.BIN"}, "\r\r", 0});
        all.push_back({"no_pci_bios", p, [](TestMachine& m) { m.pci_bios = false; }, {}, {"ROM.BIN"}, "", 255});
        // The 28-pin programmers stop at the probe; bootrw-1000 has none.
        all.push_back({"ibm_pc",
                       p,
                       [](TestMachine& m) { m.machine = sim::MachineKind::ibm_pc; },
                       {},
                       {"ROM.BIN"},
                       "\r\r",
                       p->pc98_probe ? 1 : 0});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Programmers, Differential, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<DifferentialCase>& info) {
                             return programmer_name({info.param.programmer, 0}) + "_" + info.param.name;
                         });

}  // namespace
}  // namespace eprom_tests
