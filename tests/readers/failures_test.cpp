// The ways a reader run ends early, on the host build: each with its exact
// dialogue and exit code, what reached the bus, and what is left on the
// drive.
#include <functional>

#include "tests/readers/reader_rig.h"

namespace reader_tests {
namespace {

enum class Bus { untouched, whole_read };

struct FailureCase {
    const char* name = "";
    const Reader* reader = nullptr;
    std::function<void(TestMachine&)> machine = nullptr;  // null: the reader's own machine
    std::vector<std::string> args = {output_name};
    std::string keys = "\r";
    std::string typed = "";  // standard input
    std::function<void(Dialogue&)> dialogue = nullptr;
    int exit_code = 0;
    Bus bus = Bus::untouched;
    Files files_before = {};
    Files files_after = {};  // the drive folder after the run
    std::vector<FileWrite> writes = {};
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const std::string old_file = "contents of an earlier dump";
const std::string too_long_name(300, 'N');

// The chip's first n bytes as the file a short write leaves.
std::string chip_prefix(const Reader& r, size_t n) { return as_string(chip_pattern(r.chip_bytes), n); }

const FailureCase failure_cases[] = {
    {
        .name = "escape_at_the_confirmation_reads_nothing_and_leaves_the_old_file",
        .reader = &epdump_256,
        .keys = "\x1b",
        .dialogue = [](Dialogue& d) { d.up_to_the_read(); },
        .exit_code = 1,
        .bus = Bus::untouched,
        .files_before = {{output_name, old_file}},
        .files_after = {{output_name, old_file}},
    },
    {
        .name = "an_empty_line_at_the_prompt",
        .reader = &epdump_64,
        .args = {},
        .typed = "\r\n",
        .dialogue = [](Dialogue& d) { d.up_to_the_prompt().fatal("ファイルのオープンで失敗しました..."); },
        .exit_code = 255,
        .bus = Bus::untouched,
    },
    {
        .name = "end_of_input_at_the_prompt",
        .reader = &epdump_128,
        .args = {},
        .typed = "",
        .dialogue = [](Dialogue& d) { d.up_to_the_prompt().fatal("ファイルのオープンで失敗しました..."); },
        .exit_code = 255,
        .bus = Bus::untouched,
    },
    {
        // file_name holds 255 characters: a longer typed name is refused
        // rather than cut to another file's name.
        .name = "a_typed_name_longer_than_the_buffer_is_refused",
        .reader = &epdump_64,
        .args = {},
        .typed = too_long_name + "\r\n",
        .dialogue = [](Dialogue& d) { d.up_to_the_prompt().fatal("ファイル名が長すぎます. "); },
        .exit_code = 255,
        .bus = Bus::untouched,
    },
    {
        .name = "an_output_file_that_cannot_be_created_comes_after_the_whole_read",
        .reader = &epdump_128,
        .args = {"NODIR\\DUMP.BIN"},
        .dialogue = [](Dialogue& d) { d.up_to_the_read("NODIR\\DUMP.BIN").progress().create_error("NODIR\\DUMP.BIN"); },
        .exit_code = 255,
        .bus = Bus::whole_read,
    },
    {
        .name = "a_folder_in_the_way_of_the_output_file",
        .reader = &epdump_64,
        .dialogue = [](Dialogue& d) { d.up_to_the_read().progress().create_error(output_name); },
        .exit_code = 255,
        .bus = Bus::whole_read,
        .files_before = {{output_name + "/KEEP.TXT", old_file}},
        .files_after = {{output_name, folder_entry}, {output_name + "/KEEP.TXT", old_file}},
    },
    {
        .name = "a_disk_that_fills_during_the_write_keeps_what_was_written",
        .reader = &epdump_64,
        .machine = [](TestMachine& o) { o.disk_free_bytes = 5000; },
        .dialogue = [](Dialogue& d) { d.up_to_the_read().progress().write_error(output_name); },
        .exit_code = 255,
        .bus = Bus::whole_read,
        .files_after = {{output_name, chip_prefix(epdump_64, 5000)}},
        .writes = {{8192, 5000}},
    },
    {
        .name = "a_full_disk_leaves_an_empty_file",
        .reader = &epdump_256,
        .machine = [](TestMachine& o) { o.disk_free_bytes = 0; },
        .dialogue = [](Dialogue& d) { d.up_to_the_read().progress().write_error(output_name); },
        .exit_code = 255,
        .bus = Bus::whole_read,
        .files_after = {{output_name, ""}},
        .writes = {{32768, 0}},
    },
    {
        .name = "a_disk_that_fills_in_the_second_half",
        .reader = &epdump_512,
        .machine = [](TestMachine& o) { o.disk_free_bytes = 40000; },
        .dialogue = [](Dialogue& d) { d.up_to_the_read().progress().write_error(output_name); },
        .exit_code = 255,
        .bus = Bus::whole_read,
        .files_after = {{output_name, chip_prefix(epdump_512, 40000)}},
        .writes = {{32768, 32768}, {32768, 7232}},
    },
    {
        .name = "a_disk_that_fills_in_the_first_half_gets_no_second_write",
        .reader = &epdump_512,
        .machine = [](TestMachine& o) { o.disk_free_bytes = 1000; },
        .dialogue = [](Dialogue& d) { d.up_to_the_read().progress().write_error(output_name); },
        .exit_code = 255,
        .bus = Bus::whole_read,
        .files_after = {{output_name, chip_prefix(epdump_512, 1000)}},
        .writes = {{32768, 1000}},
    },
    {
        // 96 KiB ends 64 KiB above the program's segment, and the program
        // keeps part of that: never room for a 64 KiB image.
        .name = "not_enough_dos_memory_for_the_image",
        .reader = &epdump_512,
        .machine = [](TestMachine& o) { o.memory_kib = 96; },
        .dialogue = [](Dialogue& d) { d.checks().fatal("DOSメインメモリの空きが不足しています. 続行できません. "); },
        .exit_code = 255,
        .bus = Bus::untouched,
    },
    {
        .name = "no_card",
        .reader = &epdump_256,
        .machine = [](TestMachine& o) { o.cards.clear(); },
        .dialogue = [](Dialogue& d) { d.checks().card_not_found(); },
        .exit_code = 255,
        .bus = Bus::untouched,
    },
    {
        .name = "no_pci_bios",
        .reader = &epdump_512,
        .machine = [](TestMachine& o) { o.pci_bios = false; },
        .dialogue = [](Dialogue& d) { d.no_pci_bios(); },
        .exit_code = 255,
        .bus = Bus::untouched,
    },
};

class Failure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failure, ends_with_its_message_and_exit_code_and_loses_nothing) {
    const FailureCase& c = GetParam();
    const Reader& r = *c.reader;
    TestMachine machine = machine_for(r);
    if (c.machine) c.machine(machine);
    HostRig rig(machine);
    for (const auto& [name, bytes] : c.files_before) rig.put_file(name, bytes);
    rig.input(c.typed);
    const Outcome run = run_reader(rig, r, c.args, c.keys);

    EXPECT_EQ(run.result.exit_code, c.exit_code) << run.result.error;
    EXPECT_EQ(run.result.error, "");
    Dialogue expected(r);
    c.dialogue(expected);
    EXPECT_EQ(run.log, expected.render());
    if (c.bus == Bus::untouched) {
        EXPECT_EQ(bus_accesses(run.trace), 0u);
    } else {
        EXPECT_EQ(lines_difference(trace_lines(run.trace), expected_read_trace(r, rig.chip(), false)), "");
    }
    EXPECT_EQ(file_differences(rig.files(), c.files_after, {"the drive", "expected"}), std::vector<std::string>{});
    EXPECT_EQ(file_writes(rig), c.writes);
}

INSTANTIATE_TEST_SUITE_P(Readers, Failure, ::testing::ValuesIn(failure_cases), case_name<FailureCase>);

}  // namespace
}  // namespace reader_tests
