// The shipped .COM files under pc98run against the host build: the same
// console bytes, port trace, exit code, files and chip, for a whole run of
// each reader and for the ways a run ends early.
#include <algorithm>
#include <functional>

#include "tests/harness/harness.h"
#include "tests/readers/reader_rig.h"

namespace reader_tests {
namespace {

// Both runs, compared; the pc98run run is returned for further checks.
harness::RunOutcome run_both(const harness::Scenario& s) {
    const harness::RunOutcome host = harness::run_on_host(s);
    harness::RunOutcome com = harness::run_on_pc98run(s);
    harness::expect_same(host, com);
    EXPECT_EQ(com.error, "");
    EXPECT_NE(com.instructions, 0u);
    return com;
}

harness::Scenario scenario_for(const Reader& r) {
    harness::Scenario s;
    s.program = r.com;
    s.host_entry = r.entry;
    s.args = {output_name};
    s.keys = std::string(1, '\r');
    return s;
}

class DifferentialWholeRun : public ::testing::TestWithParam<const Reader*> {};

// No machine options: pc98run puts the reader's own chip kind in the socket.
TEST_P(DifferentialWholeRun, the_com_file_copies_the_chip_as_the_host_build_does) {
    const Reader& r = *GetParam();
    harness::Scenario s = scenario_for(r);
    s.rom = chip_pattern(r.chip_bytes);
    const harness::RunOutcome com = run_both(s);

    EXPECT_EQ(com.exit_code, 0);
    EXPECT_EQ(com.chip, s.rom);
    EXPECT_EQ(com.files.at(output_name), as_string(s.rom, r.read_size));
    EXPECT_EQ(render(com.log), Dialogue(r).whole_run(output_name).render());
    EXPECT_EQ(lines_difference(trace_lines(com.trace), expected_read_trace(r, s.rom, false)), "");
}

INSTANTIATE_TEST_SUITE_P(Readers, DifferentialWholeRun, ::testing::ValuesIn(all_readers), reader_name);

// What a user's first try shows: no options at all, and a chip that holds
// something to see.
TEST(Differential, a_reader_with_no_machine_options_dumps_its_default_chip) {
    const harness::RunOutcome com = run_both(scenario_for(epdump_512));
    EXPECT_EQ(com.exit_code, 0);
    ASSERT_EQ(com.chip.size(), 65536u);
    EXPECT_EQ(com.files.at(output_name), as_string(com.chip, 65536));
    EXPECT_NE(std::count(com.chip.begin(), com.chip.end(), 0xFF), 65536) << "the default chip is blank";
}

struct DifferentialCase {
    const char* name = "";
    const Reader* reader = nullptr;
    std::function<void(TestMachine&)> machine = nullptr;  // null: the reader's own machine
    std::vector<std::string> args = {output_name};
    std::string keys = "\r";
    std::string typed = "";
    Files files = {};
    std::function<void(Dialogue&)> dialogue = nullptr;
    int exit_code = 0;
    bool writes_a_file = false;  // else the drive is left as it was
};

void PrintTo(const DifferentialCase& c, std::ostream* os) { *os << c.name; }

const DifferentialCase differential_cases[] = {
    {
        .name = "escape_at_the_confirmation",
        .reader = &epdump_64,
        .keys = "\x1b",
        .files = {{output_name, "an earlier dump"}},
        .dialogue = [](Dialogue& d) { d.up_to_the_read(); },
        .exit_code = 1,
    },
    {
        .name = "end_of_input_at_the_prompt",
        .reader = &epdump_128,
        .args = {},
        .dialogue = [](Dialogue& d) { d.up_to_the_prompt().fatal("ファイルのオープンで失敗しました..."); },
        .exit_code = 255,
    },
    {
        .name = "a_name_typed_at_the_prompt",
        .reader = &epdump_64,
        .args = {},
        .typed = "TYPED.BIN\r\n",
        .dialogue =
            [](Dialogue& d) {
                d.up_to_the_prompt().typed().output_name("TYPED.BIN").continue_prompt().progress().done();
            },
        .exit_code = 0,
        .writes_a_file = true,
    },
    {
        .name = "an_output_file_that_cannot_be_created",
        .reader = &epdump_256,
        .args = {"NODIR\\DUMP.BIN"},
        .dialogue = [](Dialogue& d) { d.up_to_the_read("NODIR\\DUMP.BIN").progress().create_error("NODIR\\DUMP.BIN"); },
        .exit_code = 255,
    },
    {
        .name = "a_disk_that_fills_in_the_second_half",
        .reader = &epdump_512,
        .machine = [](TestMachine& m) { m.disk_free_bytes = 40000; },
        .dialogue = [](Dialogue& d) { d.up_to_the_read().progress().write_error(output_name); },
        .exit_code = 255,
        .writes_a_file = true,
    },
    {
        .name = "not_enough_dos_memory",
        .reader = &epdump_512,
        .machine = [](TestMachine& m) { m.memory_kib = 96; },
        .dialogue = [](Dialogue& d) { d.checks().fatal("DOSメインメモリの空きが不足しています. 続行できません. "); },
        .exit_code = 255,
    },
    {
        // Room for the program as its start-up leaves it and the 64 KiB
        // image, not much more: the host run must have the same memory left.
        .name = "little_dos_memory_but_enough",
        .reader = &epdump_512,
        .machine = [](TestMachine& m) { m.memory_kib = 128; },
        .dialogue = [](Dialogue& d) { d.up_to_the_read().progress().done(); },
        .exit_code = 0,
        .writes_a_file = true,
    },
    {
        .name = "no_card",
        .reader = &epdump_64,
        .machine = [](TestMachine& m) { m.cards.clear(); },
        .dialogue = [](Dialogue& d) { d.checks().card_not_found(); },
        .exit_code = 255,
    },
    {
        .name = "no_pci_bios",
        .reader = &epdump_256,
        .machine = [](TestMachine& m) { m.pci_bios = false; },
        .dialogue = [](Dialogue& d) { d.no_pci_bios(); },
        .exit_code = 255,
    },
    {
        .name = "a_dead_chip",
        .reader = &epdump_128,
        .machine = [](TestMachine& m) { m.faults.dead = true; },
        .dialogue = [](Dialogue& d) { d.up_to_the_read().progress().done(); },
        .exit_code = 0,
        .writes_a_file = true,
    },
};

class Differential : public ::testing::TestWithParam<DifferentialCase> {};

TEST_P(Differential, the_com_file_ends_as_the_host_build_does) {
    const DifferentialCase& c = GetParam();
    const Reader& r = *c.reader;
    harness::Scenario s = scenario_for(r);
    if (c.machine) c.machine(s);
    s.args = c.args;
    s.keys = c.keys;
    s.stdin_text = c.typed;
    s.files = c.files;
    s.rom = chip_pattern(r.chip_bytes);
    const harness::RunOutcome com = run_both(s);

    EXPECT_EQ(com.exit_code, c.exit_code);
    Dialogue expected(r);
    c.dialogue(expected);
    EXPECT_EQ(render(com.log), expected.render());
    if (!c.writes_a_file) {
        EXPECT_EQ(file_differences(com.files, c.files, {"the drive", "expected"}), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, Differential, ::testing::ValuesIn(differential_cases), case_name<DifferentialCase>);

}  // namespace
}  // namespace reader_tests
