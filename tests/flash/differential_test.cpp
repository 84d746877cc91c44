// BRWPAGE.COM and BRWBYTE.COM under pc98run against their host builds: the
// same console bytes, port trace, exit code, files and chip, on a whole run
// and on the ways a run stops short.
#include <gtest/gtest.h>

#include "tests/flash/flash_rig.h"
#include "tests/harness/harness.h"

namespace flash_tests {
namespace {

struct Com {
    const Program* program;
    const char* com_name;
};
const Com both_coms[] = {{&bootrw_page, "BRWPAGE.COM"}, {&bootrw_byte, "BRWBYTE.COM"}};

harness::Scenario scenario(const Com& com, const Bytes& file, const std::string& keys) {
    harness::Scenario s;
    s.program = com.com_name;
    s.host_entry = com.program->entry;
    s.args = {"ROM.BIN"};
    s.files["ROM.BIN"] = as_string(file);
    s.keys = keys;
    return s;
}

// Both builds, compared; the .COM's outcome for the test's own checks.
harness::RunOutcome run_both(const harness::Scenario& s) {
    const harness::RunOutcome host = harness::run_on_host(s);
    harness::RunOutcome com = harness::run_on_pc98run(s);
    harness::expect_same(host, com);
    EXPECT_EQ(com.error, "");
    return com;
}

TEST(Differential, a_whole_run_leaves_the_chip_equal_to_the_file) {
    for (const Com& com : both_coms) {
        SCOPED_TRACE(com.com_name);
        const Bytes file = data_file(1000);  // bootrw-page: seven whole pages and a padded one
        harness::Scenario s = scenario(com, file, "\r\r\r");
        s.rom = data_file(4096, 2);  // the chip held something else
        const harness::RunOutcome run = run_both(s);
        EXPECT_EQ(run.exit_code, 0);
        ASSERT_GE(run.chip.size(), 0x10000u);
        EXPECT_EQ(Bytes(run.chip.begin(), run.chip.begin() + 1000), file);
        EXPECT_EQ(std::count(run.chip.begin() + 1000, run.chip.end(), 0xFF), static_cast<long>(run.chip.size() - 1000));
        EXPECT_EQ(run.files.at("ROM.BIN"), as_string(file));
        EXPECT_NE(run.trace.find("out32 E0D4 A00A5555\n"), std::string::npos) << "programmed";
    }
}

TEST(Differential, a_stuck_bit_is_listed_and_ends_with_exit_code_2) {
    Bytes file = data_file(300);
    file[0x42] = 0x5A;
    harness::Scenario s = scenario(both_coms[1], file, "\r\r\r");
    s.faults.stuck_address = 0x42;
    s.faults.stuck_bit_mask = 0x01;
    s.faults.stuck_bit_value = true;
    const harness::RunOutcome run = run_both(s);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.err.ends_with(to_cp932("データ不一致がありました. addr=0042, ROM data=5B, FILE data=5A \r\n")));
}

TEST(Differential, esc_before_the_erase_and_before_programming) {
    struct Case {
        const Com& com;
        const char* keys;
        bool erased;
    };
    for (const Case c : {Case{both_coms[0], "\r\x1b", false}, Case{both_coms[1], "\r\r\x1b", true}}) {
        SCOPED_TRACE(c.com.com_name);
        harness::Scenario s = scenario(c.com, data_file(200), c.keys);
        const Bytes old_chip = data_file(256, 6);
        s.rom = old_chip;
        const harness::RunOutcome run = run_both(s);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(Bytes(run.chip.begin(), run.chip.begin() + 256), c.erased ? Bytes(256, 0xFF) : old_chip);
        EXPECT_TRUE(run.out.ends_with(continue_prompt));
    }
}

TEST(Differential, a_64k_file_on_bootrw_page) {
    const Bytes file = data_file(65536, 8);
    const harness::RunOutcome run = run_both(scenario(both_coms[0], file, "\r\r\r"));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.chip, file);
    EXPECT_NE(run.err.find("PageFactor=[512] \r\n"), std::string::npos);
    EXPECT_NE(run.err.find("Program address=[FF80] \r"), std::string::npos);
}

TEST(Differential, an_erase_that_never_completes) {
    harness::Scenario s = scenario(both_coms[0], data_file(500), "\r\r\r");
    s.rom = Bytes(16, 0x00);
    s.faults.erase_never_completes = true;
    const harness::RunOutcome run = run_both(s);
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_TRUE(run.err.ends_with(
        to_cp932("消去エラーです. ROM品種が違うかデバイスフォールトです.   Abnormaly terminated.\r\n")));
}

TEST(Differential, refused_data_files_end_with_exit_code_255) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string typed;
        std::string message;
    };
    const Case cases[] = {
        {"too large", {"BIG.BIN"}, "", "File size too large.   Abnormaly terminated.\r\n"},
        {"empty", {"EMPTY.BIN"}, "", "Data file is empty, nothing to write.  Abnormaly terminated.\r\n"},
        {"empty line typed", {}, "\r\n", "Enter ROM data filename==>No valid filename.  Abnormaly terminated.\r\n"},
        {"cannot open", {"NONE.BIN"}, "", to_cp932(" \r\nFile [ NONE.BIN ] cannot open.    エラー\r\n")},
    };
    for (const Com& com : both_coms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(com.com_name) + ": " + c.what);
            harness::Scenario s = scenario(com, data_file(10), "\r\r\r");
            s.files["BIG.BIN"] = as_string(data_file(65537));
            s.files["EMPTY.BIN"] = "";
            s.args = c.args;
            s.stdin_text = c.typed;
            const harness::RunOutcome run = run_both(s);
            EXPECT_EQ(run.exit_code, 255);
            EXPECT_TRUE(run.err.ends_with(c.message)) << run.err;
            EXPECT_EQ(run.files.at("BIG.BIN"), as_string(data_file(65537)));
            EXPECT_EQ(run.trace, "# pc98run trace 1\n");
        }
    }
}

}  // namespace
}  // namespace flash_tests
