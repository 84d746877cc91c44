// Every data file the programmers refuse: the exact message, exit code 255,
// no bus cycle to the chip, and the drive folder as it was.
#include "tests/flash/flash_rig.h"

namespace flash_tests {
namespace {

const std::string no_argument = "コマンド引数が空です. ROM データファイル名を与えてください. \r\n";
const std::string prompt = "Enter ROM data filename==>";
const std::string abnormal_end = "  Abnormaly terminated.\r\n";

struct BadInput {
    const char* what;
    std::vector<std::string> args;
    std::string typed;  // standard input
    uint32_t memory_kib;
    std::string message;  // after the start-up lines, in UTF-8
};

const BadInput bad_inputs[] = {
    {"empty line at the prompt", {}, "\r\n", 640, no_argument + prompt + "No valid filename." + abnormal_end},
    {"end of input at the prompt", {}, "", 640, no_argument + prompt + "No valid filename." + abnormal_end},
    {"name longer than 255 at the prompt",
     {},
     std::string(300, 'A') + "\r\n",
     640,
     no_argument + prompt + "Filename too long." + abnormal_end},
    {"no such file", {"NOPE.BIN"}, "", 640, " \r\nFile [ NOPE.BIN ] cannot open.    エラー\r\n"},
    // DOS takes "ROM.BIN X" for ROM.BIN (what does not fit in 8 + 3 is dropped), but no part of this one.
    {"two words name no file", {"NO", "ROM.BIN"}, "", 640, " \r\nFile [ NO ROM.BIN ] cannot open.    エラー\r\n"},
    {"no such file typed",
     {},
     "GONE.BIN\r\n",
     640,
     no_argument + prompt + "\r\n \r\nFile [ GONE.BIN ] cannot open.    エラー\r\n"},
    {"65,537 bytes", {"BIG.BIN"}, "", 640, "File size too large. " + abnormal_end},
    // An empty file would have the chip erased for nothing.
    {"0 bytes",
     {"EMPTY.BIN"},
     "",
     640,
     "ROM data filename = \"EMPTY.BIN\" .   Data filesize = 0 bytes. \r\n"
     "Data file is empty, nothing to write." +
         abnormal_end},
    {"no DOS memory for 64 KiB",
     {"FULL.BIN"},
     "",
     96,
     "ROM data filename = \"FULL.BIN\" .   Data filesize = 65536 bytes. \r\n"
     "DOSメインメモリの空きが不足しています. 続行できません. " +
         abnormal_end},
};

TEST(BadInput, each_refused_file_ends_the_run_before_the_chip_is_touched) {
    for (const Program* program : {&bootrw_page, &bootrw_byte}) {
        for (const BadInput& bad : bad_inputs) {
            SCOPED_TRACE(std::string(program->name) + ": " + bad.what);
            TestMachine machine = machine_for(*program, data_file(256, 4));
            machine.memory_kib = bad.memory_kib;
            HostRig rig(machine);
            rig.put_file("ROM.BIN", as_string(data_file(1000)));
            rig.put_file("BIG.BIN", as_string(data_file(65537)));
            rig.put_file("EMPTY.BIN", "");
            rig.put_file("FULL.BIN", as_string(data_file(65536)));
            const Files files_before = rig.files();
            const Bytes chip_before = rig.chip();
            rig.input(bad.typed);
            rig.keys("\r\r\r");

            EXPECT_EQ(rig.run(program->entry, bad.args).exit_code, 255);

            EXPECT_EQ(render(rig.console()), startup_console(*program).err(bad.message).render());
            EXPECT_EQ(trace_body(rig.trace()), "");
            EXPECT_EQ(rig.chip(), chip_before);
            EXPECT_EQ(rig.files(), files_before);
        }
    }
}

}  // namespace
}  // namespace flash_tests
