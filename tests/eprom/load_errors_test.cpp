// The data file: its name from the command line or the prompt, and every
// way loading it can fail, with each message set's exact texts.
#include "tests/eprom/programmer_rig.h"

namespace eprom_tests {
namespace {

class LoadRomFile : public ::testing::TestWithParam<const Programmer*> {};

const char* prompt(const Programmer& p) {
    return p.japanese ? "ROMデータファイル名==> " : "Enter ROM data filename==>";
}
const char* empty_name(const Programmer& p) {
    return p.japanese ? "ファイルのオープンで失敗しました.\r\n" : "No valid filename.";
}

struct Ended {
    host::HostRunResult result;
    std::string log;
};

Ended run_program(HostRig& rig, const Programmer& p, const std::vector<std::string>& args) {
    Ended ended;
    ended.result = rig.run(p.entry, args);
    ended.log = render(rig.console());
    return ended;
}

TEST_P(LoadRomFile, no_argument_and_an_empty_line_or_end_of_input_at_the_prompt_ends_with_255) {
    const Programmer& p = *GetParam();
    for (const char* typed : {"\r\n", ""}) {
        HostRig rig(machine_for(p));
        rig.input(typed);
        const Ended ended = run_program(rig, p, {});
        EXPECT_EQ(ended.result.exit_code, 255) << ended.result.error;
        EXPECT_EQ(ended.log,
                  Dialogue(p).startup(realtek_io_base).no_argument().err(prompt(p)).fatal(empty_name(p)).render())
            << "typed [" << typed << "]";
    }
}

TEST_P(LoadRomFile, a_name_typed_at_the_prompt_is_loaded_and_programmed) {
    const Programmer& p = *GetParam();
    HostRig rig(machine_for(p));
    const std::vector<uint8_t> blank = rig.chip();
    const std::string file = data_pattern(130);
    rig.put_file("TYPED.BIN", file);
    rig.input("typed.bin\r\n");
    rig.keys("\r\r");
    const Ended ended = run_program(rig, p, {});
    EXPECT_EQ(ended.result.exit_code, 0) << ended.result.error;
    EXPECT_EQ(ended.log, Dialogue(p)
                             .startup(realtek_io_base)
                             .no_argument()
                             .err(prompt(p))
                             .err("\r\n")
                             .file_loaded("typed.bin", 130)
                             .file_head(file)
                             .first_key()
                             .rom_head(blank)
                             .second_key()
                             .writing(130)
                             .verify(file, programmed(blank, file))
                             .closing()
                             .render());
}

// How much of a typed line fits in the name is this system's choice: 255
// characters; a longer line is refused rather than cut.
TEST_P(LoadRomFile, a_typed_name_too_long_for_the_buffer_is_refused) {
    const Programmer& p = *GetParam();
    HostRig rig(machine_for(p));
    rig.input(std::string(300, 'A') + "\r\n");
    const Ended ended = run_program(rig, p, {});
    EXPECT_EQ(ended.result.exit_code, 255) << ended.result.error;
    EXPECT_EQ(ended.log, Dialogue(p)
                             .startup(realtek_io_base)
                             .no_argument()
                             .err(prompt(p))
                             .fatal(p.japanese ? "ファイル名が長すぎます. " : "Filename too long.")
                             .render());
}

// Both words reach the open as one name, and the error names it so.
TEST_P(LoadRomFile, a_file_that_cannot_be_opened_is_named_in_the_file_error) {
    const Programmer& p = *GetParam();
    HostRig rig(machine_for(p));
    rig.put_file("SUCH.BIN", "x");
    const Ended ended = run_program(rig, p, {"NO", "SUCH.BIN"});
    EXPECT_EQ(ended.result.exit_code, 255) << ended.result.error;
    Dialogue want(p);
    want.startup(realtek_io_base);
    if (p.japanese) {
        want.out(" \r\nファイル［NO SUCH.BIN］をオープンできません. \x07\x07\x1b[41mｴﾗｰ\x1b[m\r\n");
    } else {
        want.err(" \r\nFile [ NO SUCH.BIN ] cannot open.    エラー\r\n");
    }
    EXPECT_EQ(ended.log, want.render());
}

TEST_P(LoadRomFile, a_file_of_65537_bytes_is_too_large) {
    const Programmer& p = *GetParam();
    HostRig rig(machine_for(p));
    rig.put_file("BIG.BIN", data_pattern(0x10001));
    const Ended ended = run_program(rig, p, {"BIG.BIN"});
    EXPECT_EQ(ended.result.exit_code, 255) << ended.result.error;
    EXPECT_EQ(ended.log, Dialogue(p).startup(realtek_io_base).fatal("File size too large. ").render());
}

// Refused before the chip is touched: no bus cycle, the chip as it was.
TEST_P(LoadRomFile, an_empty_file_is_refused_before_the_chip_is_touched) {
    const Programmer& p = *GetParam();
    HostRig rig(machine_for(p));
    const std::vector<uint8_t> blank = rig.chip();
    rig.put_file("EMPTY.BIN", "");
    rig.keys("\r\r");
    const Ended ended = run_program(rig, p, {"EMPTY.BIN"});
    EXPECT_EQ(ended.result.exit_code, 255) << ended.result.error;
    EXPECT_EQ(ended.log, Dialogue(p)
                             .startup(realtek_io_base)
                             .file_loaded("EMPTY.BIN", 0)
                             .fatal(p.japanese ? "データファイルが空です. 書き込むデータがありません. "
                                               : "Data file is empty, nothing to write.")
                             .render());
    EXPECT_EQ(trace_body(rig.trace()), "");
    EXPECT_EQ(rig.chip(), blank);
}

TEST_P(LoadRomFile, too_little_dos_memory_for_the_image_ends_with_255) {
    const Programmer& p = *GetParam();
    TestMachine machine = machine_for(p);
    machine.memory_kib = 96;
    HostRig rig(machine);
    rig.put_file("ROM.BIN", data_pattern(0x10000));
    const Ended ended = run_program(rig, p, {"ROM.BIN"});
    EXPECT_EQ(ended.result.exit_code, 255) << ended.result.error;
    EXPECT_EQ(ended.log, Dialogue(p)
                             .startup(realtek_io_base)
                             .file_loaded("ROM.BIN", 0x10000)
                             .fatal("DOSメインメモリの空きが不足しています. 続行できません. ")
                             .render());
}

INSTANTIATE_TEST_SUITE_P(Programmers, LoadRomFile, ::testing::ValuesIn(all_programmers), programmer_name);

}  // namespace
}  // namespace eprom_tests
