// Whole runs of the three programmers on the host build: the dialogue byte
// for byte, the chip afterwards, the exit code, and the programming cycles
// the trace shows.
#include <algorithm>

#include "sim/socket.h"
#include "tests/eprom/programmer_rig.h"

namespace eprom_tests {
namespace {

class WholeRun : public ::testing::TestWithParam<const Programmer*> {};

TEST_P(WholeRun, a_whole_run_on_a_blank_chip_leaves_the_chip_equal_to_the_file) {
    const Programmer& p = *GetParam();
    HostRig rig(machine_for(p));
    const std::vector<uint8_t> blank = rig.chip();
    const std::string file = data_pattern(1000);
    const Outcome run = run_with(rig, p, file);

    EXPECT_EQ(run.result.exit_code, 0) << run.result.error;
    EXPECT_EQ(run.log,
              Dialogue(p).whole_run(realtek_io_base, "ROM.BIN", file, blank, programmed(blank, file)).render());
    const std::vector<uint8_t>& chip = rig.chip();
    EXPECT_EQ(std::vector<uint8_t>(chip.begin(), chip.begin() + 1000), as_bytes(file));
    EXPECT_EQ(std::vector<uint8_t>(chip.begin() + 1000, chip.end()), std::vector<uint8_t>(chip.size() - 1000, 0xFF));
    EXPECT_TRUE(rig.machine().socket().chip().report().warnings.empty());
    expect_one_pulse_per_byte(run.trace, file);

    // The run ends with the idle word, after the long wait and the verify.
    EXPECT_TRUE(run.trace.ends_with("\nout32 E0D4 001E0000\nwait 4\n")) << run.trace.substr(run.trace.size() - 200);
}

TEST_P(WholeRun, the_one_cycle_of_a_one_byte_file_then_the_long_wait) {
    const Programmer& p = *GetParam();
    HostRig rig(machine_for(p));
    const Outcome run = run_with(rig, p, std::string(1, '\x5A'));
    EXPECT_EQ(run.result.exit_code, 0) << run.result.error;

    // The cycle follows the head reads' last wait, and long_wait(100) runs
    // on from the cycle's own last waits with no register write between.
    std::vector<std::string> cycle = cycle_trace(p.cycle, realtek_io_base, 0x0000, 0x5A);
    const std::string last_wait = cycle.back();
    cycle.erase(cycle.begin());
    cycle.pop_back();
    const std::vector<std::string> lines = trace_lines(run.trace);
    auto at = std::search(lines.begin(), lines.end(), cycle.begin(), cycle.end());
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + static_cast<long>(cycle.size()), lines.end());
    EXPECT_EQ(*(at + static_cast<long>(cycle.size())),
              "wait " + std::to_string(std::stoul(last_wait.substr(5)) + 220000));
    EXPECT_EQ(rig.chip()[0], 0x5A);
}

TEST_P(WholeRun, a_100_byte_file_shows_progress_at_0000_and_0040_and_closes_with_0063) {
    const Programmer& p = *GetParam();
    HostRig rig(machine_for(p));
    const std::string file = data_pattern(100);
    const Outcome run = run_with(rig, p, file);
    EXPECT_EQ(run.result.exit_code, 0) << run.result.error;
    EXPECT_NE(rig.err().find("Program address=[0000] \rProgram address=[0040] \rProgram address=[0063] \r"),
              std::string::npos);
    EXPECT_EQ(rig.err().find("Program address=[0080]"), std::string::npos);
    expect_one_pulse_per_byte(run.trace, file);
}

TEST_P(WholeRun, a_chip_not_blank_where_the_file_needs_a_1_bit_is_listed_and_ends_with_exit_code_2) {
    const Programmer& p = *GetParam();
    TestMachine machine = machine_for(p);
    const std::string file = data_pattern(100);  // bytes 5, 6, 7: 23h, 2Ah, 31h
    machine.rom.assign(100, 0xFF);
    machine.rom[5] = 0x00;   // every 1 bit of 23h missing
    machine.rom[6] = 0x0A;   // 20h missing
    machine.rom[7] = 0xBF;   // only a bit the file clears anyway: fine
    machine.rom[99] = 0xFE;  // last byte, its bit 0 missing
    HostRig rig(machine);
    const std::vector<uint8_t> before = rig.chip();
    const Outcome run = run_with(rig, p, file);

    EXPECT_EQ(run.result.exit_code, 2) << run.result.error;
    const std::vector<uint8_t> after = programmed(before, file);
    EXPECT_EQ(rig.chip(), after);
    EXPECT_EQ(run.log, Dialogue(p).whole_run(realtek_io_base, "ROM.BIN", file, before, after).render());
    // Spelled out: one line per differing byte, in address order, then the
    // closing line of the 28-pin programmers all the same.
    const std::string listed = to_cp932(
        "データ不一致がありました. addr=0005, ROM data=00, FILE data=23 \r\n"
        "データ不一致がありました. addr=0006, ROM data=0A, FILE data=2A \r\n"
        "データ不一致がありました. addr=0063, ROM data=B4, FILE data=B5 \r\n");
    ASSERT_GE(rig.err().size(), listed.size());
    const std::string closing = p.closing_line != nullptr ? to_cp932(p.closing_line) : "";
    EXPECT_EQ(rig.err().substr(rig.err().size() - listed.size() - closing.size()), listed + closing);
    expect_one_pulse_per_byte(run.trace, file);
}

INSTANTIATE_TEST_SUITE_P(Programmers, WholeRun, ::testing::ValuesIn(all_programmers), programmer_name);

}  // namespace
}  // namespace eprom_tests
